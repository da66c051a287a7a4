// The plain rules behind the inspection windows: hex texts, lamp colours,
// the cell tables and the memory grid's arithmetic.
#include "windows/inspection_format.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// HexByte and HexWord always pad to two and four upper-case digits. HexAddress pads to at least
// four digits but grows past them, so 0x10000 becomes "10000" and not "0000".
TEST(InspectionFormat, HexTextsAreUpperCaseAndZeroPadded) {
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexByte(0xFF), "FF");
  EXPECT_EQ(HexWord(0x00FF), "00FF");
  EXPECT_EQ(HexWord(0xABCD), "ABCD");
  const std::pair<uint32_t, const char*> addresses[] = {
      {0x0, "0000"}, {0xFFF0, "FFF0"}, {0x10000, "10000"}, {0xFFFF0, "FFFF0"}, {0x4ABCD, "4ABCD"}};
  for (const auto& [address, text] : addresses) EXPECT_EQ(HexAddress(address), text) << address;
}

// FlagLampStates maps bits 7, 6, 4, 2, 1 and 0 to lamps 0 to 5 in that order. For example, 0x41
// sets bits 6 and 0, which lights lamps 1 and 5, and 0x14 sets bits 4 and 2, which lights lamps 2
// and 3. A lit lamp is blue and an unlit one is white.
TEST(InspectionFormat, FlagLampsFollowTheirBitsOnly) {
  const std::array<bool, 6> allOn{true, true, true, true, true, true};
  const std::array<bool, 6> allOff{};
  EXPECT_EQ(FlagLampStates(0xD7), allOn);
  EXPECT_EQ(FlagLampStates(0x28), allOff);  // bits 5 and 3 have no lamp
  EXPECT_EQ(FlagLampStates(0x41), (std::array<bool, 6>{false, true, false, false, false, true}));
  EXPECT_EQ(FlagLampStates(0x14), (std::array<bool, 6>{false, false, true, true, false, false}));
  EXPECT_EQ(LampColour(true), (TRgb{0, 0, 255}));
  EXPECT_EQ(LampColour(false), (TRgb{255, 255, 255}));
}

TEST(InspectionFormat, CoreValueTextsNameEveryValueLabel) {
  TCoreSnapshot s{};
  s.B = 0x00, s.C = 0xFF, s.BC = 0x00FF, s.AtBC = 0x5A;
  s.HL_ = 0x1234, s.AtHL_ = 0x0C;
  // The second register set is read through the underscored fields. Its labels end in "2", and
  // those of the first set end in "1"; a trailing "i" marks the byte at the pair's address.
  s.PC = 0x0100, s.AtPC = 0xC3, s.InterruptMode = 0x20;
  std::map<std::string, std::string> texts;
  // emplace fails on a label it has already seen, so any label produced twice fails here.
  for (const TValueText& v : CoreValueTexts(s)) EXPECT_TRUE(texts.emplace(v.Label, v.Text).second) << v.Label;
  // 14 per register set, 8 special registers, the interrupt mode.
  EXPECT_EQ(texts.size(), 14u * 2 + 8 + 1);
  EXPECT_EQ(texts["labelValueB1"], "00");
  EXPECT_EQ(texts["labelValueC1"], "FF");
  EXPECT_EQ(texts["labelValueBC1"], "00FF");
  EXPECT_EQ(texts["labelValueBCi1"], "5A");
  EXPECT_EQ(texts["labelValueHL2"], "1234");
  EXPECT_EQ(texts["labelValueHLi2"], "0C");
  EXPECT_EQ(texts["labelValuePC"], "0100");
  EXPECT_EQ(texts["labelValuePCi"], "C3");
  EXPECT_EQ(texts["labelValueIntMode"], "2");

  // Every value label belongs to a value cell of the layout, and back.
  std::set<std::string> cells;
  // The label names are rebuilt from the layout: only Value8 and Value16 cells count, each
  // becoming "labelValue" plus the cell name plus its panel's set suffix.
  for (const TCorePanel& panel : CorePanels())
    for (const TCoreCell& cell : panel.Cells)
      if (cell.Kind == TCoreCellKind::Value8 || cell.Kind == TCoreCellKind::Value16)
        cells.insert(std::string("labelValue") + cell.Name + panel.SetSuffix);
  // The interrupt mode has no value cell in the panels, so its label is added by hand.
  cells.insert("labelValueIntMode");
  std::set<std::string> labels;
  for (const auto& [label, text] : texts) labels.insert(label);
  EXPECT_EQ(cells, labels);
}

TEST(InspectionFormat, IoLayoutHoldsEachSnapshotRegisterOnce) {
  std::multiset<std::string> placed;
  size_t places = 0;
  // A null cell is a spacer. It counts towards places but is placed under no name, so the multiset
  // compares only the real registers, with duplicates counted.
  for (const TIoBlock& block : IoBlocks()) {
    places += block.Cells.size();
    for (const char* cell : block.Cells)
      if (cell) placed.insert(cell);
    // No block may need more than three rows of its own width.
    EXPECT_LE(block.Cells.size(), size_t(block.CellsPerRow * 3)) << block.Title;
  }
  const std::multiset<std::string> names(IoRegisterNames.begin(), IoRegisterNames.end());
  EXPECT_EQ(placed, names);
  EXPECT_EQ(places, 48u + 3 + 6);  // three PRT and six DMA spacers

  TIoSnapshot snapshot{};
  // Each register holds five times its index, so text 11 is 55 = 0x37 and text 47 is 235 = 0xEB.
  // This also shows the texts keep the snapshot order.
  for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = uint8_t(i * 5);
  const auto texts = IoValueTexts(snapshot);
  ASSERT_EQ(texts.size(), 48u);
  EXPECT_EQ(texts[0], (TValueText{"labelValueCNTLA0", "00"}));
  EXPECT_EQ(texts[11], (TValueText{"labelValueTRD", "37"}));
  EXPECT_EQ(texts[47], (TValueText{"labelValueICR", "EB"}));
}

// Row 0 is the header, so the row count is RAM / 16 + 1: for 64 KB, 4096 + 1 = 4097. Column 0
// holds the address, so cell (c, r) is (r - 1) * 16 + c - 1. For example, (6, 0x124) gives 0x123 *
// 16 + 5 = 0x1235.
TEST(MemoryGridArithmetic, RowsCoverTheWholeRam) {
  const struct {
    uint32_t Ram;
    uint32_t Rows;
    const char* LastAddress;
  } cases[] = {{64 * 1024, 4097, "FFF0"}, {128 * 1024, 8193, "1FFF0"}, {1024 * 1024, 65537, "FFFF0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MemoryRowCount(c.Ram), c.Rows);
    EXPECT_EQ(MemoryAddressText(c.Rows - 1), c.LastAddress);
    EXPECT_EQ(MemoryCellAddress(16, c.Rows - 1), c.Ram - 1);
  }
  EXPECT_EQ(MemoryCellAddress(1, 1), 0u);
  EXPECT_EQ(MemoryCellAddress(6, 0x124), 0x1235u);
  EXPECT_EQ(MemoryAddressText(1), "0000");
  EXPECT_EQ(MemoryHeaderText(1), "00");
  EXPECT_EQ(MemoryHeaderText(16), "0F");
}

// For PC 0x1234, the PC row is 0x1234 / 16 + 1 = 0x124, and the top row is 8 above it. The top row
// is kept between 1 and the last top 4081, so that 16 rows still fill the view.
TEST(MemoryGridArithmetic, RefreshShowsTheProgramCounterRowWithEightAbove) {
  constexpr uint32_t rows64 = 4097, visible = 16, lastTop = 4096 - 16 + 1;
  const struct {
    uint32_t Pc;
    uint32_t Top;
  } cases[] = {
      {0x0000, 1},                              // near the start the view stays at the top
      {0x0080, 1},                              // row 9: exactly 8 rows above it
      {0x0090, 2},                              // row 10
      {0x1234, 0x124 - 8},                      // row 0x124 with 8 rows above
      {0xFF70, 0xFF8 - 8},                      // row 0xFF8, just before the last 8 rows
      {0xFF80, lastTop},                        // one of the last 8 rows: the end of the grid
      {0xFFFF, lastTop},   {0x10000, lastTop},  // beyond the RAM: the last row
      {0xFFFFF, lastTop},
  };
  for (const auto& c : cases) EXPECT_EQ(TopRowAfterRefresh(c.Pc, rows64, visible), c.Top) << std::hex << c.Pc;
  // ClampDataRow keeps a row within the data rows 1 to rows - 1.
  EXPECT_EQ(ClampDataRow(0, rows64), 1u);
  EXPECT_EQ(ClampDataRow(99999, rows64), 4096u);
  // Scrolling no further than needed, either way.
  EXPECT_EQ(TopRowShowing(30, 10, 16, rows64), 15u);
  EXPECT_EQ(TopRowShowing(12, 10, 16, rows64), 10u);
  EXPECT_EQ(TopRowShowing(5, 10, 16, rows64), 5u);
}

TEST(MemoryGridArithmetic, CellShadesAndStatusTexts) {
  using S = TMemoryCellShade;
  const struct {
    uint32_t Address, Pc;
    bool RomOn;
    S Shade;
  } cases[] = {
      {0x0000, 0x5000, true, S::Rom},
      {0x1FFF, 0x5000, true, S::Rom},
      {0x2000, 0x5000, true, S::Window},
      {0x0000, 0x5000, false, S::Window},
      {0x0100, 0x0100, true, S::ProgramCounter},  // the PC mark wins over the ROM
      {0x5000, 0x5000, false, S::ProgramCounter},
  };
  // With the ROM on, addresses below the ROM size 8192 are shaded as ROM, unless the PC is there.
  for (const auto& c : cases)
    EXPECT_EQ(MemoryCellShade(c.Address, c.Pc, c.RomOn, 8192), c.Shade) << std::hex << c.Address;
  EXPECT_EQ(MemorySizeStatusText(512 * 1024), "  System-Memory Size : 512KB");
  EXPECT_EQ(MemorySizeStatusText(1024 * 1024), "  System-Memory Size : 1024KB");
  EXPECT_EQ(BootRomStatusText(8192), "  Boot-ROM Size : 8KB");
}

TEST(ByteEditorRules, KeyFilterAndConversion) {
  for (char32_t c : std::u32string(U"0123456789ABCDEFabcdef\b")) EXPECT_TRUE(ByteEditorAccepts(c)) << int(c);
  for (char32_t c : std::u32string(U"gGxX .,;-+$#\r\tä")) EXPECT_FALSE(ByteEditorAccepts(c)) << int(c);

  // One or two hex digits make a byte, and longer input keeps its last two ("123" gives 0x23).
  // Spaces, prefixes and empty text give no value.
  const std::pair<const char*, std::optional<uint8_t>> texts[] = {
      {"A", 0x0A},          {"0A", 0x0A},         {"ff", 0xFF},         {"7F", 0x7F},
      {"00", 0x00},         {"123", 0x23},        {"", std::nullopt},   {"G", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"$1", std::nullopt},
  };
  for (const auto& [text, value] : texts) EXPECT_EQ(ParseByteText(text), value) << '"' << text << '"';
}

}  // namespace

// The processor stores IM's opcode bits; the window shows the mode the
// program wrote.
TEST(CoreValueTexts, InterruptModeAsWritten) {
  // The stored values 0x00, 0x10 and 0x20 are shown as modes 0, 1 and 2.
  const std::pair<uint8_t, const char*> cases[] = {{0x00, "0"}, {0x10, "1"}, {0x20, "2"}};
  for (const auto& [stored, shown] : cases) EXPECT_EQ(InterruptModeText(stored), shown) << int(stored);
}
