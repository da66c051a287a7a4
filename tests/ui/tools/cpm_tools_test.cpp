// The tools' Qt-free half: boot tracks, images made and checked (and booted
// in kestrel-run), and the file operations of "CP/M Dateien kopieren" with
// their refusals, each of which leaves the image as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../e2e/kestrel_process.h"
#include "cpmfs/cpm_filesystem.h"
#include "scratch_folder.h"
#include "tools/cpm_files.h"
#include "tools/cpm_image_tools.h"

namespace {

// Reads a whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The string's bytes, without a terminator.
std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// Finds an image kind by format name and hard disk size (0 for floppies), using a list built once.
// With no match it marks the test failed and returns the first kind, so the caller can go on.
const TImageKind& Kind(const std::string& formatName, int hddMb = 0) {
  static const std::vector<TImageKind> kinds = ImageKinds();
  for (const TImageKind& kind : kinds)
    if (kind.FormatName == formatName && kind.HddMegabytes == hddMb) return kind;
  ADD_FAILURE() << formatName;
  return kinds.front();
}

TEST(CpmImageToolsTest, BootTracksHoldTheSystemInOrder) {
  std::vector<uint8_t> system(7680);
  // Byte i is i × 7 plus the number of its 256-byte page, so the pages differ and a sector out of
  // place shows.
  for (size_t i = 0; i < system.size(); ++i) system[i] = uint8_t(i * 7 + i / 256);
  // 9 sectors a side: the system lies in order.
  TCpmResult<std::vector<uint8_t>> tracks = BootTracksFor(FindBuiltinFormat("kestrel-720k").Value, system);
  ASSERT_TRUE(tracks.Ok());
  // 9216 bytes is 2 × 9 sectors × 512 bytes; the 7680-byte system fills the first 15 of those
  // sectors.
  ASSERT_EQ(tracks.Value.size(), 9216u);
  EXPECT_TRUE(std::equal(system.begin(), system.end(), tracks.Value.begin()));
  // The space after the system is filled with 0xE5.
  EXPECT_EQ(tracks.Value.back(), 0xE5);
  // Formats the system does not boot from, and a system too big.
  EXPECT_EQ(BootTracksFor(FindBuiltinFormat("kestrel-1440k").Value, system).Error.Code,
            TCpmErrorCode::NoSystemTracks);
  EXPECT_EQ(BootTracksFor(FindBuiltinFormat("kestrel-360k").Value, system).Error.Code,
            TCpmErrorCode::NoSystemTracks);
  EXPECT_EQ(BootTracksFor(FindBuiltinFormat("kestrel-180k").Value, system).Error.Code,
            TCpmErrorCode::NoSystemTracks);
  // One byte more than the 9216 bytes the boot tracks hold.
  system.resize(9217);
  EXPECT_EQ(BootTracksFor(FindBuiltinFormat("kestrel-720k").Value, system).Error.Code,
            TCpmErrorCode::SystemTooLarge);
  // The built-in system is the build's and fits.
  EXPECT_GT(CpmSystemTracks().size(), 4608u);
  // The built-in system is larger than 4608 bytes (nine 512-byte sectors) and still fits.
  EXPECT_TRUE(BootTracksFor(FindBuiltinFormat("kestrel-720k").Value, CpmSystemTracks()).Ok());
}

TEST(CpmImageToolsTest, EveryKindIsMadeEmptyAndChecked) {
  TScratchFolder folder;
  for (const TImageKind& kind : ImageKinds()) {
    if (kind.HddMegabytes > 16) continue;  // the same code, only larger
    for (const bool bootable : {false, true}) {
      // Only kinds that can boot get a bootable image.
      if (bootable && !kind.CanBoot) continue;
      // The name joins the format and its megabytes, so the non-bootable 720 KB floppy becomes
      // "kestrel-720k0.img", which is reused below.
      const std::string path = folder.File(kind.FormatName + std::to_string(kind.HddMegabytes) +
                                           (bootable ? "-boot.img" : ".img"));
      ASSERT_EQ(MakeCpmImage(path, kind, bootable, false), "") << kind.Caption;
      EXPECT_EQ(int64_t(Bytes(path).size()), kind.Bytes) << kind.Caption;
      const std::vector<TCpmImageSource> sources = SourcesForImage(path);
      // A hard disk image gives one source per 8 MB, so 16 MB gives 2; a floppy gives one.
      ASSERT_EQ(int(sources.size()), kind.HddMegabytes ? kind.HddMegabytes / 8 : 1) << kind.Caption;
      for (const TCpmImageSource& source : sources) {
        TCpmImageFiles files;
        ASSERT_EQ(files.Open(source), "") << source.Caption;
        EXPECT_TRUE(files.Files(0).empty());
        // A fresh image lists no files in user 0 and gives no reason to refuse writes.
        EXPECT_EQ(files.WriteRefusal(), "");
      }
      if (bootable) {
        const std::vector<uint8_t> image = Bytes(path);
        EXPECT_TRUE(std::equal(CpmSystemTracks().begin(), CpmSystemTracks().end(), image.begin()))
            << kind.Caption;
      }
    }
  }
  // Refusals leave what is there.
  const std::string taken = folder.File("kestrel-720k0.img");
  // taken is the non-bootable 720 KB image made in the loop.
  const std::vector<uint8_t> before = Bytes(taken);
  // Without replace, an existing file is refused with "gibt es schon" and keeps its bytes.
  EXPECT_NE(MakeCpmImage(taken, Kind("kestrel-1440k"), false, false).find("gibt es schon"),
            std::string::npos);
  EXPECT_EQ(Bytes(taken), before);
  // A bootable hard disk image is refused.
  EXPECT_NE(MakeCpmImage(folder.File("hd.img"), Kind("", 8), true, false).find("Festplatte"),
            std::string::npos);
  EXPECT_NE(MakeCpmImage(folder.File("no/such/folder.img"), Kind("kestrel-720k"), false, false), "");
  // Replacing, when asked to.
  EXPECT_EQ(MakeCpmImage(taken, Kind("kestrel-1440k"), false, true), "");
  // With replace, the 720 KB file becomes a 1440 KB one: 1440 × 1024 = 1474560 bytes.
  EXPECT_EQ(Bytes(taken).size(), 1474560u);
}

// A disk made by the tools with a file put on it by them boots to A> in
// kestrel-run and shows the file.
TEST(CpmImageToolsTest, MadeBootableImagesBootToThePrompt) {
  TScratchFolder folder;
  for (const char* format : {"kestrel-720k"}) {
    const std::string path = folder.File(std::string(format) + ".img");
    ASSERT_EQ(MakeCpmImage(path, Kind(format), true, false), "");
    TCpmImageFiles files;
    ASSERT_EQ(files.Open(SourcesForImage(path).front()), "");
    // NOTE.TXT is added to user 0 as text, without replace.
    ASSERT_EQ(files.Add(0, {{"NOTE.TXT", Text("Made by the tools.\n")}}, true, false), "");
    // 2 sides, 80 tracks, 9 sectors of 512 bytes: the same layout as the 720 KB image.
    const std::string geometry = "2,80,9,512";
    // The "\\r" sequences reach the program's options as a backslash and an r. The run stops once
    // the file's text and the next prompt appear, or after 60 seconds.
    const TRun run = RunKestrel({"--rom", KESTREL_MONITOR_ROM, "--fdd0", path, "--fdd0-geometry", geometry,
                                 "--deterministic", "--type", "B\\rTYPE NOTE.TXT\\r", "--until-output",
                                 "Made by the tools.\\r\\n\\r\\nA>", "--timeout", "60"},
                                folder.Path());
    EXPECT_EQ(run.ExitCode, 0) << format << "\n" << run.Out << run.Err;
    // The output must show the typed command followed by the file's text, with CR LF line ends.
    EXPECT_NE(run.Out.find("A>TYPE NOTE.TXT\r\nMade by the tools.\r\n"), std::string::npos)
        << format << run.Out;
  }
}

class CpmFilesTest : public ::testing::Test {
 protected:
  // Makes a fresh non-bootable image at disk.img and opens its only source.
  void Make(const char* format) {
    Path = Folder.File("disk.img");
    ASSERT_EQ(MakeCpmImage(Path, Kind(format), false, false), "");
    ASSERT_EQ(Files.Open(SourcesForImage(Path).front()), "");
  }
  // Names in the order the user area lists them.
  std::vector<std::string> Names(int user = 0) const {
    std::vector<std::string> names;
    for (const TCpmFileInfo& file : Files.Files(user)) names.push_back(file.Name);
    return names;
  }
  TScratchFolder Folder;
  std::string Path;
  TCpmImageFiles Files;
};

TEST_F(CpmFilesTest, AddReadRenameDeleteAndAttributes) {
  Make("kestrel-720k");
  std::vector<uint8_t> binary(300);
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = uint8_t(i);
  // The binary goes to user 0 and the text to user 3, so each list shows only its own file.
  ASSERT_EQ(Files.Add(0, {{"PROG.COM", binary}}, false, false), "");
  ASSERT_EQ(Files.Add(3, {{"HELLO.C", Text("int x;\nint y;\n")}}, true, false), "");
  EXPECT_EQ(Names(0), std::vector<std::string>{"PROG.COM"});
  EXPECT_EQ(Names(3), std::vector<std::string>{"HELLO.C"});
  std::vector<uint8_t> read;
  // Binary: whole records; text: CR LF back to LF, up to the ^Z.
  ASSERT_EQ(Files.Read(0, "PROG.COM", false, read), "");
  EXPECT_EQ(read, binary);
  ASSERT_EQ(Files.Read(3, "HELLO.C", false, read), "");
  // "int x;\nint y;\n" has 14 bytes; a CR before each LF and a closing ^Z make 17. Anything after
  // them is not checked.
  ASSERT_GE(read.size(), 17u);
  EXPECT_EQ(std::string(read.begin(), read.begin() + 17), "int x;\r\nint y;\r\n\x1a");
  ASSERT_EQ(Files.Read(3, "HELLO.C", true, read), "");
  EXPECT_EQ(std::string(read.begin(), read.end()), "int x;\nint y;\n");

  EXPECT_EQ(Files.Rename(0, "PROG.COM", "RUN.COM"), "");
  EXPECT_EQ(Names(0), std::vector<std::string>{"RUN.COM"});
  // With these attributes set, the file counts as R/O below.
  EXPECT_EQ(Files.SetAttributes(0, "RUN.COM", {true, true, false}), "");
  EXPECT_EQ(Files.Files(0).front().Attributes, (TCpmAttributes{true, true, false}));
  // R/O: neither deleted nor replaced.
  EXPECT_NE(Files.Delete(0, {"RUN.COM"}).find("schreibgeschützt (R/O)"), std::string::npos);
  // Even with replace, an R/O file is not overwritten.
  EXPECT_NE(Files.Add(0, {{"RUN.COM", Text("x")}}, false, true).find("R/O"), std::string::npos);
  // Empty attributes clear R/O, after which the delete goes through.
  EXPECT_EQ(Files.SetAttributes(0, "RUN.COM", {}), "");
  EXPECT_EQ(Files.Delete(0, {"RUN.COM"}), "");
  EXPECT_TRUE(Names(0).empty());
  // A file of the same name only with `replace`.
  EXPECT_NE(Files.Add(3, {{"HELLO.C", Text("new\n")}}, true, false).find("schon"), std::string::npos);
  // Existing returns only the names already present in that user area.
  EXPECT_EQ(Files.Existing(3, {"HELLO.C", "OTHER.C"}), std::vector<std::string>{"HELLO.C"});
  EXPECT_EQ(Files.Add(3, {{"HELLO.C", Text("new\n")}}, true, true), "");
  ASSERT_EQ(Files.Read(3, "HELLO.C", true, read), "");
  EXPECT_EQ(std::string(read.begin(), read.end()), "new\n");
}

TEST_F(CpmFilesTest, RefusalsChangeNothing) {
  Make("kestrel-180k");
  ASSERT_EQ(Files.Add(0, {{"KEEP.TXT", Text("kept\n")}}, true, false), "");
  // The image bytes are taken once, when the lambda is made; each later call compares the file
  // against them.
  auto unchanged = [this, image = Bytes(Path)](const char* what) { EXPECT_EQ(Bytes(Path), image) << what; };

  // Names CP/M cannot hold, with the reason; the host's name is never changed
  // unless upper case was asked for.
  EXPECT_NE(CpmNameForHostFile("hello.c", false).Refusal.find("Großbuchstaben (als „HELLO.C“"),
            std::string::npos);
  // With upper case asked for, the host name is upper-cased and accepted.
  EXPECT_EQ(CpmNameForHostFile("hello.c", true).Name, "HELLO.C");
  EXPECT_EQ(CpmNameForHostFile("hello.c", true).Refusal, "");
  struct TBadName {
    const char* Name;
    const char* Reason;
  } badNames[] = {
      {"LONGNAME9.TXT", "höchstens 8"}, {"A.TEXT", "höchstens 3"}, {"A.B.C", "mehr als einen Punkt"},
      {"MY FILE", "Leerzeichen"},       {"A*.COM", "„*“"},         {".TXT", "vor dem Punkt"}};
  // Each bad name is refused by the name check, makes a whole batch fail even with a good name in
  // it, and cannot be a rename target.
  for (const TBadName& bad : badNames) {
    const std::string why = CpmNameForHostFile(bad.Name, true).Refusal;
    EXPECT_NE(why.find(bad.Reason), std::string::npos) << bad.Name << ": " << why;
    EXPECT_NE(Files.Add(0, {{"GOOD.TXT", Text("a")}, {bad.Name, Text("b")}}, false, false), "") << bad.Name;
    EXPECT_NE(Files.Rename(0, "KEEP.TXT", bad.Name), "") << bad.Name;
  }
  unchanged("bad names");

  // A full disk: the batch goes whole or not at all, also when it replaces.
  std::vector<uint8_t> big(120 * 1024, 'x');
  // Two 120 KB files need 240 KB, more than the 180 KB image holds, so neither is added.
  EXPECT_NE(Files.Add(0, {{"ONE.BIN", big}, {"TWO.BIN", big}}, false, false).find("Image ist voll"),
            std::string::npos);
  // The batch is still too big when it also replaces KEEP.TXT, and KEEP.TXT keeps its old text.
  EXPECT_NE(Files.Add(0, {{"KEEP.TXT", Text("other\n")}, {"TWO.BIN", big}, {"THREE.BIN", big}}, true, true)
                .find("Image ist voll"),
            std::string::npos);
  unchanged("full disk");

  // A full directory (64 entries).
  std::vector<TCpmHostFile> many;
  // 64 new files plus KEEP.TXT need 65 entries, one more than the 64 the directory has.
  for (int i = 0; i < 64; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    many.push_back({name + ".TXT", Text("x")});
  }
  EXPECT_NE(Files.Add(0, many, false, false).find("Verzeichnis ist voll"), std::string::npos);
  unchanged("full directory");

  // Run active with the image in a drive: the host refuses, and says why.
  std::string runState = "Die Emulation läuft: CP/M hält das Verzeichnis im Speicher.";
  TCpmFilesHost host;
  // The host's refusal reads runState through the reference, so clearing it below changes the
  // answer.
  host.WriteRefusal = [&runState](const std::string&) { return runState; };
  TCpmImageFiles running(host);
  ASSERT_EQ(running.Open(SourcesForImage(Path).front()), "");
  EXPECT_EQ(running.WriteRefusal(), runState);
  EXPECT_NE(running.Add(0, {{"NEW.TXT", Text("x")}}, false, false).find("im Speicher"), std::string::npos);
  EXPECT_NE(running.Delete(0, {"KEEP.TXT"}).find("im Speicher"), std::string::npos);
  std::vector<uint8_t> read;
  // Reading is allowed despite the refusal.
  EXPECT_EQ(running.Read(0, "KEEP.TXT", true, read), "");  // reading goes on
  unchanged("run active");
  // Stopped: the image is lent for the change and given back.
  runState.clear();
  int lent = 0, back = 0;
  // Lend counts its calls and returns a give-back function that counts too; one add must lend once
  // and give back once.
  host.Lend = [&](const std::string&) {
    ++lent;
    return std::function<void()>([&back] { ++back; });
  };
  // stopped is a new object built after Lend was set, so it carries the hook.
  TCpmImageFiles stopped(host);
  ASSERT_EQ(stopped.Open(SourcesForImage(Path).front()), "");
  EXPECT_EQ(stopped.Add(0, {{"NEW.TXT", Text("x")}}, false, false), "");
  EXPECT_EQ(lent, 1);
  EXPECT_EQ(back, 1);

  // A read-only image file.
  ASSERT_EQ(Files.Open(SourcesForImage(Path).front()), "");
  // Files was reopened just above, so it sees the image as the other objects left it; these bytes
  // are the reference for the read-only case.
  const std::vector<uint8_t> image = Bytes(Path);
  // The file is made read-only for everyone. Opening still succeeds, but writes are refused with
  // "nur gelesen".
  ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
  ASSERT_EQ(Files.Open(SourcesForImage(Path).front()), "");
  EXPECT_NE(Files.WriteRefusal().find("nur gelesen"), std::string::npos);
  EXPECT_NE(Files.Add(0, {{"NEW2.TXT", Text("x")}}, false, false).find("nur gelesen"), std::string::npos);
  EXPECT_EQ(Bytes(Path), image);
  // Write permission comes back and the image is reopened before the damage case.
  ASSERT_EQ(chmod(Path.c_str(), 0644), 0);
  ASSERT_EQ(Files.Open(SourcesForImage(Path).front()), "");

  // A damaged directory: a block owned twice.
  ASSERT_EQ(Files.Add(0, {{"SECOND.TXT", Text("2")}}, false, false), "");
  std::vector<uint8_t> damaged = Bytes(Path);
  // The directory starts right after the system tracks.
  const int64_t directory = FindBuiltinFormat("kestrel-180k").Value.SystemBytes();
  // Entry 0's first block pointer copied into every other used entry.
  for (int entry = 1; entry < 64; ++entry) {
    // Each entry is 32 bytes. A first byte of 0xE5 marks an unused entry, and byte 16 holds the
    // first block pointer.
    uint8_t* at = &damaged[size_t(directory + entry * 32)];
    if (at[0] != 0xE5) at[16] = damaged[size_t(directory + 16)];
  }
  // The damage is written to the file directly, past the tools, then reopened so it is read.
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
  ASSERT_EQ(Files.Open(SourcesForImage(Path).front()), "");
  EXPECT_NE(Files.DamageText().find("beschädigt"), std::string::npos);
  EXPECT_NE(Files.Add(0, {{"NEW3.TXT", Text("x")}}, false, false).find("beschädigt"), std::string::npos);
  EXPECT_NE(Files.Delete(0, {"KEEP.TXT"}).find("beschädigt"), std::string::npos);
  // The refused changes leave the damaged bytes exactly as written.
  EXPECT_EQ(Bytes(Path), damaged);
}

TEST(CpmImageSourcesTest, FormatsByImageSize) {
  TScratchFolder folder;
  const std::string odd = folder.File("odd.img");
  // 1000 bytes match no format's size.
  std::ofstream(odd, std::ios::binary) << std::string(1000, 'x');
  EXPECT_TRUE(SourcesForImage(odd).empty());
  EXPECT_TRUE(SourcesForImage(folder.File("missing.img")).empty());
  const std::string hd = folder.File("hd.img");
  ASSERT_EQ(MakeCpmImage(hd, Kind("", 16), false, false), "");
  // The second argument is put in front of each caption.
  const std::vector<TCpmImageSource> slices = SourcesForImage(hd, "x ");
  ASSERT_EQ(slices.size(), 2u);
  // 16 MB gives two 8 MB slices.
  EXPECT_EQ(slices[0].Format.Name, "kestrel-hd-c");
  EXPECT_EQ(slices[1].Format.Name, "kestrel-hd-d");
  // "x " plus "Festplatte D: " makes the 16 characters compared.
  EXPECT_EQ(slices[1].Caption.substr(0, 16), "x Festplatte D: ");
}

}  // namespace
