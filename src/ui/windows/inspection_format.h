#pragma once
// What the inspection windows show, as plain values: hexadecimal texts, lamp
// and cell colours, the cell tables of the two register windows and the
// memory grid's row arithmetic. Nothing here needs Qt, so every rule can be
// checked without a window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/z180_cpu.h"

struct TRgb {
  uint8_t Red = 0, Green = 0, Blue = 0;
  bool operator==(const TRgb&) const = default;
};

namespace InspectionColour {
inline constexpr TRgb Outline{128, 128, 128};
inline constexpr TRgb ValueBox{255, 251, 240};  // cream
inline constexpr TRgb LampOn{0, 0, 255};
inline constexpr TRgb LampOff{255, 255, 255};
inline constexpr TRgb RegisterSet1{202, 225, 211};
inline constexpr TRgb RegisterSet2{226, 228, 202};
inline constexpr TRgb SpecialRegisters{182, 185, 210};
inline constexpr TRgb AsciPrt{202, 225, 211};
inline constexpr TRgb Dma{226, 228, 202};
inline constexpr TRgb Miscellaneous{182, 185, 210};
inline constexpr TRgb RomCell{255, 186, 186};
inline constexpr TRgb ProgramCounterCell{157, 255, 165};
inline constexpr TRgb ByteEditor{186, 230, 255};
}  // namespace InspectionColour

// Upper-case hexadecimal, zero-padded: 2 digits, 4 digits, and a memory
// address with at least 4 digits (10000 and above take 5).
std::string HexByte(uint8_t value);
std::string HexWord(uint16_t value);
std::string HexAddress(uint32_t address);

inline TRgb LampColour(bool on) { return on ? InspectionColour::LampOn : InspectionColour::LampOff; }

// ---------------------------------------------------------------------------
// CPU core register window

// The six flag lamps of a set, in display order; bits 5 and 3 have none.
struct TFlagLamp {
  const char* Name;
  uint8_t Mask;
};
inline constexpr std::array<TFlagLamp, 6> FlagLamps{
    {{"S", 0x80}, {"Z", 0x40}, {"H", 0x10}, {"P", 0x04}, {"N", 0x02}, {"C", 0x01}}};

// Lit state of the six lamps (S Z H P N C) for a flag register value.
std::array<bool, 6> FlagLampStates(uint8_t f);

enum class TCoreCellKind : uint8_t {
  Value8,    // a register cell with an 8-bit value box
  Value16,   // a register cell with a 16-bit value box
  LampsSZH,  // the S, Z and H lamps of the set's F
  LampsPNC,  // the P, N and C lamps
  IffLamp,   // IFF1 or IFF2 (Name holds "1" or "2")
  IntMode,   // the interrupt mode cell
  Empty,     // a place holder
};

// One cell of a register panel. Component names are built from Name and the
// panel's set suffix ("1", "2" or nothing): panelReg<Name><set>,
// labelValue<Name><set> and so on.
struct TCoreCell {
  TCoreCellKind Kind;
  const char* Name;
  const char* Caption;
};

struct TCorePanel {
  const char* Name;   // panelRegisterSet1 ...
  const char* Title;  // label text
  const char* SetSuffix;
  TRgb Background;
  int CellsPerRow;
  std::vector<TCoreCell> Cells;  // row by row
};

const std::vector<TCorePanel>& CorePanels();

// A value label and the text it shows.
struct TValueText {
  std::string Label;
  std::string Text;
  bool operator==(const TValueText&) const = default;
};

// Every value label of the core register window with its text for one
// snapshot, in a fixed order.
std::vector<TValueText> CoreValueTexts(const TCoreSnapshot& s);

// The interrupt mode as shown: its single digit.
std::string InterruptModeText(uint8_t mode);

// ---------------------------------------------------------------------------
// On-chip I/O register window

// Register names of the 48 snapshot bytes, in snapshot (block) order.
extern const std::array<const char*, 48> IoRegisterNames;

struct TIoBlock {
  const char* Key;    // Asci, Prt, Dma, Cpu, Mmu, Csio: panel<Key>Title ...
  const char* Title;  // "ASCI" ...
  int CellsPerRow;
  std::vector<const char*> Cells;  // row by row; nullptr is an empty place
};

// The six blocks: ASCI, PRT (left column), DMA, CPU, MMU, CSI/O.
const std::vector<TIoBlock>& IoBlocks();

// Every value label (labelValue<register>) with its text for one snapshot.
std::vector<TValueText> IoValueTexts(const TIoSnapshot& s);

// ---------------------------------------------------------------------------
// Memory editor grid: 17 columns (0 = addresses), row 0 = column headers,
// data cell (c, r) holds the physical address (r - 1) * 16 + (c - 1).

inline constexpr int MemoryGridColumns = 17;
inline constexpr uint32_t MemoryBytesPerRow = 16;

inline uint32_t MemoryRowCount(uint32_t ramSize) { return ramSize / MemoryBytesPerRow + 1; }
inline uint32_t MemoryCellAddress(int column, uint32_t row) {
  return (row - 1) * MemoryBytesPerRow + uint32_t(column - 1);
}
// The row a refresh asks the grid to bring into view: 7 rows below the
// program counter's own row, so that row ends up with 8 rows above it.
inline uint32_t ProgramCounterTargetRow(uint32_t pcAddress) { return pcAddress / MemoryBytesPerRow + 8; }

// The grid keeps its current row inside the data rows: a request for the
// header row lands on row 1, one past the end on the last row.
uint32_t ClampDataRow(int64_t requested, uint32_t rowCount);

// The first data row shown after making `row` visible, scrolling no further
// than needed, with `visibleRows` data rows on screen.
uint32_t TopRowShowing(uint32_t row, uint32_t topRow, uint32_t visibleRows, uint32_t rowCount);

// The top data row after a refresh with the program counter at `pcAddress`:
// the current row goes to the first row, then to the target row.
uint32_t TopRowAfterRefresh(uint32_t pcAddress, uint32_t rowCount, uint32_t visibleRows);

std::string MemoryHeaderText(int column);     // "00" ... "0F"
std::string MemoryAddressText(uint32_t row);  // "0000" ... "FFFF0"

enum class TMemoryCellShade : uint8_t { Window, Rom, ProgramCounter };
TMemoryCellShade MemoryCellShade(uint32_t address, uint32_t pcAddress, bool romEnabled, uint32_t romSize);

std::string MemorySizeStatusText(uint32_t ramSize);  // "  System-Memory Size : 1024KB"
std::string BootRomStatusText(uint32_t romSize);     // "  Boot-ROM Size : 8KB"

// Typed characters the byte editor lets through: backspace and the hex digits.
bool ByteEditorAccepts(char32_t c);
// The byte editor's text as a byte: a hexadecimal number, its low 8 bits.
// Empty or non-hexadecimal text is no byte.
std::optional<uint8_t> ParseByteText(std::string_view text);
