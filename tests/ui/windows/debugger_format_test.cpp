// The breakpoint list's input and texts, the breakpoints as the settings keep
// them, history lines and symbol file problems, without a window.
#include "windows/debugger_format.h"

#include <gtest/gtest.h>

#include "debug/symbol_table.h"

namespace {

// BreakpointFromInput returns either a TBreakpoint or a German message. Each case gives the input
// text and a fragment of the expected message. Execute addresses are logical, up to FFFF. Memory
// addresses are physical, up to FFFFF. Ports go up to FFFF.
TEST(BreakpointInput, TypedPlacesBecomeBreakpointsOrAGermanProblem) {
  TSymbolTable symbols;
  symbols.Add("main", 0x8123);
  symbols.Add("buffer", 0xC000);
  symbols.Add("buffer_end", 0xC0FF);
  // Because a name may contain a minus, a known name is matched before "-" splits a range: "a-b+4"
  // gives 100..103, and "a-b-200" gives 100..200.
  symbols.Add("a-b", 0x100);  // names may hold a minus
  struct TCase {
    EBreakKind Kind;
    const char* Where;
    bool Ok;
    uint32_t First, Last;
    const char* Problem;  // a part of the text
  } cases[] = {
      {EBreakKind::Execute, "main", true, 0x8123, 0x8123, ""},
      {EBreakKind::Execute, " 0x4000 ", true, 0x4000, 0x4000, ""},
      {EBreakKind::Execute, "", false, 0, 0, "Bitte eine Adresse"},
      {EBreakKind::Execute, "mian", false, 0, 0, "„mian“ ist weder"},
      {EBreakKind::Execute, "12345", false, 0, 0, "außerhalb der logischen"},
      {EBreakKind::Memory, "buffer-buffer_end", true, 0xC000, 0xC0FF, ""},
      {EBreakKind::Memory, "F0000 - FFFFF", true, 0xF0000, 0xFFFFF, ""},
      {EBreakKind::Memory, "8000", true, 0x8000, 0x8000, ""},
      {EBreakKind::Memory, "C0FF-C000", false, 0, 0, "endet vor seinem Anfang"},
      {EBreakKind::Memory, "0-100000", false, 0, 0, "physischen Adressen"},
      {EBreakKind::Memory, "buffer-nowhere", false, 0, 0, "„nowhere“"},
      {EBreakKind::Memory, "C000+100", true, 0xC000, 0xC0FF, ""},
      {EBreakKind::Memory, "buffer + 10", true, 0xC000, 0xC00F, ""},
      {EBreakKind::Memory, "C000+0", false, 0, 0, "ist leer"},
      {EBreakKind::Memory, "FFFFF+2", false, 0, 0, "physischen Adressen"},
      {EBreakKind::Memory, "0+FFFFFFFF", false, 0, 0, "physischen Adressen"},
      {EBreakKind::Memory, "C000+nothing", false, 0, 0, "„nothing“"},
      {EBreakKind::Memory, "a-b+4", true, 0x100, 0x103, ""},
      {EBreakKind::Memory, "a-b-200", true, 0x100, 0x200, ""},
      {EBreakKind::Io, "70-78", true, 0x70, 0x78, ""},
      {EBreakKind::Io, "FFF0+10", true, 0xFFF0, 0xFFFF, ""},
      {EBreakKind::Io, "FFF0+11", false, 0, 0, "Ports"},
      {EBreakKind::Io, "10000", false, 0, 0, "Ports"},
      {EBreakKind::Interrupt, "ignored", true, 0, 0, ""},
  };
  // "X+N" means a start plus a length, so the end is X+N-1. C000+100 ends at C0FF, C000+0 is
  // refused as empty, and FFF0+10 ends on port FFFF while FFF0+11 would pass it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Where);
    TBreakpointInput input;
    input.Kind = c.Kind;
    input.Where = c.Where;
    // Access and StopAtHit are set on every input. Access is compared only for memory and I/O
    // kinds, and StopAtHit 3 must always come through unchanged.
    input.Access = AccessWrite;
    input.StopAtHit = 3;
    const auto made = BreakpointFromInput(input, &symbols);
    if (!c.Ok) {
      ASSERT_TRUE(std::holds_alternative<std::string>(made));
      EXPECT_NE(std::get<std::string>(made).find(c.Problem), std::string::npos)
          << std::get<std::string>(made);
      continue;
    }
    // On an unexpected refusal, the message is printed with the failure.
    ASSERT_TRUE(std::holds_alternative<TBreakpoint>(made)) << std::get<std::string>(made);
    const TBreakpoint& b = std::get<TBreakpoint>(made);
    EXPECT_EQ(b.Kind, c.Kind);
    EXPECT_EQ(b.First, c.First);
    EXPECT_EQ(b.Last, c.Last);
    EXPECT_EQ(b.StopAtHit, 3u);
    if (c.Kind == EBreakKind::Memory || c.Kind == EBreakKind::Io) {
      EXPECT_EQ(b.Access, AccessWrite);
    }
  }

  // Banked code: the physical address after "@".
  TBreakpointInput banked{EBreakKind::Execute, "main@18123", AccessReadWrite, 0};
  const auto made = BreakpointFromInput(banked, &symbols);
  ASSERT_TRUE(std::holds_alternative<TBreakpoint>(made));
  EXPECT_EQ(std::get<TBreakpoint>(made).Physical, 0x18123u);
  EXPECT_EQ(BreakWhereText(std::get<TBreakpoint>(made), &symbols), "8123 @ 18123 main");
}

TEST(BreakpointTexts, ListColumns) {
  TSymbolTable symbols;
  symbols.Add("main", 0x8120);
  TBreakpoint exec;
  // main is at 0x8120, so 0x8123 shows as "main+3". Without a symbol table only the hex address is
  // shown.
  exec.First = exec.Last = 0x8123;
  // In this aggregate order, the eighth member is the stop-at-hit count and the last the hit
  // count. The settings test below shows this: 3 gives "after=3" and 99 reads back as 0.
  TBreakpoint memory{0, EBreakKind::Memory, 0xC000, 0xC0FF, {}, AccessRead, true, 0, 0};
  TBreakpoint io{0, EBreakKind::Io, 0x70, 0x70, {}, AccessReadWrite, true, 0, 0};
  TBreakpoint trap{0, EBreakKind::Trap, 0, 0, {}, AccessReadWrite, true, 0, 0};
  EXPECT_EQ(BreakWhereText(exec, &symbols), "8123 main+3");
  EXPECT_EQ(BreakWhereText(exec, nullptr), "8123");
  // Memory addresses use five hex digits and ports four. A one-port range shows only its start,
  // and a trap shows nothing.
  EXPECT_EQ(BreakWhereText(memory, &symbols), "0C000-0C0FF");
  EXPECT_EQ(BreakWhereText(io, &symbols), "0070");
  EXPECT_EQ(BreakWhereText(trap, &symbols), "");
  // Only memory and I/O breakpoints have an access text. An execute breakpoint gives an empty
  // string.
  EXPECT_EQ(BreakAccessText(memory), "Lesen");
  EXPECT_EQ(BreakAccessText(io), "Lesen/Schreiben");
  EXPECT_EQ(BreakAccessText(exec), "");
  EXPECT_EQ(BreakKindText(EBreakKind::Io), "E/A-Port");
}

TEST(BreakpointSetting, RoundTripAndUnreadableEntriesSkipped) {
  std::vector<TBreakpoint> list(6);
  list[0].First = list[0].Last = 0x8123;
  list[1].First = list[1].Last = 0x4000;
  list[1].Physical = 0x14000;
  list[1].Enabled = false;
  list[2] = {7, EBreakKind::Memory, 0xC000, 0xFFFFF, {}, AccessWrite, true, 3, 99};
  list[3] = {8, EBreakKind::Io, 0x70, 0x74, {}, AccessRead, true, 0, 5};
  list[4].Kind = EBreakKind::Interrupt;
  list[5].Kind = EBreakKind::Trap;
  list[5].Enabled = false;
  const std::string text = BreakpointsSettingText(list);
  // Entries are joined by ";" and fields by ":". "@" adds the physical address. After ",", "off"
  // marks a disabled entry and "after=N" the stop-at-hit count. The default breakpoint, as in
  // list[0], writes as "exec".
  EXPECT_EQ(text, "exec:8123;exec:4000@14000,off;mem:C000-FFFFF:w,after=3;io:0070-0074:r;int;trap,off");

  const TStoredBreakpoints back = BreakpointsFromSettingText(text);
  EXPECT_EQ(back.Skipped, 0u);
  ASSERT_EQ(back.Breakpoints.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    const TBreakpoint& a = list[i];
    const TBreakpoint& b = back.Breakpoints[i];
    EXPECT_EQ(b.Kind, a.Kind);
    EXPECT_EQ(b.Enabled, a.Enabled);
    EXPECT_EQ(b.StopAtHit, a.StopAtHit);
    EXPECT_EQ(b.Physical, a.Physical);
    // First is compared only where a kind has an address. Last and Access are compared only for
    // ranges.
    if (a.Kind == EBreakKind::Execute || a.Kind == EBreakKind::Memory || a.Kind == EBreakKind::Io) {
      EXPECT_EQ(b.First, a.First);
    }
    if (a.Kind == EBreakKind::Memory || a.Kind == EBreakKind::Io) {
      EXPECT_EQ(b.Last, a.Last);
      EXPECT_EQ(b.Access, a.Access);
    }
    // The text keeps no counts, so the 99 and 5 written into the list read back as 0.
    EXPECT_EQ(b.Hits, 0u);  // counts start afresh
  }

  // Hand-edited or damaged entries are skipped, the good ones kept.
  const TStoredBreakpoints damaged = BreakpointsFromSettingText(
      " exec:0100 ; exec:10000;exec:zz;mem:2000-1000:r;mem:0-FF:x;io:1-2;int:5;exec:1,sometimes;"
      "exec:1,after=;frob:1;;exec:200@123456;io:0-FFFF:rw,after=2");
  // Of the thirteen pieces between ";", two are kept: " exec:0100 " with its spaces, and the last
  // one. The empty piece from ";;" is neither kept nor counted, which leaves ten skipped.
  EXPECT_EQ(damaged.Skipped, 10u);
  ASSERT_EQ(damaged.Breakpoints.size(), 2u);
  EXPECT_EQ(damaged.Breakpoints[0].First, 0x0100u);
  EXPECT_EQ(damaged.Breakpoints[1].Last, 0xFFFFu);
  EXPECT_EQ(damaged.Breakpoints[1].StopAtHit, 2u);
  // An empty setting gives an empty list.
  EXPECT_TRUE(BreakpointsFromSettingText("").Breakpoints.empty());
}

TEST(HistoryLines, InstructionFromItsOwnBytesWithTheRegistersAfter) {
  THistoryEntry entry;
  // The instruction is taken from the entry's own Bytes: CD 00 02 is a call to 0200, which the
  // symbol table names "print".
  entry.Clocks = 123456;
  entry.Pc = 0x0102;
  entry.PhysicalPc = 0x10102;
  entry.Length = 3;
  entry.Bytes[0] = 0xCD;
  entry.Bytes[1] = 0x00;
  entry.Bytes[2] = 0x02;
  entry.After.AF = 0x1234;
  entry.After.SP = 0xFFFE;
  TSymbolTable symbols;
  symbols.Add("print", 0x0200);
  const std::string line = HistoryLineText(entry, &symbols);
  for (const char* part : {"123456", "0102", "10102", "CD 00 02", "call print", "AF=1234", "SP=FFFE"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  // The columns line up under the heading.
  EXPECT_EQ(line.find("0102"), HistoryHeading().find("Adr."));
  EXPECT_EQ(line.find("call"), HistoryHeading().find("Befehl"));
  EXPECT_EQ(line.find("AF="), HistoryHeading().find("Register"));
}

// Known English reader messages are turned into German with a "Zeile N: " prefix. An unknown
// message passes through unchanged after the prefix.
TEST(SymbolProblems, SaidInGermanWithTheirLines) {
  const std::vector<TSymbolFileProblem> problems = {
      {"a.sym", 3, "unreadable address \"12G4\""},
      {"a.sym", 7, "expected \"NAME ADDRESS\""},
      {"a.sym", 9, "something new"},
  };
  EXPECT_EQ(SymbolProblemText(problems[0]), "Zeile 3: Adresse nicht lesbar: \"12G4\"");
  EXPECT_EQ(SymbolProblemText(problems[1]), "Zeile 7: erwartet: \"NAME ADDRESS\"");
  EXPECT_EQ(SymbolProblemText(problems[2]), "Zeile 9: something new");
  // The reader's bounds and refused names, each as the reader words it.
  const std::pair<const char*, const char*> bounds[] = {
      {"the name \"BEEF\" reads as a hexadecimal number and cannot be used by that name",
       "Zeile 1: der Name \"BEEF\" ist als Hexadezimalzahl zu lesen und unter diesem Namen nicht verwendbar"},
      {"line longer than 4096 characters", "Zeile 1: Zeile länger als 4096 Zeichen"},
      {"more than 65536 names; the rest of the file is skipped",
       "Zeile 1: mehr als 65536 Namen; der Rest der Datei wird übersprungen"},
      {"too many lines that cannot be read; the rest of the file is skipped",
       "Zeile 1: zu viele nicht lesbare Zeilen; der Rest der Datei wird übersprungen"},
  };
  for (const auto& [english, german] : bounds)
    EXPECT_EQ(SymbolProblemText({"a.sym", 1, english}), german);
  // With a limit of 2, the header counts all 3 lines, but only the first two problems are listed.
  // The rest are summed up as "… und 1 weitere.".
  const std::string message = SymbolProblemsMessage("a.sym", problems, 2);
  EXPECT_NE(message.find("„a.sym“: 3 Zeilen"), std::string::npos) << message;
  EXPECT_NE(message.find("Zeile 7"), std::string::npos);
  EXPECT_EQ(message.find("Zeile 9"), std::string::npos);
  EXPECT_NE(message.find("… und 1 weitere."), std::string::npos);
}

}  // namespace
