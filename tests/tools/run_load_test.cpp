// kestrel-run's loading and inspection options: the command line of the
// debugging options, --hex, --symbols and --dump.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_options.h"
#include "kestrel_process.h"
#include "run_options.h"
#include "scratch_folder.h"

namespace {

// The debugging program's build products: "bin", "hex" and "map".
std::string Target(const char* extension) {
  return std::string(KESTREL_DEBUG_TARGET_DIR) + "/debug_target." + extension;
}
std::string Program(const char* name) { return std::string(KESTREL_ASM_DIR) + "/" + name + ".bin"; }

// The buffer of the debugging program once it has halted: B from 8 down.
const std::string kBufferRow = "0026 08 07 06 05 04 03 02 01  00 00 00 00 00 00 00 00  |................|\n";

TEST(RunOptions, DebuggingOptionsAreReadInOrder) {
  // Repeatable options collect their values in order. The value can follow as the next argument or
  // after "=".
  const TParseResult r = ParseRunOptions({"--hex",
                                          "a.hex",
                                          "--hex=b.hex",
                                          "--symbols",
                                          "a.map",
                                          "--break",
                                          "main",
                                          "--break",
                                          "8000@18000",
                                          "--watch",
                                          "w:8000+10",
                                          "--dump",
                                          "8000-80FF:out.txt",
                                          "--trace",
                                          "t.txt",
                                          "--trace-limit",
                                          "10",
                                          "--history",
                                          "50",
                                          "--ram",
                                          "a.bin",
                                          "--ram",
                                          "b.bin"});
  ASSERT_EQ(r.Error, "");
  const TRunOptions& o = r.Options;
  EXPECT_EQ(o.HexFiles, (std::vector<std::string>{"a.hex", "b.hex"}));
  EXPECT_EQ(o.SymbolFiles, std::vector<std::string>{"a.map"});
  EXPECT_EQ(o.Breaks, (std::vector<std::string>{"main", "8000@18000"}));
  EXPECT_EQ(o.Watches, std::vector<std::string>{"w:8000+10"});
  EXPECT_EQ(o.Dumps, std::vector<std::string>{"8000-80FF:out.txt"});
  EXPECT_EQ(o.TraceFile, "t.txt");
  EXPECT_EQ(o.TraceLimit, 10u);
  EXPECT_EQ(o.HistoryDepth, 50u);
  EXPECT_EQ(o.RamFile, "b.bin");  // a repeated single option: the last counts

  struct TBad {
    std::vector<std::string> Args;
    const char* Message;
  };
  // Each option takes one value, so a second file after --hex is an unknown option. A line count
  // of 0 or 1000001 is refused, and --trace-limit without --trace is an error. A flag such as
  // --deterministic takes no value, so a following "5" is read as an option of its own.
  const TBad bad[] = {
      {{"--hex"}, "option --hex needs a value"},
      {{"--hex", "a.hex", "b.hex"}, "unknown option \"b.hex\""},
      {{"--hex="}, "--hex needs a file name"},
      {{"--trace", "t", "--trace-limit", "0"}, "bad line count \"0\""},
      {{"--trace", "t", "--trace-limit", "1000001"}, "bad line count"},
      {{"--trace-limit", "5"}, "--trace-limit needs --trace"},
      {{"--history", "many"}, "bad instruction count \"many\""},
      {{"--stats=yes"}, "option --stats takes no value"},
      {{"--deterministic", "5"}, "unknown option \"5\""},
  };
  for (const TBad& b : bad) {
    const TParseResult p = ParseRunOptions(b.Args);
    EXPECT_NE(p.Error.find(b.Message), std::string::npos) << b.Args[0] << ": " << p.Error;
  }
}

TEST(RunOptions, RangesBreakpointsAndWatchpointsTakeNamesAndNumbers) {
  TSymbolTable symbols;
  symbols.Add("buffer", 0x26);
  symbols.Add("io-port", 0x180);  // names may hold the range's signs
  struct TCase {
    const char* Text;
    uint32_t First, Last;  // Last < First: an error containing Message
    const char* Message = "";
  };
  // Given only a start, a range covers 16 bytes: buffer gives 0026-0035, and FFF8 is cut at FFFF.
  // An explicit count must fit: FFF0+20 would end at 0xFFF0 + 0x20 - 1 = 1000F, so it is refused.
  // The count after + is hexadecimal, so 8000+100 ends at 80FF.
  const TCase ranges[] = {
      {"8000-80FF", 0x8000, 0x80FF},
      {"8000+100", 0x8000, 0x80FF},
      {"buffer", 0x26, 0x35},
      {"buffer+4", 0x26, 0x29},
      {"0x10-buffer", 0x10, 0x26},
      {"io-port+2", 0x180, 0x181},
      {"FFF8", 0xFFF8, 0xFFFF},
      {"8000-7FFF", 1, 0, "ends before it starts"},
      {"FFF0+20", 1, 0, "goes beyond FFFF"},
      {"8000+0", 1, 0, "is empty"},
      {"nowhere", 1, 0, "bad range"},
      {"8000-", 1, 0, "bad range"},
  };
  for (const TCase& c : ranges) {
    TAddressRange range;
    std::string error;
    // A space of 0x10000 addresses with a default length of 16, as the buffer and FFF8 cases show.
    const bool ok = ParseRange(c.Text, symbols, 0x10000, 16, range, error);
    // A case expects success exactly when Last >= First, which is why the error cases use 1, 0.
    EXPECT_EQ(ok, c.Last >= c.First) << c.Text << ": " << error;
    if (ok) {
      EXPECT_EQ(range.First, c.First) << c.Text;
      EXPECT_EQ(range.Last, c.Last) << c.Text;
    } else {
      EXPECT_NE(error.find(c.Message), std::string::npos) << c.Text << ": " << error;
    }
  }

  TBreakpoint b;
  std::string error;
  // A name or number without @ gives an execute breakpoint at that logical address, with no
  // physical binding.
  ASSERT_TRUE(ParseBreak("buffer", symbols, b, error));
  EXPECT_EQ(b.Kind, EBreakKind::Execute);
  EXPECT_EQ(b.First, 0x26u);
  EXPECT_FALSE(b.Physical);
  ASSERT_TRUE(ParseBreak("8000@18000", symbols, b, error));
  EXPECT_EQ(b.Physical, 0x18000u);
  // 10000 lies beyond the 16-bit logical space, 100000 beyond the physical space that ends at
  // FFFFF, and an empty text after @ is refused.
  for (const char* text : {"10000", "nowhere", "8000@100000", "8000@"})
    EXPECT_FALSE(ParseBreak(text, symbols, b, error)) << text;

  struct TWatch {
    const char* Text;
    EBreakKind Kind;
    uint8_t Access;
    uint32_t First, Last;
  };
  // A watch with no access prefix watches reads and writes. A single address watches one byte,
  // where a range given only its start gets 16. Memory watches take physical addresses up to
  // FFFFF.
  const TWatch watches[] = {
      {"w:buffer+2", EBreakKind::Memory, AccessWrite, 0x26, 0x27},
      {"8000", EBreakKind::Memory, AccessReadWrite, 0x8000, 0x8000},
      {"rw:F0000-FFFFF", EBreakKind::Memory, AccessReadWrite, 0xF0000, 0xFFFFF},
      {"io:r:80", EBreakKind::Io, AccessRead, 0x80, 0x80},
      {"io:io-port", EBreakKind::Io, AccessReadWrite, 0x180, 0x180},
  };
  for (const TWatch& w : watches) {
    ASSERT_TRUE(ParseWatch(w.Text, symbols, b, error)) << w.Text << ": " << error;
    EXPECT_EQ(b.Kind, w.Kind) << w.Text;
    EXPECT_EQ(b.Access, w.Access) << w.Text;
    EXPECT_EQ(b.First, w.First) << w.Text;
    EXPECT_EQ(b.Last, w.Last) << w.Text;
  }
  // 100000 lies beyond memory, 10000 beyond the port space, x is no access kind, and w: has no
  // address.
  for (const char* text : {"100000", "io:10000", "x:8000", "w:"})
    EXPECT_FALSE(ParseWatch(text, symbols, b, error)) << text;

  TDumpRequest dump;
  // buffer+2 covers 0026-0027, and everything after the colon is the file name; an empty name is
  // refused.
  ASSERT_TRUE(ParseDump("buffer+2:out/dump.txt", symbols, dump, error));
  EXPECT_EQ(dump.Range.Last, 0x27u);
  EXPECT_EQ(dump.File, "out/dump.txt");
  EXPECT_FALSE(ParseDump("8000:", symbols, dump, error));
}

// A number is always the number, whatever the symbol files name; a name
// past the address space is called by its name; a text no name could be
// is refused before its splits are tried.
TEST(RunOptions, NumbersWinOverNamesAndNamesAreReportedAsNames) {
  TSymbolTable symbols;
  symbols.Add("BEEF", 0x0100);
  symbols.Add("far", 0x12345);
  TBreakpoint b;
  std::string error;
  // Plain, lower-case, trailing-h, $ and 0x spellings all read as the number BEEF, never as the
  // symbol's 0100.
  for (const char* text : {"BEEF", "beef", "0BEEFh", "$BEEF", "0xBEEF"}) {
    ASSERT_TRUE(ParseBreak(text, symbols, b, error)) << text << ": " << error;
    EXPECT_EQ(b.First, 0xBEEFu) << text;
  }
  // Breakpoints and dumps use 16-bit logical addresses, so far at 12345 is refused and named in
  // the message.
  EXPECT_FALSE(ParseBreak("far", symbols, b, error));
  EXPECT_NE(error.find("the name \"far\" stands for 12345, beyond FFFF"), std::string::npos) << error;
  TDumpRequest dump;
  EXPECT_FALSE(ParseDump("far+2", symbols, dump, error));
  EXPECT_NE(error.find("the name \"far\" stands for 12345"), std::string::npos) << error;
  ASSERT_TRUE(ParseWatch("far+2", symbols, b, error)) << error;  // physical: within reach
  EXPECT_EQ(b.Last, 0x12346u);

  // 131072 plus signs give no valid range; the message states the text's length instead of echoing
  // it, and only its start is printed on failure.
  const std::string huge(131072, '+');
  EXPECT_FALSE(ParseWatch(huge, symbols, b, error));
  EXPECT_NE(error.find("range of 131072 characters"), std::string::npos) << error.substr(0, 200);
  EXPECT_FALSE(ParseDump("8000-" + huge, symbols, dump, error));
  EXPECT_FALSE(ParseBreak(huge, symbols, b, error));
}

// A symbol file that names a number says so and the number stays a number.
TEST(KestrelRunSymbols, ANameThatReadsAsANumberIsReported) {
  TScratchFolder folder;
  // Each line holds a name and a hexadecimal address. DEF also reads as the number 0DEF, so DEF+1
  // dumps one byte at 0DEF, while buf+1 dumps one byte at 0026.
  folder.Write("names.txt", "DEF 0026\nbuf 0026\n");
  const TRun r = RunKestrel({"--ram", Target("bin"), "--symbols", folder.File("names.txt"), "--until-halt",
                             "--timeout", "20", "--dump", "buf+1", "--dump", "DEF+1"},
                            folder.Path());
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_NE(r.Err.find("names.txt:1: the name \"DEF\" reads as a hexadecimal number"), std::string::npos)
      << r.Err;
  // buf+1 shows the single byte 08 left by round 0.
  EXPECT_EQ(r.Out.substr(0, 8), "0026 08 ");
  EXPECT_NE(r.Out.find("\n0DEF "), std::string::npos) << r.Out;
}

// The GNU tools' Intel HEX runs as their raw binary does.
TEST(KestrelRunHex, LoadsWhatTheToolchainsWrite) {
  TScratchFolder folder;
  for (const char* option : {"--ram", "--hex"}) {
    SCOPED_TRACE(option);
    // The same program is loaded once as raw binary and once as Intel HEX, and both must leave the
    // same buffer.
    const TRun r = RunKestrel({option, Target(std::string(option) == "--ram" ? "bin" : "hex"), "--symbols",
                               Target("map"), "--until-halt", "--timeout", "20", "--dump", "buffer"},
                              folder.Path());
    EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
    EXPECT_EQ(r.Out, kBufferRow);
  }
  // With --rom the ROM boots, the file's bytes beside it in the RAM; the
  // dump follows the program's output on a line of its own.
  folder.Write("data.hex", ":02800000ABCD06\n:00000001FF\n");
  const TRun rom = RunKestrel({"--rom", Program("hello"), "--hex", folder.File("data.hex"), "--until-halt",
                               "--timeout", "20", "--dump", "8000+2"},
                              folder.Path());
  EXPECT_EQ(rom.ExitCode, ExitStopped) << rom.Err;
  // Row padding: "8000 AB CD" is 10 characters, and 45 spaces bring the text column to 55, the
  // same column a full row reaches.
  EXPECT_EQ(rom.Out, "Hello from the Z180!\r\n8000 AB CD" + std::string(45, ' ') + "|..|\n");
}

TEST(KestrelRunHex, BadFilesStopTheRunWithTheirLine) {
  struct TCase {
    const char* What;
    std::string Hex;
    std::vector<std::string> Extra;
    const char* Message;
  };
  const TCase cases[] = {
      {"checksum", ":02800000ABCD06\n:02800200ABCD00\n:00000001FF\n", {}, "line 2: checksum mismatch"},
      {"no end", ":02800000ABCD06\n", {}, "no end-of-file record"},
      {"beyond the RAM",
       ":020000040001F9\n:02000000ABCD86\n:00000001FF\n",
       {"--ram-size", "64KB"},
       "line 2 (address 0x10000): data beyond the memory"},
      {"not a file", "", {}, "Cannot open file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TScratchFolder folder;
    // An empty Hex stands for a file that was never written.
    const std::string hex = c.Hex.empty() ? folder.File("missing.hex") : folder.Write("bad.hex", c.Hex);
    // A good file first: nothing is loaded or run when any one is bad.
    std::vector<std::string> args{"--hex", Target("hex"), "--hex", hex, "--until-halt", "--timeout", "20"};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const TRun r = RunKestrel(args, folder.Path());
    // Every bad file is a usage error with no program output.
    EXPECT_EQ(r.ExitCode, ExitUsage);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

TEST(KestrelRunSymbols, BadLinesAreSkippedAndNamedABadFileStopsTheRun) {
  TScratchFolder folder;
  folder.Write("names.txt", "flag 0025\nthis is no symbol\nbuf 0026\n");
  const TRun r = RunKestrel({"--ram", Target("bin"), "--symbols", folder.File("names.txt"), "--until-halt",
                             "--timeout", "20", "--dump", "buf+8"},
                            folder.Path());
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_NE(r.Err.find("names.txt:2: "), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, "0026 08 07 06 05 04 03 02 01" + std::string(27, ' ') + "|........|\n");

  const TRun missing =
      RunKestrel({"--ram", Target("bin"), "--symbols", folder.File("none.map")}, folder.Path());
  EXPECT_EQ(missing.ExitCode, ExitUsage);
  EXPECT_NE(missing.Err.find("none.map"), std::string::npos) << missing.Err;
  // A name no file gave is a bad range.
  const TRun unknown = RunKestrel({"--ram", Target("bin"), "--dump", "buffer"}, folder.Path());
  EXPECT_EQ(unknown.ExitCode, ExitUsage);
  EXPECT_NE(unknown.Err.find("bad range \"buffer\""), std::string::npos) << unknown.Err;
  EXPECT_EQ(unknown.Out, "");
}

TEST(KestrelRunDump, GoesToItsFileAfterTheRunNeverOverAnInput) {
  TScratchFolder folder;
  // Both dumps go to the same file after the run, in command-line order, and nothing reaches
  // standard output.
  const TRun r = RunKestrel(
      {"--ram", Target("bin"), "--symbols", Target("map"), "--until-halt", "--timeout", "20", "--dump",
       "buffer:" + folder.File("dump.txt"), "--dump", "start+3:" + folder.File("dump.txt")},
      folder.Path());
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "");
  // start+3 covers the three bytes of ld sp,0xff00: 31 00 FF.
  EXPECT_EQ(folder.Read("dump.txt"), kBufferRow + "0000 31 00 FF" + std::string(42, ' ') + "|1..|\n");

  // The RAM image holds known text, so the check after the refusal shows the dump did not
  // overwrite it.
  const std::string ram = folder.Write("prog.bin", folder.Read("dump.txt"));
  const TRun refused = RunKestrel({"--ram", ram, "--dump", "0+10:" + ram}, folder.Path());
  EXPECT_EQ(refused.ExitCode, ExitUsage);
  EXPECT_NE(refused.Err.find("the dump file \"" + ram + "\" is the RAM image"), std::string::npos)
      << refused.Err;
  EXPECT_EQ(folder.Read("prog.bin"), folder.Read("dump.txt"));

  // /dev/full refuses the dump's write, and the run ends with an output error that names the file.
  const TRun full =
      RunKestrel({"--ram", Target("bin"), "--until-halt", "--dump", "0:/dev/full"}, folder.Path());
  EXPECT_EQ(full.ExitCode, ExitOutputError);
  EXPECT_NE(full.Err.find("the dump file \"/dev/full\" cannot be written"), std::string::npos) << full.Err;
}

}  // namespace
