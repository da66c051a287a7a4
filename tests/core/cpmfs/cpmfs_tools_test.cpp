// The file system against cpmtools on every format of the project's
// diskdefs: what one writes the other reads, lists and finds clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cpmfs/cpm_name.h"
#include "cpmfs_test_support.h"

namespace {

// cpmtools read a whole image for every call (a second for the last hard disk
// slice): they check the floppies and the first two slices, whose formats
// differ from the later slices' only in how many slices lie before them.
std::vector<std::string> FormatNames(bool forCpmtools) {
  std::vector<std::string> names;
  for (const TCpmFormat& f : BuiltinFormats())
    if (!forCpmtools || f.SystemBytes() <= (8 << 20)) names.push_back(f.Name);
  return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

struct TSample {
  int User;
  std::string Name;
  size_t Size;
};

// Empty, short of a record, exactly one block, and more than one directory
// entry holds (16 K or 32 K per entry), so extents and records counts show.
std::vector<TSample> Samples(const TCpmFormat& f) {
  std::vector<TSample> samples{{0, "SHORT.TXT", 100},
                               {3, "BLOCK.BIN", size_t(f.BlockBytes)},
                               {0, "LONG.COM", size_t(f.RecordsPerEntry()) * 128 + 3 * 128 + 77}};
  // cpmtools as installed aborts (a heap fault) on the first hard disk slice
  // once it holds an empty file; the floppies show the empty file both ways.
  if (f.BlockCount() <= 1024) samples.push_back({0, "EMPTY.DAT", 0});
  return samples;
}

class CpmfsTools : public CpmfsFolder, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string Fmt() const { return " -f " + GetParam() + " "; }

  // cpmls as "user:NAME" entries.
  std::set<std::string> CpmtoolsFiles(const std::string& image) {
    std::set<std::string> files;
    const std::string listing = Shell("cpmls -u" + Fmt() + image);
    EXPECT_EQ(Status, 0) << listing;
    std::string user = "?";
    size_t at = 0;
    while (at < listing.size()) {
      size_t end = listing.find('\n', at);
      if (end == std::string::npos) end = listing.size();
      const std::string line = listing.substr(at, end - at);
      if (!line.empty() && line.back() == ':')
        user = line.substr(0, line.size() - 1);
      else if (!line.empty())
        files.insert(user + ":" + line);
      at = end + 1;
    }
    return files;
  }

  void ExpectFsckClean(const std::string& image) {
    const std::string report = Shell("fsck.cpm -n" + Fmt() + image);
    EXPECT_EQ(Status, 0) << report;
    EXPECT_EQ(report.find("rror"), std::string::npos) << report;
  }
};

}  // namespace

TEST_P(CpmfsTools, WrittenHereReadByCpmtools) {
  const TCpmFormat format = Format(GetParam());
  TCpmFileSystem fs;
  const std::string image = MakeImage(fs, format);
  if (!SystemAreaIsOtherSlices(format)) {
    // The empty file system is the one mkfs.cpm makes, byte for byte.
    ASSERT_TRUE(TCpmFileSystem::CreateImageFile(Folder.File("mkfs.img"), format.ImageBytes()).Ok());
    Shell("mkfs.cpm" + Fmt() + "mkfs.img");
    ASSERT_EQ(Status, 0);
    EXPECT_TRUE(ReadImage() == ReadImage("mkfs.img"));
  }

  std::set<std::string> expected;
  uint8_t seed = 1;
  for (const TSample& s : Samples(format)) {
    ASSERT_TRUE(fs.Write(s.User, s.Name, Pattern(s.Size, seed++)).Ok()) << s.Name;
    expected.insert(std::to_string(s.User) + ":" + s.Name);
  }
  ASSERT_TRUE(fs.SetAttributes(0, "SHORT.TXT", {true, true, true}).Ok());
  ASSERT_TRUE(fs.Check().empty());
  fs.Close();

  EXPECT_EQ(CpmtoolsFiles("disk.img"), expected);
  ExpectFsckClean("disk.img");
  seed = 1;
  for (const TSample& s : Samples(format)) {
    Shell("rm -f out.bin && cpmcp" + Fmt() + "disk.img '" + std::to_string(s.User) + ":" + s.Name +
          "' out.bin");
    EXPECT_EQ(Status, 0) << s.Name;
    const std::vector<uint8_t> data = Pattern(s.Size, seed++);
    EXPECT_EQ(Folder.Read("out.bin"), std::string(data.begin(), data.end())) << s.Name;
  }
  const std::string attributes = Shell("cpmls -A" + Fmt() + "disk.img");
  EXPECT_NE(attributes.find("----sa--- short.txt"), std::string::npos) << attributes;
  EXPECT_NE(Shell("cpmls -l" + Fmt() + "disk.img").find("-r--r--r--"), std::string::npos);
}

TEST_P(CpmfsTools, WrittenByCpmtoolsReadHere) {
  const TCpmFormat format = Format(GetParam());
  if (SystemAreaIsOtherSlices(format)) {
    TCpmFileSystem empty;
    MakeImage(empty, format);
  } else {
    ASSERT_TRUE(TCpmFileSystem::CreateImageFile(Folder.File("disk.img"), format.ImageBytes()).Ok());
    Shell("mkfs.cpm" + Fmt() + "disk.img");
    ASSERT_EQ(Status, 0);
  }
  uint8_t seed = 7;
  for (const TSample& s : Samples(format)) {
    Folder.Write("in.bin", Pattern(s.Size, seed++));
    const std::string report =
        Shell("cpmcp" + Fmt() + "disk.img in.bin '" + std::to_string(s.User) + ":" + s.Name + "'");
    ASSERT_EQ(Status, 0) << report;
  }
  Shell("cpmchattr" + Fmt() + "disk.img rs 0:long.com");
  ASSERT_EQ(Status, 0);

  TCpmFileSystem fs;
  ASSERT_TRUE(fs.Open(Folder.File("disk.img"), format, TCpmFileSystem::TAccess::Read).Ok());
  EXPECT_TRUE(fs.Check().empty());
  const std::vector<TCpmFileInfo> list = fs.List();
  ASSERT_EQ(list.size(), Samples(format).size());
  seed = 7;
  for (const TSample& s : Samples(format)) {
    const auto info = std::find_if(list.begin(), list.end(), [&](const TCpmFileInfo& i) {
      return i.User == s.User && i.Name == s.Name;
    });
    ASSERT_NE(info, list.end()) << s.Name;
    EXPECT_EQ(info->Bytes(), int64_t(s.Size)) << s.Name;
    EXPECT_EQ(info->Records, int64_t((s.Size + 127) / 128)) << s.Name;
    EXPECT_EQ(info->Attributes, (TCpmAttributes{s.Name == "LONG.COM", s.Name == "LONG.COM", false}))
        << s.Name;
    const auto read = fs.Read(s.User, s.Name);
    ASSERT_TRUE(read.Ok()) << s.Name;
    EXPECT_EQ(read.Value, Pattern(s.Size, seed++)) << s.Name;
  }
  const TCpmSpace space = fs.Space();
  int used = 0;
  for (const TCpmFileInfo& i : list) used += i.Blocks;
  EXPECT_EQ(space.FreeBlocks, format.BlockCount() - format.DirBlocks() - used);
  EXPECT_EQ(space.FreeEntries, format.DirEntries - int(list.size()) - 1);  // LONG.COM takes two entries
}

TEST_P(CpmfsTools, BootableDiskMatchesMkfsWithSystemTracks) {
  const TCpmFormat format = Format(GetParam());
  if (format.SystemBytes() == 0 || SystemAreaIsOtherSlices(format)) GTEST_SKIP() << "no system tracks";
  const std::vector<uint8_t> system = Pattern(size_t(format.SystemBytes()) - 300, 9);
  Folder.Write("system.bin", system);
  ASSERT_TRUE(TCpmFileSystem::CreateImageFile(Folder.File("mkfs.img"), format.ImageBytes()).Ok());
  Shell("mkfs.cpm" + Fmt() + "-b system.bin mkfs.img");
  ASSERT_EQ(Status, 0);
  ASSERT_TRUE(TCpmFileSystem::CreateImageFile(Folder.File("disk.img"), format.ImageBytes()).Ok());
  TCpmFileSystem fs;
  ASSERT_TRUE(fs.Open(Folder.File("disk.img"), format, TCpmFileSystem::TAccess::ReadWrite).Ok());
  ASSERT_TRUE(fs.MakeEmpty(&system).Ok());
  fs.Close();
  EXPECT_TRUE(ReadImage() == ReadImage("mkfs.img"));

  const std::vector<uint8_t> tooLarge(size_t(format.SystemBytes()) + 1, 0);
  ASSERT_TRUE(fs.Open(Folder.File("disk.img"), format, TCpmFileSystem::TAccess::ReadWrite).Ok());
  EXPECT_EQ(fs.MakeEmpty(&tooLarge).Code, TCpmErrorCode::SystemTooLarge);
  fs.Close();
  EXPECT_TRUE(ReadImage() == ReadImage("mkfs.img"));
}

INSTANTIATE_TEST_SUITE_P(Formats, CpmfsTools, ::testing::ValuesIn(FormatNames(true)), TestName);

// Every format: the directory where the format puts it, and files read back
// as written.
class CpmfsLayout : public CpmfsFolder, public ::testing::WithParamInterface<std::string> {};

TEST_P(CpmfsLayout, DirectoryInPlaceAndFilesReadBack) {
  const TCpmFormat format = Format(GetParam());
  TCpmFileSystem fs;
  const std::string path = MakeImage(fs, format);
  const std::vector<uint8_t> data = Pattern(size_t(format.RecordsPerEntry()) * 128 + 1000, 11);
  ASSERT_TRUE(fs.Write(2, "FILE.BIN", data).Ok());
  fs.Close();
  ASSERT_TRUE(fs.Open(path, format, TCpmFileSystem::TAccess::Read).Ok());
  EXPECT_TRUE(fs.Check().empty());
  EXPECT_EQ(fs.Read(2, "FILE.BIN").Value, data);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fseek(file, long(format.OffsetBytes + format.SystemBytes()), SEEK_SET);
  char entry[12] = {};
  EXPECT_EQ(std::fread(entry, 1, sizeof entry, file), sizeof entry);
  std::fclose(file);
  EXPECT_EQ(std::string(entry, 12), std::string("\x02"
                                                "FILE    BIN",
                                                12));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CpmfsLayout, ::testing::ValuesIn(FormatNames(false)), TestName);

// A format with a skew and 128-byte sectors, which the project's formats do
// not have: the sector order must be the one cpmtools uses.
TEST_F(CpmfsFolder, SkewedSectorsAsCpmtoolsLaysThemOut) {
  const std::string def =
      "diskdef skewed\n  seclen 128\n  tracks 12\n  sectrk 26\n  blocksize 1024\n  maxdir 32\n"
      "  skew 6\n  boottrk 2\n  os 2.2\nend\n";
  Folder.Write("diskdefs", def);
  const auto parsed = ParseDiskdefs(def);
  ASSERT_TRUE(parsed.Ok());
  const TCpmFormat& format = parsed.Value[0];
  TCpmFileSystem fs;
  MakeImage(fs, format);
  const std::vector<uint8_t> data = Pattern(9000, 3);
  ASSERT_TRUE(fs.Write(0, "SKEW.BIN", data).Ok());
  fs.Close();
  Shell("cpmcp -f skewed disk.img 0:skew.bin out.bin");
  ASSERT_EQ(Status, 0);
  EXPECT_EQ(Folder.Read("out.bin"), std::string(data.begin(), data.end()));
  Shell("fsck.cpm -n -f skewed disk.img");
  EXPECT_EQ(Status, 0);
}
