// diskdefs reading, CP/M names and the text conversion.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cpmfs/cpm_name.h"
#include "cpmfs/disk_format.h"
#include "cpmfs/text_mode.h"

namespace {

std::string Def(const std::string& body) {
  return "diskdef t\n  seclen 512\n  tracks 160\n  sectrk 9\n  blocksize 2048\n  maxdir 128\n" + body +
         "end\n";
}

}  // namespace

// The embedded diskdefs text must equal the project file byte for byte. That file must also parse,
// and every built-in format must pass Usable, so the two cannot drift apart unnoticed.
TEST(CpmDiskdefs, BuiltInTextIsTheProjectFileAndEveryFormatIsUsable) {
  std::ifstream in(KESTREL_DISKDEFS_FILE, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(BuiltinDiskdefsText(), file);
  const TCpmResult<std::vector<TCpmFormat>> parsed = ParseDiskdefs(file);
  // On a parse failure, the error code and its line are printed.
  ASSERT_TRUE(parsed.Ok()) << int(parsed.Error.Code) << " line " << parsed.Error.Line;
  ASSERT_FALSE(parsed.Value.empty());
  for (const TCpmFormat& format : BuiltinFormats()) EXPECT_TRUE(format.Usable().Ok()) << format.Name;
}

TEST(CpmDiskdefs, DerivedNumbersFollowTheBdosRules) {
  struct TCase {
    const char* Name;
    int Blocks, DirBlocks, Pointers, ExtentMask;
  };
  // 720k: 355 blocks of 2 K need two-byte numbers, so 8 per entry = 16 K;
  // 360k: 175 blocks fit one byte, 16 * 2 K = 32 K, two logical extents.
  for (const TCase& c : {TCase{"kestrel-720k", 355, 2, 8, 0}, TCase{"kestrel-1440k", 355, 2, 8, 1},
                         TCase{"kestrel-360k", 175, 1, 16, 1}, TCase{"kestrel-180k", 171, 2, 16, 0}}) {
    // kestrel-180k's 171 blocks fit in one byte, but at 1 K each its 16 pointers cover only 16 K,
    // so its mask is 0. kestrel-1440k needs two-byte numbers, yet its mask of 1 means its 8
    // pointers cover 32 K.
    const TCpmResult<TCpmFormat> f = FindBuiltinFormat(c.Name);
    ASSERT_TRUE(f.Ok()) << c.Name;
    EXPECT_EQ(f.Value.BlockCount(), c.Blocks) << c.Name;
    EXPECT_EQ(f.Value.DirBlocks(), c.DirBlocks) << c.Name;
    EXPECT_EQ(f.Value.PointersPerEntry(), c.Pointers) << c.Name;
    EXPECT_EQ(f.Value.ExtentMask(), c.ExtentMask) << c.Name;
  }
  // An unknown name comes back as an error, not as an empty format.
  EXPECT_EQ(FindBuiltinFormat("no-such").Error.Code, TCpmErrorCode::FormatUnknown);
}

TEST(CpmDiskdefs, OffsetUnitsSkewAndComments) {
  struct TCase {
    const char* Line;
    int64_t Bytes;
  };
  // Worked sizes for the t geometry: 3trk is 3 * 9 * 512 = 13824 bytes, 16sec is 8192 bytes, and
  // 1T is one track of 4608 bytes.
  for (const TCase& c :
       {TCase{"offset 4096\n", 4096}, TCase{"offset 2K\n", 2048}, TCase{"offset 2kb\n", 2048},
        TCase{"offset 8MB\n", 8 << 20}, TCase{"offset 3trk\n", 3 * 9 * 512},
        TCase{"offset 16sec\n", 16 * 512}, TCase{"offset 1T\n", 9 * 512}}) {
    // The `#` line and the text after `;` are comments. The `boottrk 2` before `;` is still read.
    const auto parsed =
        ParseDiskdefs("# a comment\n" + Def(std::string("  ") + c.Line + "  boottrk 2 ; here too\n"));
    ASSERT_TRUE(parsed.Ok()) << c.Line;
    EXPECT_EQ(parsed.Value[0].OffsetBytes, c.Bytes) << c.Line;
    // The image size is the offset plus tracks * sectrk * seclen, with boottrk adding nothing, so
    // 1T gives 4608 + 737280.
    EXPECT_EQ(parsed.Value[0].ImageBytes(), c.Bytes + 160 * 9 * 512) << c.Line;
  }
  const auto skewed = ParseDiskdefs(Def("  skew 2\n"));
  ASSERT_TRUE(skewed.Ok());
  // Skew 2 over 9 sectors steps by two and wraps: 0, 2, 4, 6, 8, then 10 mod 9 = 1, then 3, 5, 7.
  EXPECT_EQ(skewed.Value[0].Skew, (std::vector<int>{0, 2, 4, 6, 8, 1, 3, 5, 7}));
  // An explicit skewtab is taken as listed and must name all 9 sectors.
  const auto table = ParseDiskdefs(Def("  skewtab 0,3,6,1,4,7,2,5,8\n"));
  ASSERT_TRUE(table.Ok());
  EXPECT_EQ(table.Value[0].Skew, (std::vector<int>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
}

TEST(CpmDiskdefs, BadTextIsReportedWithItsLine) {
  struct TCase {
    std::string Text;
    TCpmErrorCode Code;
    int Line;
  };
  const TCase cases[] = {
      {"seclen 512\n", TCpmErrorCode::DiskdefSyntax, 1},
      {Def("  colour blue\n"), TCpmErrorCode::DiskdefUnknownKey, 7},
      {Def("  boottrk two\n"), TCpmErrorCode::DiskdefBadValue, 7},
      {Def("  offset 3x\n"), TCpmErrorCode::DiskdefBadValue, 1},
      {Def("  skewtab 0,1,2\n"), TCpmErrorCode::DiskdefBadValue, 1},
      {"diskdef t\n  seclen 512\nend\n", TCpmErrorCode::DiskdefMissing, 1},
      {"diskdef t\n  seclen 512\n", TCpmErrorCode::DiskdefUnterminated, 1},
      {Def("  tracks 1 2\n"), TCpmErrorCode::DiskdefSyntax, 7},
  };
  for (const TCase& c : cases) {
    const auto parsed = ParseDiskdefs(c.Text);
    EXPECT_EQ(parsed.Error.Code, c.Code) << c.Text;
    EXPECT_EQ(parsed.Error.Line, c.Line) << c.Text;
  }
  // Readable but not a CP/M 2.2 file system this one can serve.
  const auto p3 = ParseDiskdefs(Def("  os 3\n"));
  ASSERT_TRUE(p3.Ok());
  EXPECT_EQ(p3.Value[0].Usable().Code, TCpmErrorCode::FormatUnsupported);
}

TEST(CpmNames, EachProblemIsNamed) {
  struct TCase {
    const char* Name;
    TCpmNameProblem Problem;
    char Character;
  };
  // The rule is 8.3: TOOLONGNA has 9 characters, TEXT has 4, and ".TXT" has an empty name. A
  // non-ASCII byte is reported by its first byte, 0xC3.
  const TCase cases[] = {
      {"HELLO.COM", TCpmNameProblem::None, 0},
      {"README", TCpmNameProblem::None, 0},
      {"A-B_C$1.!#", TCpmNameProblem::None, 0},
      {"", TCpmNameProblem::Empty, 0},
      {".TXT", TCpmNameProblem::Empty, 0},
      {"TOOLONGNA.TXT", TCpmNameProblem::NameTooLong, 0},
      {"FILE.TEXT", TCpmNameProblem::TypeTooLong, 0},
      {"A.B.C", TCpmNameProblem::TwoDots, '.'},
      {"A<B", TCpmNameProblem::BadCharacter, '<'},
      {"A;B.TXT", TCpmNameProblem::BadCharacter, ';'},
      {"A*", TCpmNameProblem::BadCharacter, '*'},
      {"A B", TCpmNameProblem::BadCharacter, ' '},
      {"\xC3\xA4.TXT", TCpmNameProblem::BadCharacter, '\xC3'},
      {"hello.c", TCpmNameProblem::LowerCase, 0},
      // Upper-casing is offered only where it is the whole remedy.
      {"toolongname.c", TCpmNameProblem::NameTooLong, 0},
  };
  for (const TCase& c : cases) {
    const TCpmNameCheck check = CheckCpmName(c.Name);
    EXPECT_EQ(check.Problem, c.Problem) << c.Name;
    EXPECT_EQ(check.Character, c.Character) << c.Name;
  }
  // Upper-casing alone turns hello.c into a name that passes the check.
  EXPECT_TRUE(CheckCpmName(UpperCaseCpmName("hello.c")).Ok());
  // The packed form is 11 bytes, a name padded to 8 and a type padded to 3, both with spaces.
  EXPECT_EQ(PackCpmName("AB.C"), "AB      C  ");
  // The high bits on the first two type bytes are attribute bits. Unpacking strips them and the
  // padding.
  const uint8_t stored[11] = {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' ', 'C' | 0x80, 'O' | 0x80, ' '};
  EXPECT_EQ(UnpackCpmName(stored), "AB.CO");
}

TEST(CpmTextMode, LineEndsAndEndOfText) {
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // Each LF becomes CR LF, and one 0x1A marks the end of the text.
  EXPECT_EQ(HostTextToCpm(bytes("a\nb\n")), bytes("a\r\nb\r\n\x1A"));
  EXPECT_EQ(HostTextToCpm(bytes("a\r\nb")), bytes("a\r\nb\x1A"));  // CR LF stays one
  EXPECT_EQ(HostTextToCpm({}), bytes("\x1A"));
  // Conversion stops at the first 0x1A, so record padding and anything after it are dropped.
  EXPECT_EQ(CpmTextToHost(bytes("a\r\nb\r\n\x1A\x1A junk")), bytes("a\nb\n"));
  EXPECT_EQ(CpmTextToHost(bytes("a\rb\r")), bytes("a\rb\r"));  // a lone CR is no line end
  const std::vector<uint8_t> text = bytes("one\ntwo\n\nthree");
  // Converting to CP/M and back restores the host text exactly.
  EXPECT_EQ(CpmTextToHost(HostTextToCpm(text)), text);
}
