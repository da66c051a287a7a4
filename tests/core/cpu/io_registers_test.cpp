/*
 * Checks the on-chip I/O register block through ReadIo, WriteIo and GetIoSnapshot. It covers reset
 * values, write and read masks, the holes that reach only the external bus, and the flag side
 * effects of timer, serial and DMA accesses. It also covers wait states from DCNTL, burst from
 * DMODE, MMU translation, relocation through ICR, and bypassing when the high address byte is
 * non-zero. The snapshot lists offsets 0x00-0x3F in order with the holes left out, and
 * SnapshotIndex finds an offset's place in it.
 */
#include <gtest/gtest.h>

#include "bus/recording_fdc.h"
#include "test_support.h"

namespace {

// The 16 offsets below 0x40 with no on-chip register. This leaves 48 snapshot entries.
constexpr uint8_t kHoles[] = {0x11, 0x12, 0x13, 0x19, 0x1A, 0x1B, 0x1C, 0x1D,
                              0x1E, 0x1F, 0x2D, 0x35, 0x37, 0x3B, 0x3C, 0x3D};

bool IsHole(unsigned offset) {
  for (uint8_t h : kHoles)
    if (h == offset) return true;
  return false;
}

// Registers are stored in block order, holes skipped.
size_t SnapshotIndex(unsigned offset) {
  // Counts the non-hole offsets below the given one. For example, 0x14 has 0x00-0x13 below it,
  // minus holes 0x11-0x13, giving index 17 (TMDR1L).
  size_t index = 0;
  for (unsigned o = 0; o < offset; ++o) index += !IsHole(o);
  return index;
}

struct TRegisterCase {
  uint8_t Offset;
  const char* Name;
  uint8_t ResetRead;  // read after Reset
  uint8_t StoredFF;   // held after writing 0xFF (snapshot, no read mask)
  uint8_t ReadFF;     // read after writing 0xFF
  uint8_t ReadZero;   // read after then writing 0x00
};

// Reset value, write mask and read mask of every register.
constexpr TRegisterCase kRegisters[] = {
    {0x00, "CNTLA0", 0x08, 0xFF, 0xFF, 0x08},  // EFR written 0 reads back 1
    {0x01, "CNTLA1", 0x08, 0xFF, 0xFF, 0x08},
    {0x02, "CNTLB0", 0x07, 0xFF, 0xFF, 0x00},
    {0x03, "CNTLB1", 0x07, 0xFF, 0xFF, 0x00},
    {0x04, "STAT0", 0x02, 0x0B, 0x0B, 0x02},
    {0x05, "STAT1", 0x02, 0x0F, 0x0F, 0x02},
    {0x06, "TDR0", 0x00, 0xFF, 0xFF, 0x00},
    {0x07, "TDR1", 0x00, 0xFF, 0xFF, 0x00},
    {0x08, "RDR0", 0x00, 0xFF, 0xFF, 0x00},
    {0x09, "RDR1", 0x00, 0xFF, 0xFF, 0x00},
    {0x0A, "CNTR", 0x07, 0x7F, 0x77, 0x00},
    {0x0B, "TRD", 0x00, 0xFF, 0xFF, 0x00},
    {0x0C, "TMDR0L", 0xFF, 0xFF, 0xFF, 0x00},
    {0x0D, "TMDR0H", 0xFF, 0xFF, 0xFF, 0x00},
    {0x0E, "RLDR0L", 0xFF, 0xFF, 0xFF, 0x00},
    {0x0F, "RLDR0H", 0xFF, 0xFF, 0xFF, 0x00},
    {0x10, "TCR", 0x00, 0x3F, 0x3F, 0x00},
    {0x14, "TMDR1L", 0xFF, 0xFF, 0xFF, 0x00},
    {0x15, "TMDR1H", 0xFF, 0xFF, 0xFF, 0x00},
    {0x16, "RLDR1L", 0xFF, 0xFF, 0xFF, 0x00},
    {0x17, "RLDR1H", 0xFF, 0xFF, 0xFF, 0x00},
    {0x18, "FRC", 0xFF, 0xFF, 0xFF, 0xFF},  // read-only
    {0x20, "SAR0L", 0x00, 0xFF, 0xFF, 0x00},
    {0x21, "SAR0H", 0x00, 0xFF, 0xFF, 0x00},
    {0x22, "SAR0B", 0x00, 0x0F, 0x0F, 0x00},
    {0x23, "DAR0L", 0x00, 0xFF, 0xFF, 0x00},
    {0x24, "DAR0H", 0x00, 0xFF, 0xFF, 0x00},
    {0x25, "DAR0B", 0x00, 0x0F, 0x0F, 0x00},
    {0x26, "BCR0L", 0x00, 0xFF, 0xFF, 0x00},
    {0x27, "BCR0H", 0x00, 0xFF, 0xFF, 0x00},
    {0x28, "MAR1L", 0x00, 0xFF, 0xFF, 0x00},
    {0x29, "MAR1H", 0x00, 0xFF, 0xFF, 0x00},
    {0x2A, "MAR1B", 0x00, 0x0F, 0x0F, 0x00},
    {0x2B, "IAR1L", 0x00, 0xFF, 0xFF, 0x00},
    {0x2C, "IAR1H", 0x00, 0xFF, 0xFF, 0x00},
    {0x2E, "BCR1L", 0x00, 0xFF, 0xFF, 0x00},
    {0x2F, "BCR1H", 0x00, 0xFF, 0xFF, 0x00},
    {0x30, "DSTAT", 0x00, 0xFE, 0xCC, 0x00},  // 0xFF keeps DME clear: DWE bits written 1
    {0x31, "DMODE", 0x00, 0xFF, 0x3E, 0x00},
    {0x32, "DCNTL", 0xF0, 0xFF, 0xFF, 0x00},
    {0x33, "IL", 0x00, 0xE0, 0xE0, 0x00},
    {0x34, "ITC", 0x01, 0x87, 0x87, 0x00},
    {0x36, "RCR", 0xC0, 0xFF, 0xC3, 0x00},
    {0x38, "CBR", 0x00, 0xFF, 0xFF, 0x00},
    {0x39, "BBR", 0x00, 0xFF, 0xFF, 0x00},
    {0x3A, "CBAR", 0xF0, 0xFF, 0xFF, 0x00},
    {0x3E, "OMCR", 0xA0, 0xFF, 0xA0, 0x00},
    // ICR moves the block when written: see the relocation test.
};

// Each register gets a freshly reset machine, so earlier writes cannot leak in. The snapshot shows
// what a write stored and ReadIo shows what a read returns; where the two differ, a read mask
// applies, e.g. CNTR holds 0x7F but reads 0x77. FRC keeps 0xFF through both writes.
TEST(IoRegisters, ResetValuesWriteMasksAndReadMasks) {
  for (const TRegisterCase& c : kRegisters) {
    SCOPED_TRACE(c.Name);
    TTestMachine m;
    m.Cpu.Reset();
    EXPECT_EQ(m.Cpu.ReadIo(0, c.Offset), c.ResetRead);
    m.Cpu.WriteIo(0, c.Offset, 0xFF);
    EXPECT_EQ(m.Cpu.GetIoSnapshot()[SnapshotIndex(c.Offset)], c.StoredFF);
    EXPECT_EQ(m.Cpu.ReadIo(0, c.Offset), c.ReadFF);
    m.Cpu.WriteIo(0, c.Offset, 0x00);
    EXPECT_EQ(m.Cpu.ReadIo(0, c.Offset), c.ReadZero);
  }
}

// Before Reset every register holds and reads 0x00, while holes read 0xFF from the bus. After
// Reset, CNTR holds 0x0F yet reads 0x07, and ICR holds 0x1F yet reads 0x00.
TEST(IoRegisters, CreatedBlockReadsZeroAndResetLoadsTheSnapshot) {
  TTestMachine m;
  EXPECT_EQ(m.Cpu.GetIoSnapshot(), TIoSnapshot{});
  for (unsigned offset = 0; offset < 0x40; ++offset)
    EXPECT_EQ(m.Cpu.ReadIo(0, uint8_t(offset)), IsHole(offset) ? 0xFF : 0x00) << std::hex << offset;

  m.Cpu.Reset();
  const TIoSnapshot expected = {0x08, 0x08, 0x07, 0x07, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00,
                                0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x32, 0xC1, 0xF0, 0x00, 0x01, 0xFC, 0x00, 0x00, 0xF0, 0xFF, 0x1F};
  EXPECT_EQ(m.Cpu.GetIoSnapshot(), expected);
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x3F), 0x00);  // ICR's low bits are not readable
}

// The snapshot must be unchanged after 0x5A is written to every hole, so no hole aliases an
// on-chip register.
TEST(IoRegisters, HolesReachOnlyTheExternalBus) {
  TTestMachine m;
  m.Cpu.Reset();
  const TIoSnapshot before = m.Cpu.GetIoSnapshot();
  for (uint8_t hole : kHoles) {
    m.Cpu.WriteIo(0, hole, 0x5A);
    EXPECT_EQ(m.Cpu.ReadIo(0, hole), 0xFF) << std::hex << int(hole);
  }
  EXPECT_EQ(m.Cpu.GetIoSnapshot(), before);
}

// With the counter at 0x1234, the low read gives 0x34. After the counter moves to 0x11FF, the
// first high read returns the latched 0x12 and the second returns the live 0x11.
TEST(IoRegisters, TimerDataHighByteIsLatchedByTheLowByteRead) {
  for (unsigned n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const uint8_t low = n ? 0x14 : 0x0C, high = uint8_t(low + 1);
    TTestMachine m;
    m.Cpu.Reset();
    m.Cpu.Io.TMDR[n] = 0x1234;
    EXPECT_EQ(m.Cpu.ReadIo(0, low), 0x34);
    m.Cpu.Io.TMDR[n] = 0x11FF;               // the counter moves on
    EXPECT_EQ(m.Cpu.ReadIo(0, high), 0x12);  // the latched byte
    EXPECT_EQ(m.Cpu.ReadIo(0, high), 0x11);  // used up: the current byte
    EXPECT_EQ(m.Cpu.GetIoSnapshot()[SnapshotIndex(high)], 0x11);
  }
}

// From TCR 0xD1, a TMDR0 read clears bit 6 (0x91) and a TMDR1 read clears bit 7 (0x51). A TCR read
// clears both (0x11) after returning 0xD1, and an RLDR0L read changes nothing.
TEST(IoRegisters, TimerInterruptFlagsAreClearedByReads) {
  const struct {
    uint8_t Offset;
    uint8_t TcrAfter;  // TCR held 0xD1 (TIF1, TIF0, TIE0, TDE0) before the read
  } cases[] = {{0x0C, 0x91}, {0x0D, 0x91}, {0x14, 0x51}, {0x15, 0x51}, {0x10, 0x11}, {0x0E, 0xD1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.Offset));
    TTestMachine m;
    m.Cpu.Reset();
    m.Cpu.Io.TCR = 0xD1;
    const uint8_t read = m.Cpu.ReadIo(0, c.Offset);
    if (c.Offset == 0x10) {
      EXPECT_EQ(read, 0xD1);  // TCR shows its flags before clearing them
    }
    EXPECT_EQ(m.Cpu.Io.TCR, c.TcrAfter);
  }
}

TEST(IoRegisters, SerialRegisterSideEffects) {
  for (unsigned ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    const uint8_t cntla = uint8_t(ch), stat = uint8_t(0x04 + ch), tdr = uint8_t(0x06 + ch),
                  rdr = uint8_t(0x08 + ch);
    TTestMachine m;
    m.Cpu.Reset();
    // Reading RDR clears RDRF.
    m.Cpu.Io.STAT[ch] = 0x82;
    m.Cpu.Io.RDR[ch] = 0x41;
    EXPECT_EQ(m.Cpu.ReadIo(0, rdr), 0x41);
    EXPECT_EQ(m.Cpu.Io.STAT[ch], 0x02);
    // Writing TDR clears TDRE.
    m.Cpu.WriteIo(0, tdr, 0x42);
    EXPECT_EQ(m.Cpu.Io.STAT[ch], 0x00);
    // STAT writes never touch RDRF, OVRN or TDRE.
    m.Cpu.Io.STAT[ch] = 0xF2;
    m.Cpu.WriteIo(0, stat, 0x00);
    EXPECT_EQ(m.Cpu.Io.STAT[ch], 0xF2);
    // CNTLA with EFR written 1 keeps the error flags, written 0 clears them.
    m.Cpu.WriteIo(0, cntla, 0x6C);
    EXPECT_EQ(m.Cpu.Io.STAT[ch], 0xF2);
    m.Cpu.WriteIo(0, cntla, 0x64);
    EXPECT_EQ(m.Cpu.Io.STAT[ch], 0x82);
    EXPECT_EQ(m.Cpu.ReadIo(0, cntla), 0x6C);
  }
}

// Bits 7-6 of DCNTL give the memory waits directly. Bits 5-4 give the I/O waits as that field plus
// one, or none when the field is zero: 0xA0 gives 2 and 3, and 0x80 gives 2 and 0.
TEST(IoRegisters, DcntlWriteSetsWaitStatesAndResetKeepsThem) {
  const struct {
    uint8_t Dcntl;
    uint32_t Memory, Io;
  } cases[] = {{0x00, 0, 0}, {0x50, 1, 2}, {0xA0, 2, 3}, {0xF3, 3, 4}, {0x80, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.Dcntl));
    TTestMachine m;
    m.Cpu.WriteIo(0, 0x32, c.Dcntl);
    EXPECT_EQ(m.Cpu.MemoryWaits, c.Memory);
    EXPECT_EQ(m.Cpu.IoWaits, c.Io);
    m.Cpu.WaitCycles = 0;
    // The read with high byte 0x12 and the write to 0x80 both go outside the block, and each
    // charges IoWaits.
    m.Cpu.ReadIo(0x12, 0x34);
    m.Cpu.WriteIo(0, 0x80, 0);
    EXPECT_EQ(m.Cpu.WaitCycles, 2 * c.Io);
    m.Cpu.Reset();  // loads DCNTL = 0xF0 without recomputing
    EXPECT_EQ(m.Cpu.MemoryWaits, c.Memory);
    EXPECT_EQ(m.Cpu.IoWaits, c.Io);
  }
}

// Burst follows bit 1 unless bits 5-4 and 3-2 are both 11. So 0x3E gives none, while 0x0E and
// 0x32, each with only one field at 11, give burst.
TEST(IoRegisters, DmodeWriteSetsBurstOnlyWithAMemorySide) {
  const struct {
    uint8_t Dmode;
    bool Burst;
  } cases[] = {{0x02, true}, {0x00, false}, {0x3E, false}, {0x0E, true}, {0x32, true}, {0x3C, false}};
  for (const auto& c : cases) {
    TTestMachine m;
    m.Cpu.Reset();
    m.Cpu.WriteIo(0, 0x31, c.Dmode);
    EXPECT_EQ(m.Cpu.Dma0Burst, c.Burst) << std::hex << int(c.Dmode);
  }
}

// CBAR 0x84 starts the bank at 0x4000 and common area 1 at 0x8000. The bank adds BBR 0x10 shifted
// left 12, and common area 1 adds CBR 0x20 shifted left 12. With CBR 0xFF, 0xF000 + 0xFF000 =
// 0x10E000, which wraps in 20 bits to 0x0E000.
TEST(IoRegisters, MmuRegisterWritesTakeEffectAtOnce) {
  TTestMachine m;
  m.Cpu.Reset();
  m.Cpu.WriteIo(0, 0x3A, 0x84);  // CBAR
  m.Cpu.WriteIo(0, 0x39, 0x10);  // BBR
  m.Cpu.WriteIo(0, 0x38, 0x20);  // CBR
  EXPECT_EQ(m.Cpu.TranslateAddress(0x3FFF), 0x03FFFu);
  EXPECT_EQ(m.Cpu.TranslateAddress(0x4000), 0x14000u);
  EXPECT_EQ(m.Cpu.TranslateAddress(0x8000), 0x28000u);
  m.Cpu.WriteIo(0, 0x38, 0xFF);
  EXPECT_EQ(m.Cpu.TranslateAddress(0xF000), 0x0E000u);
}

// ICR 0x40 moves the block to 0x40-0x7F, so 0x04 is now external and 0x44 is STAT0. At 0x70 the
// controller logs both the read and the write, while DSTAT supplies the read value and takes the
// write.
TEST(IoRegisters, IcrRelocatesTheBlockAndTheExternalCycleStillHappens) {
  TRecordingMachine m;
  m.Cpu.Reset();
  m.Cpu.WriteIo(0, 0x3F, 0x40);  // block now at 0x40-0x7F
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x7F), 0x40);
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x04), 0xFF);  // external bus
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x44), 0x02);  // STAT0

  // 0x70 is both the floppy status and DSTAT: the controller sees the cycle,
  // the processor takes the on-chip value.
  m.Fdc.Log.clear();
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x70), 0x00);
  EXPECT_EQ(m.Fdc.Log, std::vector<std::string>{"ReadStatus"});
  m.Cpu.WriteIo(0, 0x70, 0x0C);
  EXPECT_EQ(m.Fdc.Log.back(), "WriteCommand 12");
  EXPECT_EQ(m.Cpu.Io.DSTAT, 0x0E);

  // Outside the block the controller answers itself.
  m.Cpu.WriteIo(0, 0x7F, 0x00);
  // Writing 0 to ICR at 0x7F moved the block back to 0x00, so 0x70 lies outside it again.
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x70), TRecordingFdc::kStatus);
}

// With a non-zero high byte, the read at 0x08 and the write at 0x3F reach only the bus. RDRF stays
// set and ICR keeps its reset value 0x1F.
TEST(IoRegisters, NonZeroHighByteNeverReachesTheBlock) {
  TTestMachine m;
  m.Cpu.Reset();
  m.Cpu.Io.STAT[0] = 0x82;
  EXPECT_EQ(m.Cpu.ReadIo(0x12, 0x08), 0xFF);  // RDR0 not read, RDRF kept
  EXPECT_EQ(m.Cpu.Io.STAT[0], 0x82);
  m.Cpu.WriteIo(0x01, 0x3F, 0xC0);
  EXPECT_EQ(m.Cpu.Io.ICR, 0x1F);
}

// Shows the snapshot's encoding: 20-bit SAR0 0xABCDE splits into 0xDE, 0xBC and 0x0A, and BCR0
// keeps only 16 bits. The TCR flags, RDRF, the TMDR latch and WaitCycles, all of which ReadIo can
// change, stay as they were.
TEST(IoRegisters, SnapshotHasNoSideEffects) {
  TTestMachine m;
  m.Cpu.Reset();
  m.Cpu.Io.TCR = 0xC0;
  m.Cpu.Io.STAT[0] = 0x82;
  m.Cpu.Io.SAR0 = 0xABCDE;
  m.Cpu.Io.BCR0 = 0x10000;  // a 65536-byte count in progress shows as 0
  m.Cpu.WaitCycles = 0;
  const TIoSnapshot s = m.Cpu.GetIoSnapshot();
  EXPECT_EQ(s[SnapshotIndex(0x10)], 0xC0);
  EXPECT_EQ(s[SnapshotIndex(0x20)], 0xDE);
  EXPECT_EQ(s[SnapshotIndex(0x21)], 0xBC);
  EXPECT_EQ(s[SnapshotIndex(0x22)], 0x0A);
  EXPECT_EQ(s[SnapshotIndex(0x26)], 0x00);
  EXPECT_EQ(s[SnapshotIndex(0x27)], 0x00);
  EXPECT_EQ(m.Cpu.Io.TCR, 0xC0);
  EXPECT_EQ(m.Cpu.Io.STAT[0], 0x82);
  EXPECT_FALSE(m.Cpu.TmdrLatchPending[0]);
  EXPECT_EQ(m.Cpu.WaitCycles, 0u);
}

}  // namespace
