/*
 * Decodes Z180 machine code into text, control-flow class, jump target and cycle counts, and
 * builds from it a listing that GNU as can assemble again. Disassemble and FormatListing both go
 * through Decode, where TDecoder::Run picks a handler by the prefix byte (none, CB, ED, DD/FD, and
 * DD/FD CB). Each handler pulls bytes one at a time through the caller's byte reader and has a
 * TNamer spell the address operands. TSymbolNamer shows table names or hex. TListingNamer needs
 * the instruction starts from a first pass, and it collects equates during the second pass that
 * FormatListing writes as the header. Encodings the processor traps on come out as defb data with
 * Trap flow.
 */
#include "debug/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "cpu/cycle_tables.h"
#include "cpu/exec_decode.h"
#include "debug/symbol_table.h"

namespace {

using decode::P;
using decode::X;
using decode::Y;
using decode::Z;

// Operand names by field, as GNU as spells them.
constexpr std::string_view kR[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
// kRR is indexed by the p field for register-pair operations, where 3 means sp; kQQ serves push
// and pop, where 3 means af.
constexpr std::string_view kRR[4] = {"bc", "de", "hl", "sp"};
constexpr std::string_view kQQ[4] = {"bc", "de", "hl", "af"};
// Indexed by the y field for conditional jp, call and ret; jr only has the first four conditions,
// reached as y - 4.
constexpr std::string_view kCC[8] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
// Each entry carries its own separator, so the operand is appended directly: y = 0 with z = 7
// gives "add a,a".
constexpr std::string_view kAlu[8] = {"add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "};
// The rotate field 6 has no instruction on the Z180 (the Z80's SLL traps).
constexpr std::string_view kRotate[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "", "srl"};
// Indexed by the x field of a CB opcode; x = 0 is the rotate row, which uses kRotate instead.
constexpr std::string_view kBit[4] = {"", "bit", "res", "set"};
// Block instructions by y - 4 (LDI row, LDD row, repeating rows) and z.
constexpr std::string_view kBlock[4][4] = {{"ldi", "cpi", "ini", "outi"},
                                           {"ldd", "cpd", "ind", "outd"},
                                           {"ldir", "cpir", "inir", "otir"},
                                           {"lddr", "cpdr", "indr", "otdr"}};

// Two lowercase hex digits after "0x", e.g. 0x3f; "0x3f" plus its terminator fits the 8-byte
// buffer.
std::string Hex8(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", v);
  return text;
}

std::string Hex16(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", v);
  return text;
}

// "defb 0x.., 0x..": bytes as data, in the form GNU as takes back. Appended
// piece by piece: GCC 12 misreads a pointer-plus-string concatenation here.
std::string DataBytes(const std::array<uint8_t, 4>& bytes, unsigned count) {
  // A space goes before the first byte and ", " before each later one, so ED 63 becomes "defb
  // 0xed, 0x63".
  std::string text = "defb";
  for (unsigned i = 0; i < count; ++i) {
    text += i ? ", " : " ";
    text += Hex8(bytes[i]);
  }
  return text;
}

// Joins the parts into one string without building a temporary string for each piece.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

// How address operands are written: a disassembly shows names where the
// table has them; a listing must also stay assemblable.
class TNamer {
 public:
  virtual ~TNamer() = default;
  // An absolute address: jump and call targets, (nn) memory operands.
  virtual std::string Absolute(uint16_t value) const = 0;
  // A relative target, resolved; `at` is the instruction's address.
  virtual std::string Relative(uint16_t target, uint16_t at) const = 0;
};

// Uses the table's name for an address when there is one; with no table, or no entry for the
// address, it writes hex.
class TSymbolNamer : public TNamer {
 public:
  explicit TSymbolNamer(const TSymbolTable* symbols) : Symbols(symbols) {}
  std::string Absolute(uint16_t value) const override {
    if (Symbols)
      if (const std::string* name = Symbols->NameAt(value)) return *name;
    return Hex16(value);
  }
  // A relative target is shown exactly like an absolute one; the instruction address is not
  // needed.
  std::string Relative(uint16_t target, uint16_t) const override { return Absolute(target); }

 private:
  const TSymbolTable* Symbols;
};

// Decodes one instruction into `in`, its bytes read through `read`.
class TDecoder {
 public:
  // Resets the output record so nothing from an earlier decode survives; Length starts at 0 so the
  // first Next reads at address.
  TDecoder(uint16_t address, const TByteReader& read, const TNamer& namer, TInstruction& in)
      : Read(read), Namer(namer), In(in) {
    In = TInstruction{};
    In.Address = address;
    In.Length = 0;
  }

  // The first byte selects the table; each prefix handler reads its own further bytes.
  void Run() {
    const uint8_t op = Next();
    switch (op) {
      case 0xCB: Cb(); break;
      case 0xED: Ed(); break;
      case 0xDD: Index("ix"); break;
      case 0xFD: Index("iy"); break;
      default: Unprefixed(op); break;
    }
  }

 private:
  const TByteReader& Read;
  const TNamer& Namer;
  TInstruction& In;

  // Reads at Address + Length, wrapping at 16 bits, and records the byte, so Length always equals
  // the number of bytes consumed (at most 4, as in DD CB d op).
  uint8_t Next() {
    const uint8_t b = Read(uint16_t(In.Address + In.Length));
    In.Bytes[In.Length++] = b;
    return b;
  }
  // Little endian: the bytes 34 12 give 0x1234.
  uint16_t Word() {
    const uint8_t lo = Next();
    return uint16_t(lo | (Next() << 8));
  }
  std::string Byte() { return Hex8(Next()); }
  std::string Memory() { return "(" + Namer.Absolute(Word()) + ")"; }
  // The displacement is signed: 0xFB gives "(ix-5)" and 0x05 gives "(ix+5)".
  std::string Displaced(std::string_view index, uint8_t d) {
    const int value = int8_t(d);
    return Cat({"(", index, value < 0 ? "-" : "+", std::to_string(value < 0 ? -value : value), ")"});
  }

  // Sets the taken and not-taken counts to the same values; conditional forms then overwrite one
  // pair.
  void SetCycles(uint8_t machine, uint8_t clock) {
    In.MachineCycles = In.MachineCyclesNotTaken = machine;
    In.ClockCycles = In.ClockCyclesNotTaken = clock;
  }
  void Flow(EFlow flow, bool conditional = false) {
    In.Flow = flow;
    In.Conditional = conditional;
  }
  // An instruction that changes the flow.
  void Says(std::string text, EFlow flow, bool conditional = false) {
    In.Text = std::move(text);
    Flow(flow, conditional);
  }
  void Target(uint16_t target) {
    In.HasTarget = true;
    In.Target = target;
  }
  // The offset counts from the end of the instruction, since Length already includes it: jr at
  // 0100 with FE gives 0100 + 2 - 2 = 0100, a loop on itself.
  std::string RelativeTarget() {
    const uint8_t e = Next();
    const uint16_t target = uint16_t(In.Address + In.Length + int8_t(e));
    Target(target);
    return Namer.Relative(target, In.Address);
  }

  // The bytes read so far are no instruction: the processor traps on them.
  void Undefined() {
    // Keeps the bytes read so far as the instruction's length, sets cycles to 0 and targets 0000,
    // where the trap sends execution.
    In.Defined = false;
    In.Text = DataBytes(In.Bytes, In.Length);
    In.MachineCycles = In.MachineCyclesNotTaken = 0;
    In.ClockCycles = In.ClockCyclesNotTaken = 0;
    Flow(EFlow::Trap);
    Target(0x0000);
  }

  void Unprefixed(uint8_t op) {
    using namespace cycles::unprefixed;
    // Not-taken counts are copied only where the table has a nonzero entry, that is, for
    // conditional instructions.
    SetCycles(kMachineCycles[op], kClockCycles[op]);
    if (kClockCyclesNotTaken[op]) {
      In.MachineCyclesNotTaken = kMachineCyclesNotTaken[op];
      In.ClockCyclesNotTaken = kClockCyclesNotTaken[op];
    }
    // q is the low bit of y and picks between the paired forms that share a p row, such as ld
    // rr,nn and add hl,rr.
    const unsigned x = X(op), y = Y(op), z = Z(op), p = P(op);
    const bool q = y & 1;
    std::string& t = In.Text;
    switch (x) {
      case 0:
        switch (z) {
          // djnz is conditional because it falls through once B reaches zero; y = 4..7 give jr nz,
          // z, nc and c.
          case 0:
            if (y == 0)
              t = "nop";
            else if (y == 1)
              t = "ex af,af'";
            else if (y == 2)
              Says("djnz " + RelativeTarget(), EFlow::Jump, true);
            else if (y == 3)
              Says("jr " + RelativeTarget(), EFlow::Jump);
            else
              Says(Cat({"jr ", kCC[y - 4], ","}) + RelativeTarget(), EFlow::Jump, true);
            break;
          case 1:
            if (!q)
              t = Cat({"ld ", kRR[p], ","}) + Hex16(Word());
            else
              t = Cat({"add hl,", kRR[p]});
            break;
          // kStore is used only for p 0 and 1; p 2 and 3 take a (nn) operand.
          case 2: {
            constexpr std::string_view kStore[4] = {"(bc)", "(de)", "", ""};
            if (p < 2)
              t = q ? Cat({"ld a,", kStore[p]}) : Cat({"ld ", kStore[p], ",a"});
            else if (p == 2)
              t = q ? "ld hl," + Memory() : "ld " + Memory() + ",hl";
            else
              t = q ? "ld a," + Memory() : "ld " + Memory() + ",a";
            break;
          }
          case 3: t = Cat({q ? "dec " : "inc ", kRR[p]}); break;
          case 4: t = Cat({"inc ", kR[y]}); break;
          case 5: t = Cat({"dec ", kR[y]}); break;
          case 6: t = Cat({"ld ", kR[y], ","}) + Byte(); break;
          default: {
            constexpr std::string_view kNames[8] = {"rlca", "rrca", "rla", "rra", "daa", "cpl", "scf", "ccf"};
            t = kNames[y];
            break;
          }
        }
        break;
      case 1:
        // The slot where ld (hl),(hl) would sit is halt.
        if (y == decode::kMemoryOperand && z == decode::kMemoryOperand)
          Says("halt", EFlow::Halt);
        else
          t = Cat({"ld ", kR[y], ",", kR[z]});
        break;
      case 2: t = Cat({kAlu[y], kR[z]}); break;
      default:
        switch (z) {
          case 0: Says(Cat({"ret ", kCC[y]}), EFlow::Return, true); break;
          case 1:
            if (!q)
              t = Cat({"pop ", kQQ[p]});
            else if (p == 0)
              Says("ret", EFlow::Return);
            else if (p == 1)
              t = "exx";
            else if (p == 2)
              Says("jp (hl)", EFlow::Jump);
            else
              t = "ld sp,hl";
            break;
          case 2: Absolute(Cat({"jp ", kCC[y], ","}), EFlow::Jump, true); break;
          case 3:
            switch (y) {
              case 0: Absolute("jp ", EFlow::Jump, false); break;
              case 2: t = "out (" + Byte() + "),a"; break;
              case 3: t = "in a,(" + Byte() + ")"; break;
              case 4: t = "ex (sp),hl"; break;
              case 5: t = "ex de,hl"; break;
              case 6: t = "di"; break;
              default: t = "ei"; break;  // y = 1 is the CB prefix, handled before
            }
            break;
          case 4: Absolute(Cat({"call ", kCC[y], ","}), EFlow::Call, true); break;
          case 5:
            if (!q)
              t = Cat({"push ", kQQ[p]});
            else
              Absolute("call ", EFlow::Call, false);  // the other p are prefixes
            break;
          case 6: t = std::string(kAlu[y]) + Byte(); break;
          default:
            // The vector is y * 8, so y = 7 gives rst 0x38, which is also recorded as a call
            // target.
            t = "rst " + Hex8(uint8_t(y * 8));
            Flow(EFlow::Call);
            Target(uint16_t(y * 8));
            break;
        }
        break;
    }
  }

  // Reads the 16-bit operand, names it through the namer and records it as the target.
  void Absolute(const std::string& head, EFlow flow, bool conditional) {
    const uint16_t target = Word();
    In.Text = head + Namer.Absolute(target);
    Flow(flow, conditional);
    Target(target);
  }

  void Cb() {
    const uint8_t op = Next();
    const unsigned x = X(op), y = Y(op), z = Z(op);
    // Returns before SetCycles, so a trapping CB opcode keeps cycle counts of 0.
    if (x == 0 && kRotate[y].empty()) return Undefined();
    SetCycles(cycles::cb::kMachineCycles[op], cycles::cb::kClockCycles[op]);
    if (x == 0)
      In.Text = Cat({kRotate[y], " ", kR[z]});
    else
      In.Text = Cat({kBit[x], " ", std::to_string(y), ",", kR[z]});
  }

  void Ed() {
    using namespace cycles::ed;
    const uint8_t op = Next();
    const unsigned x = X(op), y = Y(op), z = Z(op), p = P(op);
    const bool q = y & 1;
    const bool registerField = y != decode::kMemoryOperand;  // 6 names no register here
    std::string& t = In.Text;
    // Tested first: by its fields ED 76 would land in the im row, where kMode[6] is -1.
    if (op == 0x76) {
      Says("slp", EFlow::Halt);  // where HALT would be
    } else if (x == 0) {
      // in0 and out0 take an 8-bit port immediate; register field 6 has no form here.
      if (z == 0 && registerField)
        t = Cat({"in0 ", kR[y], ",("}) + Byte() + ")";
      else if (z == 1 && registerField)
        t = "out0 (" + Byte() + Cat({"),", kR[y]});
      else if (z == 4)
        t = Cat({"tst ", kR[y]});
      else
        return Undefined();
    } else if (x == 1) {
      switch (z) {
        case 0:
          if (!registerField) return Undefined();
          t = Cat({"in ", kR[y], ",(c)"});
          break;
        case 1:
          if (!registerField) return Undefined();
          t = Cat({"out (c),", kR[y]});
          break;
        case 2: t = Cat({q ? "adc hl," : "sbc hl,", kRR[p]}); break;
        case 3: t = q ? Cat({"ld ", kRR[p], ","}) + Memory() : "ld " + Memory() + Cat({",", kRR[p]}); break;
        case 4:
          if (q)
            t = Cat({"mlt ", kRR[p]});
          else if (y == 0)
            t = "neg";
          else if (y == 4)
            t = "tst " + Byte();
          else if (y == 6)
            t = "tstio " + Byte();
          else
            return Undefined();
          break;
        case 5:
          if (y == 0)
            Says("retn", EFlow::Return);
          else if (y == 1)
            Says("reti", EFlow::Return);
          else
            return Undefined();
          break;
        case 6: {
          // Maps y to the interrupt mode: ED 46 (y = 0) gives 0, ED 56 (y = 2) gives 1, ED 5E (y =
          // 3) gives 2.
          constexpr int kMode[8] = {0, -1, 1, 2, -1, -1, -1, -1};
          if (kMode[y] < 0) return Undefined();
          t = "im " + std::to_string(kMode[y]);
          break;
        }
        default: {
          constexpr std::string_view kNames[8] = {"ld i,a", "ld r,a", "ld a,i", "ld a,r",
                                                  "rrd",    "rld",    "",       ""};
          if (kNames[y].empty()) return Undefined();
          t = kNames[y];
          break;
        }
      }
    } else if (x == 2 && z == 3 && (y & 4) == 0) {
      // The Z180's block output from memory to the on-chip ports (0:C): OTIM, OTDM, OTIMR, OTDMR.
      constexpr std::string_view kNames[4] = {"otim", "otdm", "otimr", "otdmr"};
      t = kNames[y & 3];
    } else if (x == 2 && y >= 4 && z <= 3) {
      // Rows y = 4..7 and columns z = 0..3: ED B0 is x = 2, y = 6, z = 0, so kBlock[2][0] is ldir.
      t = kBlock[y - 4][z];
    } else {
      return Undefined();
    }
    // Reached only by defined encodings; every undefined path has already returned.
    SetCycles(kMachineCycles[op], kClockCycles[op]);
    // For repeating forms the main counts become those of a repeat, the not-taken counts keep
    // those of the last pass, and the target is the instruction itself, since a repeat runs it
    // again.
    if (kRepeatClockCycles[op]) {
      In.MachineCycles = kRepeatMachineCycles[op];
      In.ClockCycles = kRepeatClockCycles[op];
      Flow(EFlow::Repeat, true);
      Target(In.Address);
    }
  }

  // ix is the register's spelling, "ix" or "iy", and is spliced into the text; after a CB byte the
  // displacement comes before the opcode, so IndexBit takes over.
  void Index(std::string_view ix) {
    using namespace cycles::index;
    const uint8_t op = Next();
    if (op == 0xCB) return IndexBit(ix);
    const unsigned x = X(op), y = Y(op), z = Z(op), p = P(op);
    const bool q = y & 1;
    // The displacement is read only by forms that have one, so Length stays correct for the
    // others.
    const auto displaced = [&] { return Displaced(ix, Next()); };
    std::string& t = In.Text;
    if (x == 0) {
      if (z == 1 && q)
        t = Cat({"add ", ix, ",", p == 2 ? ix : kRR[p]});
      else if (op == 0x21)
        t = Cat({"ld ", ix, ","}) + Hex16(Word());
      else if (op == 0x22)
        t = "ld " + Memory() + Cat({",", ix});
      else if (op == 0x2A)
        t = Cat({"ld ", ix, ","}) + Memory();
      else if (op == 0x23)
        t = Cat({"inc ", ix});
      else if (op == 0x2B)
        t = Cat({"dec ", ix});
      else if (op == 0x34)
        t = "inc " + displaced();
      else if (op == 0x35)
        t = "dec " + displaced();
      else if (op == 0x36) {
        // The displacement must be read before the immediate (DD 36 d n); the operands of one +
        // expression have no guaranteed evaluation order.
        const std::string address = displaced();
        t = "ld " + address + "," + Byte();
      } else
        return Undefined();
    } else if (x == 1) {
      // Only (X+d) with a plain register: H and L stay H and L.
      if (z == decode::kMemoryOperand && y != decode::kMemoryOperand)
        t = Cat({"ld ", kR[y], ","}) + displaced();
      else if (y == decode::kMemoryOperand && z != decode::kMemoryOperand)
        t = "ld " + displaced() + Cat({",", kR[z]});
      else
        return Undefined();
    } else if (x == 2) {
      // Only the (X+d) column exists for arithmetic; other z values trap.
      if (z != decode::kMemoryOperand) return Undefined();
      t = Cat({kAlu[y]}) + displaced();
    } else {
      switch (op) {
        case 0xE1: t = Cat({"pop ", ix}); break;
        case 0xE3: t = Cat({"ex (sp),", ix}); break;
        case 0xE5: t = Cat({"push ", ix}); break;
        case 0xE9: Says(Cat({"jp (", ix, ")"}), EFlow::Jump); break;
        case 0xF9: t = Cat({"ld sp,", ix}); break;
        default: return Undefined();
      }
    }
    SetCycles(kIndexMachineCycles[op], kIndexClockCycles[op]);
  }

  // The byte order is prefix, CB, d, op, so d is read first.
  void IndexBit(std::string_view ix) {
    const uint8_t d = Next();
    const uint8_t op = Next();
    const unsigned x = X(op), y = Y(op), z = Z(op);
    // Only the (X+d) column exists; the Z80's copies into a register trap.
    if (z != decode::kMemoryOperand || (x == 0 && kRotate[y].empty())) return Undefined();
    if (x == 0)
      In.Text = Cat({kRotate[y], " "}) + Displaced(ix, d);
    else
      In.Text = Cat({kBit[x], " ", std::to_string(y), ","}) + Displaced(ix, d);
    SetCycles(cycles::index::kIndexBitMachineCycles[op], cycles::index::kIndexBitClockCycles[op]);
  }
};

// Decodes into a fresh record; its Length is at least 1, because Run always reads the opcode.
TInstruction Decode(uint16_t address, const TByteReader& read, const TNamer& namer) {
  TInstruction in;
  TDecoder(address, read, namer, in).Run();
  return in;
}

// A name GNU as takes as a plain symbol: no leading dot (a directive or a
// local name), no '$' (the location counter), no leading digit.
bool AssemblableName(const std::string& name) {
  // "Loop" and "main_1" pass; "1st", ".L2" and "a$" fail.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
      return false;
  // Register and condition names would read as operands.
  static const std::set<std::string, std::less<>> kReserved = {
      "a",  "b",  "c",  "d", "e",  "h",  "l",  "i", "r", "af",  "bc",  "de",  "hl",  "sp",
      "ix", "iy", "nz", "z", "nc", "po", "pe", "p", "m", "ixh", "ixl", "iyh", "iyl", "af'"};
  std::string lower;
  // Lowered first so that "HL" is rejected just like "hl".
  for (char c : name) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return !kReserved.contains(lower);
}

// Names in a listing: labels on instructions inside it, equates for the
// others; relative targets without a label stay relative to the instruction.
class TListingNamer : public TNamer {
 public:
  // Keeps a reference to starts, so the set must outlive the namer; FormatListing holds both in
  // the same scope.
  TListingNamer(const TSymbolTable* symbols, const std::set<uint16_t>& starts, uint16_t first, uint32_t size)
      : Symbols(symbols), Starts(starts), First(first), Size(size) {}

  // Table names are used only when GNU as would read them as symbols; any other name falls back to
  // hex.
  const std::string* Label(uint16_t address) const {
    const std::string* name = Symbols ? Symbols->NameAt(address) : nullptr;
    return name && AssemblableName(*name) ? name : nullptr;
  }
  // The wrapping difference keeps ranges across FFFF working: with First FFF0 and Size 0x20,
  // address 0005 gives 0x15, which is inside.
  bool Inside(uint16_t address) const { return uint32_t(uint16_t(address - First)) < Size; }
  bool IsLabel(uint16_t address) const { return Inside(address) && Starts.contains(address); }

  // A name whose address is not an instruction start inside the range gets an equate; emplace
  // keeps the first entry for a name.
  std::string Absolute(uint16_t value) const override {
    if (const std::string* name = Label(value)) {
      if (!IsLabel(value)) Equates.emplace(*name, value);
      return *name;
    }
    return Hex16(value);
  }
  // Without a label on an instruction start, the target is written relative to the instruction's
  // own address: jr at 0120 to 0125 gives ".+5", and jr to itself gives ".+0".
  std::string Relative(uint16_t target, uint16_t at) const override {
    if (const std::string* name = Label(target); name && IsLabel(target)) return *name;
    const int distance = int16_t(uint16_t(target - at));
    return distance < 0 ? ".-" + std::to_string(-distance) : ".+" + std::to_string(distance);
  }

  // Mutable because Absolute is const; the second pass fills it, and FormatListing reads it
  // afterwards.
  mutable std::map<std::string, uint16_t> Equates;

 private:
  const TSymbolTable* Symbols;
  const std::set<uint16_t>& Starts;
  uint16_t First;
  uint32_t Size;
};

}  // namespace

TInstruction Disassemble(uint16_t address, const TByteReader& read, const TSymbolTable* symbols) {
  return Decode(address, read, TSymbolNamer(symbols));
}

// Where the instruction would run past FFFF, only the bytes up to the end stay, as data: at FFFE a
// 3-byte instruction gives room 2, so two defb bytes.
TInstruction DisassembleNoWrap(uint16_t address, const TByteReader& read, const TSymbolTable* symbols) {
  TInstruction in = Disassemble(address, read, symbols);
  const unsigned room = 0x10000u - address;
  if (in.Length <= room) return in;
  TInstruction data;
  data.Address = address;
  data.Length = uint8_t(room);
  std::copy_n(in.Bytes.begin(), room, data.Bytes.begin());
  data.Defined = false;
  data.Text = DataBytes(data.Bytes, room);
  return data;
}

std::string FormatListing(uint16_t first, uint32_t size, const TByteReader& read,
                          const TSymbolTable* symbols) {
  // Clamped to the whole address space, so a range covers each address at most once.
  size = std::min<uint32_t>(size, 0x10000);
  // First pass: where the instructions start, so labels land only there.
  std::set<uint16_t> starts;
  // The first pass needs only lengths, so it names nothing.
  const TSymbolNamer plain(nullptr);
  for (uint32_t offset = 0; offset < size;) {
    starts.insert(uint16_t(first + offset));
    offset += Decode(uint16_t(first + offset), read, plain).Length;
  }
  TListingNamer namer(symbols, starts, first, size);

  std::string body;
  char comment[64];
  for (uint32_t offset = 0; offset < size;) {
    const uint16_t address = uint16_t(first + offset);
    TInstruction in = Decode(address, read, namer);
    // An instruction cut off by the end of the range: its bytes as data.
    if (offset + in.Length > size) {
      in.Length = uint8_t(size - offset);
      in.Text = DataBytes(in.Bytes, in.Length);
    }
    // ED 63 and ED 6B are the long forms of LD (nn),HL and LD HL,(nn); GNU as
    // picks the short ones, so they stay bytes with the instruction beside.
    std::string note;
    // Only the 4-byte ED 63 nn and ED 6B nn forms are matched; after the cut above, Length 4 means
    // the whole instruction is there.
    if (in.Length == 4 && in.Bytes[0] == 0xED && (in.Bytes[1] == 0x63 || in.Bytes[1] == 0x6B)) {
      note = " " + in.Text;
      in.Text = DataBytes(in.Bytes, in.Length);
    }
    // A label goes on its own line before the instruction it names.
    if (const std::string* label = namer.Label(address)) body += *label + ":\n";
    // Builds a comment such as "; 0120: 21 34 12" from the address and the instruction's bytes.
    int n = std::snprintf(comment, sizeof comment, "; %04x:", address);
    for (unsigned i = 0; i < in.Length; ++i)
      n += std::snprintf(comment + n, sizeof comment - size_t(n), " %02x", in.Bytes[i]);
    std::string line = "\t" + in.Text;
    // Pads the instruction text to column 32 so the comments line up; longer text still gets one
    // space.
    line.append(line.size() < 32 ? 32 - line.size() : 1, ' ');
    body += line + comment + note + "\n";
    offset += in.Length;
  }

  // The header is built after the body, because only the second pass has collected all the equates
  // it lists.
  std::string head = "; Z180 code at " + Hex16(first) + ", " + std::to_string(size) + " bytes\n";
  for (const auto& [name, value] : namer.Equates) head += name + " = " + Hex16(value) + "\n";
  return head + body;
}
