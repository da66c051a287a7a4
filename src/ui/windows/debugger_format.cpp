/*
 * Turns breakpoints, history entries and symbol-file problems into German text, and breakpoints
 * back from text. Typed breakpoint input goes through BreakpointFromInput, which uses ParseRange
 * for ranges and returns either a breakpoint or a German message. On the settings side,
 * BreakpointsSettingText writes a compact text, and BreakpointsFromSettingText reads it back entry
 * by entry through StoredBreakpoint, counting what cannot be read. The list texts, the history
 * line format and the translation of the symbol reader's English messages are separate helpers
 * that share the small parsing and hex functions at the top.
 */
#include "windows/debugger_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "debug/disassembler.h"
#include "debug/symbol_table.h"
#include "german_number.h"
#include "windows/inspection_format.h"

namespace {

// Only spaces and tabs are trimmed; other whitespace stays.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Always returns at least one part: "" gives one empty part, and "a;;b" gives "a", "" and "b".
// StoredBreakpoint relies on this when it reads flags[0] and fields[0] unchecked.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // "%0*X" pads to `digits` places: Hex(0xA, 1) gives "A", and Hex(0x400, 5) gives "00400".
  std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
  return text;
}

// The setting's plain hexadecimal numbers.
std::optional<uint32_t> SettingNumber(std::string_view s) {
  // At most five digits are allowed, which caps the value at 0xFFFFF. Parsing must reach the end
  // of the text, so a sign or a "0x" prefix is rejected.
  if (s.empty() || s.size() > 5) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

struct TRange {
  uint32_t First = 0, Last = 0;
};

// "A", "A-B" or "A+LENGTH", each an address or a symbol; a symbol with a
// minus or plus in its name is taken whole first, then every place is tried.
std::variant<TRange, std::string> ParseRange(std::string_view text, const TSymbolTable* symbols) {
  text = Trimmed(text);
  if (text.empty()) return std::string("Bitte eine Adresse oder ein Symbol angeben.");
  // The whole text is tried first, so a symbol whose name contains "-" or "+" is not split.
  if (const auto single = ParseAddress(text, symbols)) return TRange{*single, *single};
  const auto notAnAddress = [](std::string_view part) {
    return Quoted(part) + " ist weder eine Adresse noch ein bekanntes Symbol.";
  };
  const size_t firstSeparator = text.find_first_of("-+");
  if (firstSeparator == std::string_view::npos) return notAnAddress(text);
  // Each separator position in turn splits the text in two; the first position at which both parts
  // parse wins.
  for (size_t at = firstSeparator; at != std::string_view::npos; at = text.find_first_of("-+", at + 1)) {
    const auto first = ParseAddress(Trimmed(text.substr(0, at)), symbols);
    const auto second = ParseAddress(Trimmed(text.substr(at + 1)), symbols);
    if (!first || !second) continue;
    // A length of zero.
    if (text[at] == '+' && *second == 0) return "Der Bereich " + Quoted(text) + " ist leer.";
    // Computed in 64 bits so that first plus length cannot wrap: first 0x4000 with length 0x10
    // gives last 0x400F. A "-" takes the second part as the last address itself.
    const uint64_t last = text[at] == '+' ? uint64_t(*first) + *second - 1 : *second;
    // Only a "-" range can end before it starts; a "+" with a length of 1 or more never does.
    if (last < *first) return "Der Bereich " + Quoted(text) + " endet vor seinem Anfang.";
    // Past any address: the caller's limit check words it.
    return TRange{*first, uint32_t(std::min<uint64_t>(last, UINT32_MAX))};
  }
  // Neither place gives two addresses: the first separator names the culprit.
  const std::string_view firstText = Trimmed(text.substr(0, firstSeparator));
  if (!ParseAddress(firstText, symbols)) return notAnAddress(firstText);
  return notAnAddress(Trimmed(text.substr(firstSeparator + 1)));
}

const char* KindKey(EBreakKind kind) {
  switch (kind) {
    case EBreakKind::Execute: return "exec";
    case EBreakKind::Memory: return "mem";
    case EBreakKind::Io: return "io";
    case EBreakKind::Interrupt: return "int";
    case EBreakKind::Trap: return "trap";
  }
  return "";
}

const char* AccessKey(uint8_t access) {
  // Only the two access bits count; neither or both give "rw".
  switch (access & AccessReadWrite) {
    case AccessRead: return "r";
    case AccessWrite: return "w";
    default: return "rw";
  }
}

// An entry reads "kind[:fields][,flag...]". "int" and "trap" take no fields; "exec" takes
// "LOGICAL[@PHYSICAL]"; "mem" and "io" take "FIRST[-LAST]:ACCESS". Any part out of form rejects
// the whole entry.
std::optional<TBreakpoint> StoredBreakpoint(std::string_view entry) {
  const std::vector<std::string_view> flags = Split(entry, ',');
  const std::vector<std::string_view> fields = Split(flags[0], ':');
  TBreakpoint b;
  const std::string_view kind = fields[0];
  if (kind == "int" || kind == "trap") {
    if (fields.size() != 1) return std::nullopt;
    b.Kind = kind == "int" ? EBreakKind::Interrupt : EBreakKind::Trap;
  } else if (kind == "exec") {
    if (fields.size() != 2) return std::nullopt;
    const std::vector<std::string_view> at = Split(fields[1], '@');
    const auto address = SettingNumber(at[0]);
    // The logical address must fit in 16 bits, and at most one "@" may appear.
    if (!address || *address > 0xFFFF || at.size() > 2) return std::nullopt;
    b.Kind = EBreakKind::Execute;
    b.First = b.Last = *address;
    if (at.size() == 2) {
      const auto physical = SettingNumber(at[1]);
      if (!physical || *physical > 0xFFFFF) return std::nullopt;
      b.Physical = *physical;
    }
  } else if (kind == "mem" || kind == "io") {
    if (fields.size() != 3) return std::nullopt;
    b.Kind = kind == "mem" ? EBreakKind::Memory : EBreakKind::Io;
    // A single number gives one part, so range.back() is range[0] and first equals last: "io:40:r"
    // covers port 40 only.
    const std::vector<std::string_view> range = Split(fields[1], '-');
    if (range.size() > 2) return std::nullopt;
    const auto first = SettingNumber(range[0]);
    const auto last = SettingNumber(range.back());
    // Memory ranges are physical, up to FFFFF; I/O ranges are ports, up to FFFF.
    const uint32_t limit = b.Kind == EBreakKind::Memory ? 0xFFFFF : 0xFFFF;
    if (!first || !last || *last < *first || *last > limit) return std::nullopt;
    b.First = *first;
    b.Last = *last;
    if (fields[2] == "r")
      b.Access = AccessRead;
    else if (fields[2] == "w")
      b.Access = AccessWrite;
    else if (fields[2] == "rw")
      b.Access = AccessReadWrite;
    else
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Flags may follow in any order: "off" disables the breakpoint, and "after=12" sets StopAtHit to
  // 12, read as a decimal number. Any other flag rejects the entry.
  for (size_t i = 1; i < flags.size(); ++i) {
    if (flags[i] == "off") {
      b.Enabled = false;
    } else if (flags[i].starts_with("after=")) {
      const std::string_view digits = flags[i].substr(6);
      uint32_t n = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // An empty count, one with trailing characters, or one beyond 32 bits rejects the entry.
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      b.StopAtHit = n;
    } else {
      return std::nullopt;
    }
  }
  return b;
}

}  // namespace

// --- Breakpoint list ------------------------------------------------------------

std::string BreakKindText(EBreakKind kind) {
  switch (kind) {
    case EBreakKind::Execute: return "Ausführung";
    case EBreakKind::Memory: return "Speicher";
    case EBreakKind::Io: return "E/A-Port";
    case EBreakKind::Interrupt: return "Interrupt";
    case EBreakKind::Trap: return "TRAP";
  }
  return {};
}

std::string AccessText(uint8_t access) {
  switch (access & AccessReadWrite) {
    case AccessRead: return "Lesen";
    case AccessWrite: return "Schreiben";
    default: return "Lesen/Schreiben";
  }
}

std::string BreakWhereText(const TBreakpoint& b, const TSymbolTable* symbols) {
  switch (b.Kind) {
    case EBreakKind::Execute: {
      // Execution breakpoints show the logical address, then any physical address after " @ " in
      // five digits.
      std::string text = HexWord(uint16_t(b.First));
      if (b.Physical) text.append(" @ ").append(Hex(*b.Physical, 5));
      if (symbols)
        if (const auto near = symbols->Nearest(b.First, 0xFF)) {
          text.append(" ").append(*near->Name);
          if (near->Offset) text.append("+").append(Hex(near->Offset, 1));
        }
      return text;
    }
    case EBreakKind::Memory:
      // A one-address range shows a single number.
      return b.First == b.Last ? Hex(b.First, 5) : Hex(b.First, 5) + "-" + Hex(b.Last, 5);
    case EBreakKind::Io: return b.First == b.Last ? Hex(b.First, 4) : Hex(b.First, 4) + "-" + Hex(b.Last, 4);
    case EBreakKind::Interrupt:
    // These kinds have no place.
    case EBreakKind::Trap: return {};
  }
  return {};
}

std::string BreakAccessText(const TBreakpoint& b) {
  return b.Kind == EBreakKind::Memory || b.Kind == EBreakKind::Io ? AccessText(b.Access) : std::string();
}

std::variant<TBreakpoint, std::string> BreakpointFromInput(const TBreakpointInput& input,
                                                           const TSymbolTable* symbols) {
  TBreakpoint b;
  b.Kind = input.Kind;
  b.StopAtHit = input.StopAtHit;
  switch (input.Kind) {
    case EBreakKind::Interrupt:
    case EBreakKind::Trap: return b;
    case EBreakKind::Execute: {
      // Only the first "@" splits logical from physical. The physical part is checked first, so
      // its message wins when both parts are wrong.
      std::string_view where = Trimmed(input.Where);
      const size_t at = where.find('@');
      if (at != std::string_view::npos) {
        const std::string_view physicalText = Trimmed(where.substr(at + 1));
        const auto physical = ParseAddress(physicalText, symbols);
        if (!physical || *physical > 0xFFFFF)
          return Quoted(physicalText) + " ist keine physische Adresse (00000 bis FFFFF).";
        b.Physical = *physical;
        where = Trimmed(where.substr(0, at));
      }
      if (where.empty()) return std::string("Bitte eine Adresse oder ein Symbol angeben.");
      const auto address = ParseAddress(where, symbols);
      if (!address) return Quoted(where) + " ist weder eine Adresse noch ein bekanntes Symbol.";
      // ParseAddress may give more than 16 bits; a logical address may not.
      if (*address > 0xFFFF) return Quoted(where) + " liegt außerhalb der logischen Adressen 0000 bis FFFF.";
      b.First = b.Last = *address;
      return b;
    }
    case EBreakKind::Memory:
    case EBreakKind::Io: {
      const auto range = ParseRange(input.Where, symbols);
      if (const auto* problem = std::get_if<std::string>(&range)) return *problem;
      const TRange r = std::get<TRange>(range);
      const bool memory = input.Kind == EBreakKind::Memory;
      // Checked here because ParseRange clamps an overflowing end to UINT32_MAX instead of
      // failing, so a range running past every limit is caught here too.
      if (r.Last > (memory ? 0xFFFFFu : 0xFFFFu))
        return memory ? Quoted(input.Where) + " liegt außerhalb der physischen Adressen 00000 bis FFFFF."
                      : Quoted(input.Where) + " liegt außerhalb der Ports 0000 bis FFFF.";
      b.First = r.First;
      b.Last = r.Last;
      // If no access bit is chosen, both are taken, so a range breakpoint always watches at least
      // one kind of access.
      b.Access = uint8_t(input.Access & AccessReadWrite) ? uint8_t(input.Access & AccessReadWrite)
                                                         : uint8_t(AccessReadWrite);
      return b;
    }
  }
  // Reached only for a kind outside the enumeration.
  return std::string("Unbekannte Art.");
}

// --- Settings -----------------------------------------------------------------------

std::string BreakpointsSettingText(const std::vector<TBreakpoint>& breakpoints) {
  std::string text;
  for (const TBreakpoint& b : breakpoints) {
    // Entries are joined with ";", the separator that BreakpointsFromSettingText splits on, e.g.
    // "exec:8000,off;mem:1000-10FF:w,after=3".
    if (!text.empty()) text += ';';
    text += KindKey(b.Kind);
    switch (b.Kind) {
      case EBreakKind::Execute:
        // The logical address is masked to 16 bits, so it always passes the reader's 0xFFFF check.
        text.append(":").append(Hex(b.First & 0xFFFF, 4));
        if (b.Physical) text.append("@").append(Hex(*b.Physical, 5));
        break;
      case EBreakKind::Memory:
      case EBreakKind::Io:
        // Written in at least four digits; a memory address above FFFF prints five, which
        // SettingNumber still reads.
        text.append(":")
            .append(Hex(b.First, 4))
            .append("-")
            .append(Hex(b.Last, 4))
            .append(":")
            .append(AccessKey(b.Access));
        break;
      case EBreakKind::Interrupt:
      case EBreakKind::Trap: break;
    }
    if (!b.Enabled) text += ",off";
    // A count of 0 or 1 is not written, so such an entry reads back with the StopAtHit that
    // TBreakpoint starts with.
    if (b.StopAtHit > 1) text.append(",after=").append(std::to_string(b.StopAtHit));
  }
  return text;
}

TStoredBreakpoints BreakpointsFromSettingText(std::string_view text) {
  TStoredBreakpoints stored;
  // Empty or blank text gives no breakpoints and no skipped count.
  if (Trimmed(text).empty()) return stored;
  for (std::string_view entry : Split(text, ';')) {
    entry = Trimmed(entry);
    // Blank entries, such as the one after a trailing ";", are dropped rather than counted as
    // skipped.
    if (entry.empty()) continue;
    if (auto b = StoredBreakpoint(entry))
      stored.Breakpoints.push_back(*b);
    else
      ++stored.Skipped;
  }
  return stored;
}

// --- History --------------------------------------------------------------------------

namespace {
// Clock, logical and physical address, bytes, instruction, registers.
constexpr const char* HistoryColumns = "%12s  %-4s  %-5s  %-11s  %-26s  %s";
}  // namespace

std::string HistoryHeading() {
  char text[128];
  // The headings use the same column widths as the lines, so the columns line up.
  std::snprintf(text, sizeof text, HistoryColumns, "Takt", "Adr.", "Phys.", "Bytes", "Befehl",
                "Register danach");
  return text;
}

std::string HistoryLineText(const THistoryEntry& entry, const TSymbolTable* symbols) {
  // The instruction as it was when it ran: from its own bytes, not from
  // memory as it is now.
  const TByteReader read = [&entry](uint16_t address) -> uint8_t {
    // Offsets wrap in 16 bits, so an address before Pc gives a large offset and reads 0, as does
    // any byte past Length.
    const uint16_t offset = uint16_t(address - entry.Pc);
    return offset < entry.Length ? entry.Bytes[offset] : 0x00;
  };
  TInstruction instruction = Disassemble(entry.Pc, read, symbols);
  std::string bytes;
  // At most four bytes are listed.
  for (uint8_t i = 0; i < entry.Length && i < 4; ++i)
    bytes.append(i ? " " : "").append(HexByte(entry.Bytes[i]));
  const TZ180Registers& r = entry.After;
  char registers[80], clock[24], pc[8], physical[8];
  std::snprintf(registers, sizeof registers, "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X",
                unsigned(r.AF), unsigned(r.BC), unsigned(r.DE), unsigned(r.HL), unsigned(r.IX),
                unsigned(r.IY), unsigned(r.SP));
  std::snprintf(clock, sizeof clock, "%llu", static_cast<unsigned long long>(entry.Clocks));
  std::snprintf(pc, sizeof pc, "%04X", unsigned(entry.Pc));
  // The physical PC is masked to 20 bits and shown in five digits.
  std::snprintf(physical, sizeof physical, "%05X", unsigned(entry.PhysicalPc & 0xFFFFF));
  char text[256];
  std::snprintf(text, sizeof text, HistoryColumns, clock, pc, physical, bytes.c_str(),
                instruction.Text.c_str(), registers);
  return text;
}

// --- Symbol files -------------------------------------------------------------------------

std::string SymbolProblemText(const TSymbolFileProblem& problem) {
  // The reader words its problems for the runner; the desktop says them in
  // German, keeping the quoted part.
  struct TWording {
    std::string_view Prefix;
    const char* German;
  };
  static constexpr TWording Wordings[] = {
      {"unreadable address ", "Adresse nicht lesbar: "},
      {"unreadable name ", "Name nicht lesbar: "},
      {"unreadable symbol line", "Symbolzeile nicht lesbar"},
      {"expected ", "erwartet: "},
      {"line longer than ", "Zeile länger als "},
      {"more than ", "mehr als "},
      {"too many lines that cannot be read", "zu viele nicht lesbare Zeilen"},
      {"the name ", "der Name "},
  };
  // What may follow the quoted or counted part.
  static constexpr TWording Tails[] = {
      {" reads as a hexadecimal number and cannot be used by that name",
       " ist als Hexadezimalzahl zu lesen und unter diesem Namen nicht verwendbar"},
      {" characters", " Zeichen"},
      {" names; the rest of the file is skipped", " Namen; der Rest der Datei wird übersprungen"},
      {"; the rest of the file is skipped", "; der Rest der Datei wird übersprungen"},
  };
  // The line number stays in front of every message, translated or not.
  std::string text = "Zeile " + std::to_string(problem.Line) + ": ";
  for (const TWording& w : Wordings) {
    // The first matching prefix wins; a message that matches none stays in English.
    if (!problem.Message.starts_with(w.Prefix)) continue;
    std::string rest = problem.Message.substr(w.Prefix.size());
    // Only the first matching tail is replaced. " names; the rest of the file is skipped" comes
    // before "; the rest of the file is skipped" because it ends with it; in the other order,
    // "names" would stay English.
    for (const TWording& t : Tails)
      if (rest.ends_with(t.Prefix)) {
        rest = rest.substr(0, rest.size() - t.Prefix.size()) + t.German;
        break;
      }
    return text + w.German + rest;
  }
  return text + problem.Message;
}

std::string SymbolProblemsMessage(const std::string& file, const std::vector<TSymbolFileProblem>& problems,
                                  size_t shown) {
  std::string text = "Symboldatei " + Quoted(file) + ": ";
  // The singular is used only for exactly one problem; every other count, zero included, takes the
  // plural wording.
  text += problems.size() == 1
              ? "1 Zeile ist nicht lesbar und wurde übersprungen."
              : GermanNumber(problems.size()) + " Zeilen sind nicht lesbar und wurden übersprungen.";
  // At most `shown` problems are listed, one per line.
  for (size_t i = 0; i < problems.size() && i < shown; ++i)
    text.append("\n").append(SymbolProblemText(problems[i]));
  // The rest are only counted: 5 problems with shown 3 list three lines and add one for the 2
  // others.
  if (problems.size() > shown)
    text.append("\n… und ").append(GermanNumber(problems.size() - shown)).append(" weitere.");
  return text;
}
