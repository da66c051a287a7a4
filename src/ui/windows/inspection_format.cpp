/*
 * Turns CPU, I/O and memory values into display texts and holds the fixed cell layouts of the
 * register windows. Every number goes through one hex digit loop. CorePanels and IoBlocks return
 * static tables built on first call, and the value-text functions pair each label name with its
 * text. The memory grid helpers convert between rows and addresses and keep the current and top
 * rows inside the data rows, row 0 being the header. The byte editor helpers filter and parse
 * typed hex.
 */
#include "windows/inspection_format.h"

#include "cpu/interrupt_mode.h"

#include <algorithm>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Fills from the right with the low nibble at each step. Missing digits stay '0' and bits beyond
// the digit count are dropped, e.g. Hex(0x1A3, 2) gives "A3".
std::string Hex(uint32_t value, int digits) {
  std::string text(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = HexDigits[value & 0xF];
  return text;
}

std::string KiloBytes(uint32_t bytes) { return std::to_string(bytes / 1024) + "KB"; }

using K = TCoreCellKind;

}  // namespace

std::string HexByte(uint8_t value) { return Hex(value, 2); }
std::string HexWord(uint16_t value) { return Hex(value, 4); }
// Adds digits while higher bits remain, up to 8: 0xFFFF gives "FFFF" and 0x10000 gives "10000".
std::string HexAddress(uint32_t address) {
  int digits = 4;
  while (digits < 8 && (address >> (4 * digits)) != 0) ++digits;
  return Hex(address, digits);
}

std::array<bool, 6> FlagLampStates(uint8_t f) {
  std::array<bool, 6> lit{};
  // Index i is lit when its mask bit is set: F = 0x41 lights Z and C (indices 1 and 5).
  for (size_t i = 0; i < FlagLamps.size(); ++i) lit[i] = (f & FlagLamps[i].Mask) != 0;
  return lit;
}

const std::vector<TCorePanel>& CorePanels() {
  // The two register sets share one arrangement; their panel tells them apart.
  static const std::vector<TCoreCell> setCells{
      {K::Value8, "A", "A"}, {K::Value8, "F", "F"}, {K::LampsSZH, "SZH", ""}, {K::LampsPNC, "PNC", ""},
      {K::Value8, "B", "B"}, {K::Value8, "C", "C"}, {K::Value16, "BC", "BC"}, {K::Value8, "BCi", "(BC)"},
      {K::Value8, "D", "D"}, {K::Value8, "E", "E"}, {K::Value16, "DE", "DE"}, {K::Value8, "DEi", "(DE)"},
      {K::Value8, "H", "H"}, {K::Value8, "L", "L"}, {K::Value16, "HL", "HL"}, {K::Value8, "HLi", "(HL)"},
  };
  // Sixteen cells at 4 per row make 4 rows. The special panel's Empty cell keeps IX at the start
  // of the second row of 3.
  static const std::vector<TCorePanel> panels{
      {"panelRegisterSet1", "Register Set 1", "1", InspectionColour::RegisterSet1, 4, setCells},
      {"panelRegisterSet2", "Register Set 2", "2", InspectionColour::RegisterSet2, 4, setCells},
      {"panelSpecialRegisters",
       "Special Registers",
       "",
       InspectionColour::SpecialRegisters,
       3,
       {
           {K::Value8, "I", " I "},
           {K::Value8, "R", " R "},
           {K::Empty, "SpaceHolder1", ""},
           {K::Value16, "IX", "IX "},
           {K::Value16, "IY", "IY "},
           {K::IffLamp, "1", "IFF1"},
           {K::Value16, "SP", "SP"},
           {K::Value8, "SPi", "(SP)"},
           {K::IffLamp, "2", "IFF2"},
           {K::Value16, "PC", "PC"},
           {K::Value8, "PCi", "(PC)"},
           {K::IntMode, "IntMode", "Int Mode"},
       }},
  };
  return panels;
}

std::string InterruptModeText(uint8_t mode) { return std::to_string(InterruptModeNumber(mode)); }

// Suffix 1 labels take the main registers and suffix 2 the underscored fields.
std::vector<TValueText> CoreValueTexts(const TCoreSnapshot& s) {
  return {
      {"labelValueA1", HexByte(s.A)},
      {"labelValueF1", HexByte(s.F)},
      {"labelValueB1", HexByte(s.B)},
      {"labelValueC1", HexByte(s.C)},
      {"labelValueBC1", HexWord(s.BC)},
      {"labelValueBCi1", HexByte(s.AtBC)},
      {"labelValueD1", HexByte(s.D)},
      {"labelValueE1", HexByte(s.E)},
      {"labelValueDE1", HexWord(s.DE)},
      {"labelValueDEi1", HexByte(s.AtDE)},
      {"labelValueH1", HexByte(s.H)},
      {"labelValueL1", HexByte(s.L)},
      {"labelValueHL1", HexWord(s.HL)},
      {"labelValueHLi1", HexByte(s.AtHL)},
      {"labelValueA2", HexByte(s.A_)},
      {"labelValueF2", HexByte(s.F_)},
      {"labelValueB2", HexByte(s.B_)},
      {"labelValueC2", HexByte(s.C_)},
      {"labelValueBC2", HexWord(s.BC_)},
      {"labelValueBCi2", HexByte(s.AtBC_)},
      {"labelValueD2", HexByte(s.D_)},
      {"labelValueE2", HexByte(s.E_)},
      {"labelValueDE2", HexWord(s.DE_)},
      {"labelValueDEi2", HexByte(s.AtDE_)},
      {"labelValueH2", HexByte(s.H_)},
      {"labelValueL2", HexByte(s.L_)},
      {"labelValueHL2", HexWord(s.HL_)},
      {"labelValueHLi2", HexByte(s.AtHL_)},
      {"labelValueI", HexByte(s.I)},
      {"labelValueR", HexByte(s.R)},
      {"labelValueIX", HexWord(s.IX)},
      {"labelValueIY", HexWord(s.IY)},
      {"labelValueSP", HexWord(s.SP)},
      {"labelValueSPi", HexByte(s.AtSP)},
      {"labelValuePC", HexWord(s.PC)},
      {"labelValuePCi", HexByte(s.AtPC)},
      {"labelValueIntMode", InterruptModeText(s.InterruptMode)},
  };
}

// Order must match the snapshot's byte order, since IoValueTexts labels bytes by position.
const std::array<const char*, 48> IoRegisterNames{
    "CNTLA0", "CNTLA1", "CNTLB0", "CNTLB1", "STAT0",  "STAT1",  "TDR0",  "TDR1",   "RDR0",   "RDR1",
    "CNTR",   "TRD",    "TMDR0L", "TMDR0H", "RLDR0L", "RLDR0H", "TCR",   "TMDR1L", "TMDR1H", "RLDR1L",
    "RLDR1H", "FRC",    "SAR0L",  "SAR0H",  "SAR0B",  "DAR0L",  "DAR0H", "DAR0B",  "BCR0L",  "BCR0H",
    "MAR1L",  "MAR1H",  "MAR1B",  "IAR1L",  "IAR1H",  "BCR1L",  "BCR1H", "DSTAT",  "DMODE",  "DCNTL",
    "IL",     "ITC",    "RCR",    "CBR",    "BBR",    "CBAR",   "OMCR",  "ICR",
};

// nullptr entries keep grid positions: PRT's first row holds TCR alone, and DMA's 24 places make 3
// rows of 8.
const std::vector<TIoBlock>& IoBlocks() {
  static const std::vector<TIoBlock> blocks{
      {"Asci",
       "ASCI",
       5,
       {"CNTLA0", "CNTLB0", "STAT0", "TDR0", "RDR0", "CNTLA1", "CNTLB1", "STAT1", "TDR1", "RDR1"}},
      {"Prt",
       "PRT",
       4,
       {"TCR", nullptr, nullptr, nullptr, "TMDR0H", "TMDR0L", "TMDR1H", "TMDR1L", "RLDR0H", "RLDR0L",
        "RLDR1H", "RLDR1L"}},
      {"Dma", "DMA", 8, {"DMODE", "DCNTL", "DSTAT", nullptr, nullptr, nullptr, nullptr, nullptr,
                         "SAR0B", "SAR0H", "SAR0L", "DAR0B", "DAR0H", "DAR0L", "BCR0H", "BCR0L",
                         "MAR1B", "MAR1H", "MAR1L", "IAR1H", "IAR1L", "BCR1H", "BCR1L", nullptr}},
      {"Cpu", "CPU", 6, {"OMCR", "ICR", "FRC", "RCR", "ITC", "IL"}},
      {"Mmu", "MMU", 3, {"CBAR", "BBR", "CBR"}},
      {"Csio", "CSI/O", 3, {"CNTR", "TRD"}},
  };
  return blocks;
}

// The i-th snapshot byte is labelled with the i-th name, so the snapshot must not be longer than
// IoRegisterNames.
std::vector<TValueText> IoValueTexts(const TIoSnapshot& s) {
  std::vector<TValueText> texts;
  texts.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    texts.push_back({std::string("labelValue") + IoRegisterNames[i], HexByte(s[i])});
  return texts;
}

// Data rows run from 1 to rowCount - 1; with no data rows the result is 1. For 1024 KB, rowCount
// 65537: requesting 0 gives 1 and 70000 gives 65536.
uint32_t ClampDataRow(int64_t requested, uint32_t rowCount) {
  if (rowCount < 2) return 1;
  return uint32_t(std::clamp<int64_t>(requested, 1, int64_t(rowCount) - 1));
}

// Example: 10 visible rows with top 1 and row 15 gives top 6. With rowCount 65537 the top is
// capped at 65536 - 10 + 1 = 65527.
uint32_t TopRowShowing(uint32_t row, uint32_t topRow, uint32_t visibleRows, uint32_t rowCount) {
  visibleRows = std::max<uint32_t>(visibleRows, 1);
  if (row < topRow) topRow = row;
  if (row >= topRow + visibleRows) topRow = row - visibleRows + 1;
  // Never past the point where the last row sits at the bottom.
  const uint32_t dataRows = rowCount > 1 ? rowCount - 1 : 1;
  const uint32_t lastTop = dataRows > visibleRows ? dataRows - visibleRows + 1 : 1;
  return std::clamp<uint32_t>(topRow, 1, lastTop);
}

// The first step brings row 1 into view, which resets the top to 1. For pcAddress 0x100 the target
// row is 16 + 8 = 24, so with 10 visible rows the top becomes 15.
uint32_t TopRowAfterRefresh(uint32_t pcAddress, uint32_t rowCount, uint32_t visibleRows) {
  uint32_t top = TopRowShowing(ClampDataRow(0, rowCount), 1, visibleRows, rowCount);
  return TopRowShowing(ClampDataRow(ProgramCounterTargetRow(pcAddress), rowCount), top, visibleRows,
                       rowCount);
}

// Column 1 gives "00" and column 16 gives "0F".
std::string MemoryHeaderText(int column) { return HexByte(uint8_t(column - 1)); }
// Row 1 gives "0000" and row 0x1001 gives "10000".
std::string MemoryAddressText(uint32_t row) { return HexAddress((row - 1) * MemoryBytesPerRow); }

TMemoryCellShade MemoryCellShade(uint32_t address, uint32_t pcAddress, bool romEnabled, uint32_t romSize) {
  // The program counter's shade wins over ROM.
  if (address == pcAddress) return TMemoryCellShade::ProgramCounter;
  if (romEnabled && address < romSize) return TMemoryCellShade::Rom;
  return TMemoryCellShade::Window;
}

std::string MemorySizeStatusText(uint32_t ramSize) { return "  System-Memory Size : " + KiloBytes(ramSize); }
std::string BootRomStatusText(uint32_t romSize) { return "  Boot-ROM Size : " + KiloBytes(romSize); }

bool ByteEditorAccepts(char32_t c) {
  // Character code 8 is backspace.
  return c == 8 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::optional<uint8_t> ParseByteText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    // Lower-case letters become upper case by subtracting 32. The & 0xFF keeps the last two
    // digits, e.g. "123" gives 0x23.
    const char* digit = std::find(HexDigits, HexDigits + 16, (c >= 'a' && c <= 'f') ? char(c - 32) : c);
    if (digit == HexDigits + 16) return std::nullopt;
    value = ((value << 4) | uint32_t(digit - HexDigits)) & 0xFF;
  }
  return uint8_t(value);
}
