// The processor keeps host pointers for logical pages that map onto plain
// RAM. These tests change the memory under it, from a program and from
// outside, and check that every access still sees what the memory answers.

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// LD A,(0100); LD B,A; XOR A; OUT (FF),A; LD A,(0100); HALT
const std::initializer_list<uint8_t> kRomSwitchProgram = {0x3A, 0x00, 0x01, 0x47, 0xAF, 0xD3,
                                                          0xFF, 0x3A, 0x00, 0x01, 0x76};

TEST(MemoryPaging, RomSwitchedOffByTheProgramWithinOneStepCall) {
  TTestMachine m;
  m.Load(0, kRomSwitchProgram);  // the RAM copy the program continues in
  std::copy(kRomSwitchProgram.begin(), kRomSwitchProgram.end(), m.Memory.Rom.begin());
  m.Memory.Rom[0x100] = 0x11;
  m.Memory.WriteByte(0x100, 0x22);
  m.Memory.SetRomEnabled(true);
  m.Cpu.Step(6);
  EXPECT_FALSE(m.Memory.RomEnabled());
  EXPECT_EQ(m.Cpu.Regs.B(), 0x11);  // read through the ROM overlay
  EXPECT_EQ(m.Cpu.Regs.A(), 0x22);  // read from the RAM underneath
  EXPECT_TRUE(m.Cpu.Halted);
}

TEST(MemoryPaging, MmuWritesTakeEffectAtTheNextAccess) {
  TTestMachine m;
  m.Memory.SetRamSize("128KB");
  m.Memory.WriteByte(0x08000, 0xAA);
  m.Memory.WriteByte(0x18000, 0xBB);
  // LD A,(8000); LD B,A; LD A,10h; OUT0 (CBR),A; LD A,(8000); LD (8001),A; HALT
  m.Load(0, {0x3A, 0x00, 0x80, 0x47, 0x3E, 0x10, 0xED, 0x39, 0x38, 0x3A, 0x00, 0x80, 0x32, 0x01, 0x80, 0x76});
  m.Cpu.Reset();  // CBAR = F0h: only page F uses CBR
  m.Cpu.Io.CBAR = 0x80;
  m.Cpu.UpdateMmu();  // pages 8-F through CBR from here on
  m.Cpu.Step(7);
  EXPECT_EQ(m.Cpu.Regs.B(), 0xAA);
  EXPECT_EQ(m.Cpu.Regs.A(), 0xBB);
  EXPECT_EQ(m.Memory.ReadByte(0x18001), 0xBB);  // the write went through CBR too
  EXPECT_EQ(m.Memory.ReadByte(0x08001), 0x00);
}

TEST(MemoryPaging, ChangesMadeBetweenStepsAreSeen) {
  TTestMachine m;
  // LD A,(0010); LD (9000),A; JR -8 (back to the start)
  m.Load(0, {0x3A, 0x10, 0x00, 0x32, 0x00, 0x90, 0x18, 0xF8});
  m.Memory.WriteByte(0x10, 0x33);
  m.Cpu.Reset();  // builds the page table over the 64 KB RAM
  m.Cpu.Step(3);
  EXPECT_EQ(m.Memory.ReadByte(0x9000), 0x33);

  // The RAM grows (and moves in host memory): the program keeps running.
  m.Memory.SetRamSize("1024KB");
  m.Memory.WriteByte(0x10, 0x44);
  m.Cpu.Step(3);
  EXPECT_EQ(m.Memory.ReadByte(0x9000), 0x44);

  // The ROM comes on from outside: the code now runs from it.
  std::fill(m.Memory.Rom.begin(), m.Memory.Rom.end(), 0x00);
  const uint8_t romCode[] = {0x3A, 0x10, 0x00, 0x32, 0x00, 0x90, 0x18, 0xF8};
  std::copy(std::begin(romCode), std::end(romCode), m.Memory.Rom.begin());
  m.Memory.Rom[0x10] = 0x55;
  m.Memory.SetRomEnabled(true);
  m.Cpu.Step(3);
  EXPECT_EQ(m.Memory.ReadByte(0x9000), 0x55);

  // Partial decoding: logical addresses above the RAM wrap onto it.
  m.Memory.SetRomEnabled(false);
  m.Memory.SetRamSize("64KB");
  m.Memory.SetFullAdressDecode(false);
  m.Cpu.Io.CBAR = 0x00;
  m.Cpu.Io.CBR = 0x10;  // logical 0000-FFFF -> physical 10000-1FFFF, wrapping onto 0000-FFFF
  m.Cpu.UpdateMmu();
  m.Memory.WriteByte(0x10, 0x66);
  m.Cpu.Step(3);
  EXPECT_EQ(m.Memory.ReadByte(0x9000), 0x66);
}

}  // namespace

// A word whose two bytes lie in different logical pages takes each byte from
// its own page, wherever the pages map: operands, POP and PUSH across a
// bank's edge and across FFFF/0000.
TEST(MemoryPaging, WordsAcrossAPageEdgeComeFromBothPages) {
  struct TRow {
    const char* Name;
    uint8_t Op;
    uint16_t Pc, Sp;
    uint16_t Low, High;  // logical addresses of the word's two bytes
  };
  const TRow rows[] = {
      {"JP nn with its operand across 7FFF/8000", 0xC3, 0x7FFE, 0x4000, 0x7FFF, 0x8000},
      {"JP nn with its operand across FFFF/0000", 0xC3, 0xFFFE, 0x4000, 0xFFFF, 0x0000},
      {"POP HL across 7FFF/8000", 0xE1, 0x1000, 0x7FFF, 0x7FFF, 0x8000},
      {"POP HL across FFFF/0000", 0xE1, 0x1000, 0xFFFF, 0xFFFF, 0x0000},
      {"PUSH HL across 7FFF/8000", 0xE5, 0x1000, 0x8001, 0x7FFF, 0x8000},
      {"PUSH HL across FFFF/0000", 0xE5, 0x1000, 0x0001, 0xFFFF, 0x0000},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTestMachine m;
    m.Memory.SetRamSize("128KB");
    m.Cpu.Reset();
    m.Cpu.Io.CBAR = 0x98;  // 8000-8FFF banked, 9000-FFFF common
    m.Cpu.Io.BBR = 0x10;   // logical 8000 -> physical 18000
    m.Cpu.UpdateMmu();
    const auto physical = [&m](uint16_t logical) { return m.Cpu.TranslateAddress(logical); };
    // What the physical neighbours hold must never be read.
    m.Memory.WriteByte(physical(row.Low) + 1, 0x99);
    if (physical(row.High) != 0) m.Memory.WriteByte(physical(row.High) - 1, 0x99);
    m.Memory.WriteByte(physical(row.Pc), row.Op);
    m.Memory.WriteByte(physical(row.Low), 0x34);
    m.Memory.WriteByte(physical(row.High), 0x12);
    m.Cpu.Regs.PC = row.Pc;
    m.Cpu.Regs.SP = row.Sp;
    m.Cpu.Regs.HL = 0xABCD;
    m.Cpu.Step(1);
    switch (row.Op) {
      case 0xC3: EXPECT_EQ(m.Cpu.Regs.PC, 0x1234); break;
      case 0xE1:
        EXPECT_EQ(m.Cpu.Regs.HL, 0x1234);
        EXPECT_EQ(m.Cpu.Regs.SP, uint16_t(row.Sp + 2));
        break;
      default:
        EXPECT_EQ(m.Memory.ReadByte(physical(row.Low)), 0xCD);
        EXPECT_EQ(m.Memory.ReadByte(physical(row.High)), 0xAB);
        EXPECT_EQ(m.Cpu.Regs.SP, uint16_t(row.Sp - 2));
    }
  }
}
