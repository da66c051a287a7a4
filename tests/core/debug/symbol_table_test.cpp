#include "debug/symbol_table.h"

#include <gtest/gtest.h>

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

TEST(SymbolTable, LookupBothWays) {
  TSymbolTable table;
  table.Add("s__CODE", 0x0200);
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

  const struct {
    const char* Text;
    std::optional<uint32_t> Value;
  } typed[] = {{"main", 0x0200},  {" loop ", 0x0220}, {"0x8000", 0x8000}, {"0x0000000000008000", 0x8000},
               {"8000h", 0x8000}, {"$FF", 0xFF},      {"beef", 0xBEEF},   {"nowhere", {}},
               {"0x", {}},        {"123456789", {}}};
  for (const auto& t : typed) EXPECT_EQ(ParseAddress(t.Text, &table), t.Value) << t.Text;
}

}  // namespace
