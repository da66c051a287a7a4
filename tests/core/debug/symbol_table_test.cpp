#include "debug/symbol_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "scratch_folder.h"
#include "toolchain.h"

namespace {

// GNU ld's map of a linked program names what nm finds in the program itself.
TEST(SymbolTable, GnuLdMapAgreesWithNm) {
  const std::string as = ToolPath(KESTREL_Z80_AS), ld = ToolPath(KESTREL_Z80_LD);
  const std::string nm = ld.empty() ? "" : ToolPath((ld.substr(0, ld.rfind("-ld")) + "-nm").c_str());
  if (as.empty() || ld.empty() || nm.empty()) GTEST_SKIP() << "GNU binutils for the Z80 not installed";
  TScratchFolder folder;
  const std::string object = folder.File("symbols.o"), linked = folder.File("symbols.out"),
                    map = folder.File("symbols.map");
  TToolRun run = RunTool(Quote(as) + " -march=z180 -o " + Quote(object) + " " +
                         Quote(std::string(KESTREL_DEBUG_FIXTURES) + "/symbols.s"));
  ASSERT_EQ(run.Status, 0) << run.Output;
  run =
      RunTool(Quote(ld) + " -Ttext=0x8000 -Map " + Quote(map) + " -o " + Quote(linked) + " " + Quote(object));
  ASSERT_EQ(run.Status, 0) << run.Output;
  run = RunTool(Quote(nm) + " " + Quote(linked));
  ASSERT_EQ(run.Status, 0) << run.Output;

  TSymbolTable table;
  EXPECT_TRUE(ReadSymbolFile(map, table).empty());
  EXPECT_EQ(table.Find("start"), 0x8000u);
  EXPECT_EQ(*table.NameAt(0x8000), "start");  // not the section marker __Ltext
  unsigned checked = 0;
  std::istringstream lines(run.Output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string value, type, name;
    fields >> value >> type >> name;
    if (type != "T" && type != "D") continue;  // the map lists global names
    EXPECT_EQ(table.Find(name), std::stoul(value, nullptr, 16)) << name;
    ++checked;
  }
  EXPECT_GE(checked, 4u);
}

// sdcc's .map and .noi of one program give the same names; the area lengths
// (l__...) are not addresses and are left out.
TEST(SymbolTable, SdccMapAndNoiAgree) {
  const std::string sdcc = ToolPath(KESTREL_SDCC);
  if (sdcc.empty()) GTEST_SKIP() << "sdcc not installed";
  TScratchFolder folder;
  const TToolRun run = RunTool(Quote(sdcc) + " -mz180 --code-loc 0x200 --data-loc 0x8000 --no-std-crt0 -o " +
                               Quote(folder.Path().string() + "/") + " " +
                               Quote(std::string(KESTREL_DEBUG_FIXTURES) + "/symbols.c"));
  ASSERT_EQ(run.Status, 0) << run.Output;

  TSymbolTable fromMap, fromNoi;
  EXPECT_TRUE(ReadSymbolFile(folder.File("symbols.map"), fromMap).empty());
  EXPECT_TRUE(ReadSymbolFile(folder.File("symbols.noi"), fromNoi).empty());
  EXPECT_EQ(fromMap.Find("_tick"), 0x200u);
  EXPECT_EQ(fromMap.Find("_counter"), 0x8000u);
  EXPECT_TRUE(fromMap.Find("_main").has_value());
  EXPECT_FALSE(fromMap.Find("l__CODE").has_value());
  auto mapEntries = fromMap.Entries(), noiEntries = fromNoi.Entries();
  std::sort(mapEntries.begin(), mapEntries.end());
  std::sort(noiEntries.begin(), noiEntries.end());
  EXPECT_EQ(mapEntries, noiEntries);
}

TEST(SymbolTable, MalformedLinesAreReportedWithFileAndLineAndSkipped) {
  std::istringstream in(
      "; a plain list\n"
      "START 0100\n"
      "\n"
      "PRINT\n"
      "BUFFER 0x8000\n"
      "LIMIT 12G4\n"
      "9LIVES 0200\n"
      "TOP FFFFh extra\n"
      "# comment\n"
      "DONE $0123\n");
  TSymbolTable table;
  const std::vector<TSymbolFileProblem> problems = ReadSymbols(in, "names.txt", table);
  ASSERT_EQ(problems.size(), 4u);
  const unsigned lines[] = {4, 6, 7, 8};
  for (size_t i = 0; i < problems.size(); ++i) {
    EXPECT_EQ(problems[i].File, "names.txt");
    EXPECT_EQ(problems[i].Line, lines[i]) << problems[i].Message;
  }
  EXPECT_EQ(table.Size(), 3u);
  EXPECT_EQ(table.Find("START"), 0x0100u);
  EXPECT_EQ(table.Find("BUFFER"), 0x8000u);
  EXPECT_EQ(table.Find("DONE"), 0x0123u);

  std::istringstream noi("DEF _main 0x20F\nDEF _broken\nDEF _x 0xZZ\nLOAD x.ihx\n");
  const auto noiProblems = ReadSymbols(noi, "x.noi", table);
  ASSERT_EQ(noiProblems.size(), 2u);
  EXPECT_EQ(noiProblems[0].Line, 2u);
  EXPECT_EQ(noiProblems[1].Line, 3u);
  EXPECT_EQ(table.Find("_main"), 0x020Fu);

  TScratchFolder folder;
  EXPECT_THROW(ReadSymbolFile(folder.Path().string(), table), std::system_error);
  EXPECT_THROW(ReadSymbolFile(folder.File("missing.map"), table), std::system_error);
}

// The format comes from the file's name or its first line, never from a
// line further on: a list may name anything, DEF and LOAD among them.
TEST(SymbolTable, FormatIsDecidedByTheNameOrTheFirstLine) {
  const struct {
    const char* File;
    std::string Text;
    const char* Name;  // found at 0x0010
    size_t Problems;
  } cases[] = {
      {"list.txt", "\nLOAD 0010\nDEF _x 0x30\n", "LOAD", 1},
      {"list.txt", "START 0100\nMemory Configuration\nLOAD 0010\n", "LOAD", 1},
      {"prog.noi", "DEF _main 0x10\nLOAD prog.ihx\n", "_main", 0},
      {"prog.NOI", "DEF _main 0x10\n", "_main", 0},
      {"prog.sym", "\n  DEF _main 0x10\nDEF _x\n", "_main", 1},
      {"prog.map", "\fASxxxx Linker V03.00 + NoICE + sdld,  page 1.\n     00000010  _main   prog\n", "_main",
       0},
      {"a.map", "\nMemory Configuration\n\n                0x0000000000000010                start\n",
       "start", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::istringstream in(c.Text);
    TSymbolTable table;
    EXPECT_EQ(ReadSymbols(in, c.File, table).size(), c.Problems);
    EXPECT_EQ(table.Find(c.Name), 0x10u);
  }
}

// A name that reads as a number could never be typed as that name: it is
// refused, and the number is always the number.
TEST(SymbolTable, NoNameShadowsANumber) {
  std::istringstream in("BEEF 1000\nah 1100\n$8000 1200\nbeep 1300\n");
  TSymbolTable table;
  const std::vector<TSymbolFileProblem> problems = ReadSymbols(in, "names.txt", table);
  ASSERT_EQ(problems.size(), 3u);
  for (size_t i = 0; i < problems.size(); ++i) {
    EXPECT_EQ(problems[i].Line, i + 1);
    EXPECT_NE(problems[i].Message.find("cannot be used by that name"), std::string::npos)
        << problems[i].Message;
  }
  EXPECT_EQ(table.Size(), 1u);
  table.Add("BEEF", 0x1000);  // even one put there by hand
  EXPECT_EQ(ParseAddress("BEEF", &table), 0xBEEFu);
  EXPECT_EQ(ParseAddress("beep", &table), 0x1300u);
}

// What a file may make the reader keep is bounded: a line longer than any
// name is reported, not kept; past a bound of names or of bad lines the
// rest of the file is skipped; a file no symbol table could need is
// refused unread.
TEST(SymbolTable, WhatIsKeptIsBounded) {
  std::string text = "  " + std::string(3 * kMaxSymbolLineLength, 'x') + " 0010\n" +
                     std::string(100000, '\n') + "first 0020\n";
  std::istringstream longLine(text);
  TSymbolTable table;
  auto problems = ReadSymbols(longLine, "long.txt", table);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Line, 1u);
  EXPECT_EQ(table.Find("first"), 0x20u);

  std::string bad;
  for (size_t i = 0; i < kMaxSymbolFileProblems + 10; ++i) bad += "?\n";
  std::istringstream badLines(bad);
  problems = ReadSymbols(badLines, "bad.txt", table);
  ASSERT_EQ(problems.size(), kMaxSymbolFileProblems);
  EXPECT_NE(problems.back().Message.find("the rest of the file is skipped"), std::string::npos);

  std::string names;
  // Appended piece by piece: GCC 12 warns wrongly about "literal" + string.
  for (size_t i = 0; i <= kMaxSymbols; ++i)
    names.append("n").append(std::to_string(i)).append(" ").append(std::to_string(i % 0x8000)).append("\n");
  std::istringstream manyNames(names);
  table.Clear();
  problems = ReadSymbols(manyNames, "many.txt", table);
  EXPECT_EQ(table.Size(), kMaxSymbols);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Line, kMaxSymbols + 1);

  TScratchFolder folder;
  const std::string path = folder.Write("huge.map", "start 0100\n");
  ASSERT_EQ(truncate(path.c_str(), off_t(kMaxSymbolFileSize) + 1), 0);
  try {
    ReadSymbolFile(path, table);
    ADD_FAILURE() << "read";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_too_large);
  }
}

TEST(SymbolTable, LookupBothWays) {
  TSymbolTable table;
  table.Add("__Labs", 0x0000);  // the linker's own names are never labels
  table.Add("s__CODE", 0x0200);
  table.Add("__Hcode", 0x0230);
  table.Add("main", 0x0200);
  table.Add("loop", 0x0210);
  table.Add("loop", 0x0220);  // moved: the old address forgets it
  EXPECT_EQ(*table.NameAt(0x0200), "main");
  EXPECT_EQ(table.NameAt(0x0210), nullptr);
  EXPECT_EQ(table.Find("loop"), 0x0220u);
  const auto nearest = table.Nearest(0x0215);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(*nearest->Name, "main");
  EXPECT_EQ(nearest->Offset, 0x15u);
  EXPECT_FALSE(table.Nearest(0x01FF));
  EXPECT_FALSE(table.Nearest(0x0300, 0x10));
  EXPECT_EQ(*table.Nearest(0x0231)->Name, "loop");
  EXPECT_EQ(table.NameAt(0x0000), nullptr);
  EXPECT_EQ(table.Find("__Hcode"), 0x0230u);

  const struct {
    const char* Text;
    std::optional<uint32_t> Value;
  } typed[] = {{"main", 0x0200},  {" loop ", 0x0220}, {"0x8000", 0x8000}, {"0x0000000000008000", 0x8000},
               {"8000h", 0x8000}, {"$FF", 0xFF},      {"beef", 0xBEEF},   {"nowhere", {}},
               {"0x", {}},        {"123456789", {}}};
  for (const auto& t : typed) EXPECT_EQ(ParseAddress(t.Text, &table), t.Value) << t.Text;
}

}  // namespace
