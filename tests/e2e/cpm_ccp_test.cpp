// CP/M end-to-end: the command processor's commands and loads, SUBMIT, the
// TRAP report and the keys typed while the monitor boots, on programs whose
// bytes the tests write onto the disk.

#include <algorithm>
#include <set>
#include <string>

#include "cpm_session.h"

namespace {

// Occurrences of `what` in `text`.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The byte FILL.COM leaves at `address` (0200-DFFF).
char Pattern(unsigned address) { return char((address & 0xFF) ^ (address >> 8)); }

TEST_F(Cpm, SaveWritesEveryPageUpTo255) {
  // ld hl,0200 / 1: ld a,l / xor h / ld (hl),a / inc hl / ld a,h / cp E0 / jr c,1b / ret
  CopyIn("a.img", "FILL.COM", std::string("\x21\x00\x02\x7d\xac\x77\x23\x7c\xfe\xe0\x38\xf7\xc9", 13));
  const std::string out =
      Session("FILL\rSAVE 128 P128.COM\rSAVE 200 P200.COM\rSAVE 255 P255.COM\rSAVE 256 BAD.COM\r");
  EXPECT_NE(out.find("A>SAVE 256 BAD.COM\r\nSAVE?"), std::string::npos) << out;
  for (const unsigned pages : {128u, 200u, 255u}) {
    SCOPED_TRACE(pages);
    const std::string saved = CopyOut("a.img", "P" + std::to_string(pages) + ".COM");
    ASSERT_EQ(saved.size(), pages * 256);
    const unsigned filled = std::min(pages * 256, 0xE000u - 0x100);
    bool same = true;
    for (unsigned address = 0x200; address < 0x100 + filled; ++address)
      same = same && saved[address - 0x100] == Pattern(address);
    EXPECT_TRUE(same) << "the saved pages differ from memory";
  }
  EXPECT_EQ(Files("a.img").count("0:bad.com"), 0u);
  ExpectClean("a.img");
}

TEST_F(Cpm, DriveLettersPastPAreRefusedAndChangeNothing) {
  struct TCase {
    const char* Typed;
    const char* Answer;
  };
  const TCase cases[] = {
      {"Q:", "Q:?"},
      {"q:", "Q:?"},
      {"[:", "[:?"},
      {"\\:", "\\:?"},
      {"]:", "]:?"},
      {"^:", "^:?"},
      {"_:", "_:?"},
      {"@:", "@:?"},
      {"DIR Q:", "Q:?"},
      {"DIR Z:*.COM", "Z:*.COM?"},
      {"REN A:NEW=Q:OLD", "Q:OLD?"},
      {"ARGS B:X Z:Y", "Z:Y?"},
      {"SAVE 1 R:X.COM", "R:X.COM?"},
  };
  std::string keys;
  for (const TCase& c : cases) keys += std::string(c.Typed) + "\r";
  std::set<std::string> expected = Files("a.img");
  expected.insert("0:here.com");
  const std::string out = Session(keys + "SAVE 1 HERE.COM\rDIR HERE.COM\r");
  for (const TCase& c : cases)
    EXPECT_NE(out.find("A>" + std::string(c.Typed) + "\r\n" + c.Answer + "\r\nA>"), std::string::npos)
        << c.Typed << "\n---\n"
        << out;
  EXPECT_EQ(out.find("tail="), std::string::npos) << out;
  EXPECT_NE(out.find("A>DIR HERE.COM\r\nA: HERE     COM\r\n"), std::string::npos) << out;
  EXPECT_EQ(Files("a.img"), expected);
  EXPECT_EQ(Files("b.img"), std::set<std::string>{});
}

TEST_F(Cpm, PromptTakesTheUserAreaFromPageZero) {
  // ld c,32 / ld e,31 / call 5 / ret: the BDOS left in user 31.
  CopyIn("a.img", "U31.COM", std::string("\x0e\x20\x1e\x1f\xcd\x05\x00\xc9", 8));
  // The same with user 7, then ld a,30 / ld (0004),a: page zero says user 3.
  CopyIn("a.img", "U3.COM", std::string("\x0e\x20\x1e\x07\xcd\x05\x00\x3e\x30\x32\x04\x00\xc9", 13));
  std::set<std::string> expected = Files("a.img");
  expected.insert({"0:zero.com", "3:three.com"});
  const std::string out = Session("U31\rDIR U31.COM\rSAVE 1 ZERO.COM\rU3\rSAVE 1 THREE.COM\rDIR\rUSER 0\r");
  EXPECT_NE(out.find("A>DIR U31.COM\r\nA: U31      COM\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("A>DIR\r\nA: THREE    COM\r\nA>USER 0"), std::string::npos) << out;
  EXPECT_EQ(Files("a.img"), expected);
  ExpectClean("a.img");
}

// A program of `records` records whose code prints the text of its last
// record, which lies at 0100 + 128 * (records - 1).
std::string LastRecordProgram(unsigned records) {
  const unsigned last = 0x100 + 128 * (records - 1);
  std::string program(128 * records, '\0');
  // ld de,last / ld c,9 / call 5 / ret
  const std::string code{'\x11', char(last & 0xFF), char(last >> 8), '\x0e', '\x09', '\xcd', '\x05', '\x00',
                         '\xc9'};
  program.replace(0, code.size(), code);
  const std::string text = "last record at " + std::to_string(records) + "$";
  program.replace(128 * (records - 1), text.size(), text);
  return program;
}

TEST_F(Cpm, ProgramFillingTheTpaLoadsAndOneRecordMoreIsRefused) {
  CopyIn("a.img", "FULL.COM", LastRecordProgram(446));  // 0100-DFFF
  CopyIn("a.img", "OVER.COM", LastRecordProgram(447));
  const std::string out = Session("FULL\rOVER\rHELLO\rFULL A B\r");
  for (const char* expected : {
           "A>FULL\r\nlast record at 446\r\nA>OVER\r\nBAD LOAD\r\nA>HELLO\r\nHello from Kestrel CP/M!",
           "A>FULL A B\r\nlast record at 446\r\nA>",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
  EXPECT_EQ(out.find("last record at 447"), std::string::npos) << out;
}

TEST_F(Cpm, SubmitRefusesWhatDoesNotFitAndLosesNothing) {
  std::string many, longLine = "ARGS " + std::string(121, 'L') + "\r\n";
  for (int i = 0; i < 65; ++i) many += "USER 0\r\n";
  CopyIn("a.img", "MANY.SUB", many);
  CopyIn("a.img", "LONG.SUB", "HELLO\r\n" + longLine);
  const std::string out = Session("SUBMIT MANY\rSUBMIT LONG\rDIR $$$.SUB\r");
  for (const char* expected : {
           "A>SUBMIT MANY\r\nSUBMIT: more than 64 lines\r\n",
           "A>SUBMIT LONG\r\nSUBMIT: a line longer than 125 characters\r\n",
           "A>DIR $$$.SUB\r\nNO FILE\r\n",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
  EXPECT_EQ(out.find("Hello from"), std::string::npos) << out;
}

TEST_F(Cpm, SubmitRunsAll64LinesOfAFilePaddedWithNuls) {
  // 514 bytes of text, then NULs to the end of the record as cpmcp pads.
  std::string text = "HELLO\r\n";
  for (int i = 0; i < 62; ++i) text += "USER 0\r\n";
  text += "ARGS XXXX\r\n";
  ASSERT_EQ(text.size() % 128, 2u);
  CopyIn("a.img", "PAD.SUB", text + std::string(126, '\0'));
  const std::string out = Session("SUBMIT PAD\r", "b.img", {}, "fcb2=");
  EXPECT_NE(out.find("A>HELLO\r\nHello from Kestrel CP/M!\r\n\r\nA>USER 0\r\n"), std::string::npos) << out;
  EXPECT_EQ(Count(out, "A>USER 0\r\n"), 62u) << out;
  EXPECT_NE(out.find("A>ARGS XXXX\r\ntail=[ XXXX]"), std::string::npos) << out;
}

TEST_F(Cpm, UndefinedOpcodeIsReportedBeforeThePrompt) {
  struct TCase {
    const char* Name;
    std::string Code;
    const char* Report;  // "" for a plain warm start
  };
  const TCase cases[] = {
      // ld sp,8000 / ED 77: the PC pushed on the program's own stack
      {"TRAPED", std::string("\x31\x00\x80\xed\x77", 5), "TRAP at 0104"},
      // DD CB 05 00: the third byte is undefined (UFO), the PC 2 past it
      {"TRAPDD", std::string("\xdd\xcb\x05\x00", 4), "TRAP at 0102"},
      {"TRAPCB", std::string("\x00\xcb\x30", 3), "TRAP at 0102"},
      {"WBOOT", std::string("\xc3\x00\x00", 3), ""},  // jp 0
  };
  std::string keys;
  for (const TCase& c : cases) {
    CopyIn("a.img", std::string(c.Name) + ".COM", c.Code);
    keys += std::string(c.Name) + "\r";
  }
  const std::string out = Session(keys + "HELLO\r");
  for (const TCase& c : cases) {
    const std::string shown = *c.Report ? std::string("\r\n\r\n") + c.Report : "\r\n";
    EXPECT_NE(out.find("A>" + std::string(c.Name) + shown + "\r\nA>"), std::string::npos)
        << c.Name << "\n---\n"
        << out;
  }
  EXPECT_EQ(Count(out, "TRAP at"), 3u) << out;
  EXPECT_NE(out.find("Hello from Kestrel CP/M!"), std::string::npos) << out;
}

TEST_F(Cpm, KeysTypedWhileTheMonitorBootsReachCpm) {
  struct TCase {
    const char* Keys;
    const char* Until;
    const char* Shown;
  };
  const TCase cases[] = {
      {"B\rDIR HELLO.*\r", "HELLO    COM\r\n", "A>DIR HELLO.*\r\nA: HELLO    COM\r\n"},
      // more keys than the monitor's ring holds: the rest wait in the channel
      {"B\rARGS ABCDEFGHIJKLMNOPQRSTUVWXYZ 123\r",
       "fcb2=", "A>ARGS ABCDEFGHIJKLMNOPQRSTUVWXYZ 123\r\ntail=[ ABCDEFGHIJKLMNOPQRSTUVWXYZ 123]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    const TRun r = RunKestrel({"--rom", KESTREL_MONITOR_ROM, "--fdd0", "a.img", "--deterministic", "--type",
                               Escaped(c.Keys), "--until-output", Escaped(c.Until), "--timeout", "240"},
                              Folder.Path());
    EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err << r.Out;
    EXPECT_NE(r.Out.find(c.Shown), std::string::npos) << r.Out;
  }
}

}  // namespace
