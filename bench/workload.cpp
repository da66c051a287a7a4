// The benchmark workload: one loop of documented Z80 instructions (loads,
// 8- and 16-bit arithmetic, INC/DEC, CB rotates and bit operations, calls
// and returns, JR and DJNZ, block moves, IX/IY-indexed operations and the
// ED page), which Kestrel and the z80ex peer both run byte for byte.

#include "workload.h"

#include <functional>
#include <initializer_list>

#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"

namespace {

// One self-contained piece of the loop body: it sets up the registers and
// addresses it uses and leaves the stack balanced, so pieces can be added,
// removed or reordered freely. Data lives at 0x8000-0x80FF.
struct TWorkloadPiece {
  const char* What;
  std::vector<uint8_t> Bytes;
};

const std::vector<TWorkloadPiece> kWorkload = {
    {"8-bit loads",
     {
         0x21, 0x00, 0x80,  // LD HL,8000
         0x7E,              // LD A,(HL)
         0x47,              // LD B,A
         0x48,              // LD C,B
         0x51,              // LD D,C
         0x5A,              // LD E,D
         0x73,              // LD (HL),E
         0x23,              // INC HL
         0x36, 0x5A,        // LD (HL),5A
         0x3E, 0x12,        // LD A,12
         0x32, 0x10, 0x80,  // LD (8010),A
         0x3A, 0x11, 0x80,  // LD A,(8011)
         0x01, 0x20, 0x80,  // LD BC,8020
         0x02,              // LD (BC),A
         0x11, 0x21, 0x80,  // LD DE,8021
         0x12,              // LD (DE),A
         0x1A,              // LD A,(DE)
         0x0A,              // LD A,(BC)
     }},
    {"16-bit loads, stack and exchanges",
     {
         0x01, 0x34, 0x12,  // LD BC,1234
         0x11, 0x78, 0x56,  // LD DE,5678
         0xC5,              // PUSH BC
         0xD5,              // PUSH DE
         0xE1,              // POP HL
         0xC1,              // POP BC
         0x22, 0x20, 0x80,  // LD (8020),HL
         0x2A, 0x20, 0x80,  // LD HL,(8020)
         0xEB,              // EX DE,HL
         0xE5,              // PUSH HL
         0xE3,              // EX (SP),HL
         0xE1,              // POP HL
         0xF5,              // PUSH AF
         0xF1,              // POP AF
         0xD9,              // EXX
         0xD9,              // EXX
         0x08,              // EX AF,AF'
         0x08,              // EX AF,AF'
     }},
    {"8-bit arithmetic and logic",
     {
         0x3E, 0x35,        // LD A,35
         0x80,              // ADD A,B
         0x89,              // ADC A,C
         0x92,              // SUB D
         0x9B,              // SBC A,E
         0xE6, 0xF0,        // AND F0
         0xB4,              // OR H
         0xAD,              // XOR L
         0xFE, 0x40,        // CP 40
         0x21, 0x00, 0x80,  // LD HL,8000
         0x86,              // ADD A,(HL)
         0x27,              // DAA
         0x2F,              // CPL
         0x37,              // SCF
         0x3F,              // CCF
         0x07,              // RLCA
         0x1F,              // RRA
         0xC6, 0x11,        // ADD A,11
         0xCE, 0x22,        // ADC A,22
         0xD6, 0x05,        // SUB 05
         0xEE, 0x5A,        // XOR 5A
     }},
    {"16-bit arithmetic",
     {
         0x21, 0x00, 0x10,  // LD HL,1000
         0x09,              // ADD HL,BC
         0x19,              // ADD HL,DE
         0x29,              // ADD HL,HL
         0x39,              // ADD HL,SP
         0x03,              // INC BC
         0x1B,              // DEC DE
         0x23,              // INC HL
         0x2B,              // DEC HL
     }},
    {"increment and decrement",
     {
         0x3C,              // INC A
         0x04,              // INC B
         0x0D,              // DEC C
         0x14,              // INC D
         0x1D,              // DEC E
         0x21, 0x30, 0x80,  // LD HL,8030
         0x34,              // INC (HL)
         0x35,              // DEC (HL)
     }},
    {"CB rotates, shifts and bit operations",
     {
         0x21, 0x40, 0x80,  // LD HL,8040
         0xCB, 0x00,        // RLC B
         0xCB, 0x09,        // RRC C
         0xCB, 0x12,        // RL D
         0xCB, 0x1B,        // RR E
         0xCB, 0x27,        // SLA A
         0xCB, 0x28,        // SRA B
         0xCB, 0x39,        // SRL C
         0xCB, 0x5F,        // BIT 3,A
         0xCB, 0x7E,        // BIT 7,(HL)
         0xCB, 0xD2,        // SET 2,D
         0xCB, 0x92,        // RES 2,D
         0xCB, 0xC6,        // SET 0,(HL)
         0xCB, 0x86,        // RES 0,(HL)
         0xCB, 0x06,        // RLC (HL)
     }},
    {"calls and returns",
     {
         0xCD, 0x40, 0x00,  // CALL 0040
         0xCD, 0x48, 0x00,  // CALL 0048
         0xAF,              // XOR A
         0xCC, 0x40, 0x00,  // CALL Z,0040 (taken)
         0xAF,              // XOR A
         0xC4, 0x40, 0x00,  // CALL NZ,0040 (not taken)
         0xFF,              // RST 38
     }},
    {"relative jumps and DJNZ",
     {
         0x06, 0x08,  // LD B,8
         0x10, 0xFE,  // DJNZ $ (eight times round)
         0x18, 0x00,  // JR +0
         0xAF,        // XOR A
         0x28, 0x00,  // JR Z,+0 (taken)
         0x20, 0x00,  // JR NZ,+0 (not taken)
         0x37,        // SCF
         0x38, 0x00,  // JR C,+0 (taken)
         0x30, 0x00,  // JR NC,+0 (not taken)
     }},
    {"block moves",
     {
         0x21, 0x00, 0x80,  // LD HL,8000
         0x11, 0x80, 0x80,  // LD DE,8080
         0x01, 0x10, 0x00,  // LD BC,0010
         0xED, 0xB0,        // LDIR (sixteen repetitions)
         0x21, 0x8F, 0x80,  // LD HL,808F
         0x11, 0xCF, 0x80,  // LD DE,80CF
         0x01, 0x08, 0x00,  // LD BC,0008
         0xED, 0xB8,        // LDDR (eight repetitions)
         0xED, 0xA0,        // LDI
     }},
    {"IX and IY indexed",
     {
         0xDD, 0x21, 0x40, 0x80,  // LD IX,8040
         0xFD, 0x21, 0x60, 0x80,  // LD IY,8060
         0xDD, 0x7E, 0x02,        // LD A,(IX+2)
         0xFD, 0x46, 0xFF,        // LD B,(IY-1)
         0xDD, 0x77, 0x03,        // LD (IX+3),A
         0xFD, 0x36, 0x04, 0x5A,  // LD (IY+4),5A
         0xDD, 0x86, 0x03,        // ADD A,(IX+3)
         0xFD, 0x96, 0x04,        // SUB (IY+4)
         0xDD, 0xA6, 0x01,        // AND (IX+1)
         0xFD, 0xAE, 0x02,        // XOR (IY+2)
         0xDD, 0xB6, 0x00,        // OR (IX+0)
         0xFD, 0xBE, 0x04,        // CP (IY+4)
         0xDD, 0x34, 0x05,        // INC (IX+5)
         0xFD, 0x35, 0x05,        // DEC (IY+5)
         0xDD, 0xE5,              // PUSH IX
         0xFD, 0xE1,              // POP IY
         0xE5,                    // PUSH HL
         0xDD, 0xE3,              // EX (SP),IX
         0xE1,                    // POP HL
         0xDD, 0x22, 0x26, 0x80,  // LD (8026),IX
         0xFD, 0x2A, 0x26, 0x80,  // LD IY,(8026)
         0xDD, 0x09,              // ADD IX,BC
         0xFD, 0x23,              // INC IY
         0xDD, 0x2B,              // DEC IX
     }},
    {"indexed bit operations",
     {
         0xDD, 0x21, 0x40, 0x80,  // LD IX,8040
         0xFD, 0x21, 0x60, 0x80,  // LD IY,8060
         0xDD, 0xCB, 0x01, 0x5E,  // BIT 3,(IX+1)
         0xFD, 0xCB, 0x02, 0xCE,  // SET 1,(IY+2)
         0xFD, 0xCB, 0x02, 0x8E,  // RES 1,(IY+2)
         0xDD, 0xCB, 0x03, 0x06,  // RLC (IX+3)
         0xFD, 0xCB, 0x04, 0x3E,  // SRL (IY+4)
         0xDD, 0xCB, 0x05, 0x1E,  // RR (IX+5)
     }},
    {"ED page: 16-bit arithmetic, loads, digits, searches",
     {
         0xED, 0x44,              // NEG
         0x21, 0x34, 0x12,        // LD HL,1234
         0x01, 0x01, 0x01,        // LD BC,0101
         0xED, 0x4A,              // ADC HL,BC
         0xED, 0x52,              // SBC HL,DE
         0xED, 0x43, 0x22, 0x80,  // LD (8022),BC
         0xED, 0x5B, 0x22, 0x80,  // LD DE,(8022)
         0xED, 0x73, 0x24, 0x80,  // LD (8024),SP
         0x21, 0x30, 0x80,        // LD HL,8030
         0xED, 0x6F,              // RLD
         0xED, 0x67,              // RRD
         0xED, 0x57,              // LD A,I
         0x21, 0x00, 0x80,        // LD HL,8000
         0x01, 0x10, 0x00,        // LD BC,0010
         0x3E, 0xA5,              // LD A,A5
         0xED, 0xB1,              // CPIR (up to sixteen repetitions)
         0xED, 0xA1,              // CPI
         0x21, 0x10, 0x80,        // LD HL,8010
         0x11, 0xA0, 0x80,        // LD DE,80A0
         0xED, 0xA8,              // LDD
     }},
};

// Entry, the RST 38 handler and two subroutines; at 0x0100 the stack set-up,
// then `setup`, then the loop over every piece, which `loopEnd` closes.
std::vector<uint8_t> BuildWith(std::initializer_list<uint8_t> setup,
                               const std::function<std::vector<uint8_t>(uint16_t loop)>& loopEnd) {
  std::vector<uint8_t> image(0x0100, 0x00);
  const auto place = [&image](uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) image[at++] = b;
  };
  const auto append = [&image](const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) image.push_back(b);
  };
  place(0x0000, {0xC3, 0x00, 0x01});  // JP 0100
  place(0x0038, {0xC9});              // RST 38: RET
  place(0x0040, {0x81, 0xC9});        // ADD A,C; RET
  place(0x0048, {
                    0xC5,        // PUSH BC
                    0x06, 0x03,  // LD B,3
                    0x10, 0xFE,  // DJNZ $
                    0xC1,        // POP BC
                    0xB7,        // OR A
                    0xC0,        // RET NZ
                    0xC9,        // RET
                });
  append({0x31, 0x00, 0xFF});  // 0100: LD SP,FF00
  append(setup);
  const uint16_t loop = uint16_t(image.size());
  for (const TWorkloadPiece& piece : kWorkload) append(piece.Bytes);
  append(loopEnd(loop));
  return image;
}

}  // namespace

std::vector<uint8_t> BuildProgram() {
  return BuildWith({}, [](uint16_t loop) {
    return std::vector<uint8_t>{0xC3, uint8_t(loop), uint8_t(loop >> 8)};  // JP loop
  });
}

std::vector<uint8_t> BuildRunProgram(uint16_t loops, uint8_t cntlb0) {
  // OUT (C),r with B = 0 reaches the on-chip registers and is plain Z80, so
  // the peer runs the very same bytes (its port writes go nowhere).
  const std::initializer_list<uint8_t> setup = {
      0x01, 0x00,           0x00,                 // LD BC,0000
      0x3E, 0x64,                                 // LD A,64
      0xED, 0x79,                                 // OUT (C),A: CNTLA0, receiver and transmitter on
      0x0E, 0x02,                                 // LD C,02
      0x3E, cntlb0,                               // LD A,cntlb0
      0xED, 0x79,                                 // OUT (C),A: CNTLB0
      0x21, uint8_t(loops), uint8_t(loops >> 8),  // LD HL,loops
      0x22, 0x00,           0x81,                 // LD (8100),HL
  };
  return BuildWith(setup, [](uint16_t loop) {
    return std::vector<uint8_t>{
        0x2A, 0x00,          0x81,                // LD HL,(8100)
        0x2B,                                     // DEC HL
        0x22, 0x00,          0x81,                // LD (8100),HL
        0x7C,                                     // LD A,H
        0xB5,                                     // OR L
        0xC2, uint8_t(loop), uint8_t(loop >> 8),  // JP NZ,loop
        0x01, 0x06,          0x00,                // LD BC,0006
        0x3E, 0x2E,                               // LD A,'.'
        0xED, 0x79,                               // OUT (C),A: TDR0
        0xF3,                                     // DI
        0x76,                                     // HALT
    };
  });
}

void LoadWorkload(TSystemMemory& memory, TZ180Cpu& cpu) {
  memory.SetRamSize("64KB");
  const std::vector<uint8_t> program = BuildProgram();
  for (uint32_t a = 0; a < program.size(); ++a) memory.WriteByte(a, program[a]);
  cpu.Reset();
}

void StartBusyPeripherals(TZ180Cpu& cpu) {
  cpu.WriteIo(0, 0x00, 0x64);           // CNTLA0: receiver and transmitter on, 8N1
  cpu.WriteIo(0, 0x02, 0x00);           // CNTLB0: 160 clocks a bit
  for (uint8_t timer : {0x0C, 0x0E}) {  // TMDR0 = RLDR0 = 1000
    cpu.WriteIo(0, timer, 0xE8);
    cpu.WriteIo(0, uint8_t(timer + 1), 0x03);
  }
  for (uint8_t timer : {0x14, 0x16}) {  // TMDR1 = RLDR1 = 100
    cpu.WriteIo(0, timer, 100);
    cpu.WriteIo(0, uint8_t(timer + 1), 0);
  }
  cpu.WriteIo(0, 0x10, 0x33);  // TCR: both timers on, interrupts enabled
}

void ServeSerial(TZ180Cpu& cpu) {
  if (cpu.Io.STAT[0] & 0x80) cpu.ReadIo(0, 0x08);        // RDR0
  if (cpu.Io.STAT[0] & 0x02) cpu.WriteIo(0, 0x06, 'x');  // TDR0
}
