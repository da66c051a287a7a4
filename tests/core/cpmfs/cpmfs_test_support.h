#pragma once
// Shared by the CP/M file system tests: images made in a scratch folder that
// also holds the project's diskdefs, so that cpmtools, run there, know every
// format the file system knows.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpmfs/cpm_filesystem.h"
#include "cpmfs/disk_format.h"
#include "scratch_folder.h"

class CpmfsFolder : public ::testing::Test {
 protected:
  void SetUp() override { Folder.Write("diskdefs", BuiltinDiskdefsText()); }

  // A shell command in the folder; its output (stderr too), and Status its exit code.
  std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(("cd '" + Folder.Path().string() + "' && " + command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  static TCpmFormat Format(const std::string& name) {
    const TCpmResult<TCpmFormat> found = FindBuiltinFormat(name);
    EXPECT_TRUE(found.Ok()) << name;
    return found.Value;
  }

  // The hard disk's later slices count the slices before them as system
  // tracks: their images are made sparse (fast, and nothing but zeros there)
  // and never given to mkfs.cpm, which would fill those tracks.
  static bool SystemAreaIsOtherSlices(const TCpmFormat& format) { return format.SystemBytes() > (1 << 20); }

  // A new image file for `format`: 0xE5 throughout, or sparse for a later slice.
  std::string NewImageFile(const TCpmFormat& format, const std::string& name) {
    const std::string path = Folder.File(name);
    if (SystemAreaIsOtherSlices(format)) {
      Folder.Write(name, std::string());
      std::filesystem::resize_file(path, uintmax_t(format.ImageBytes()));
    } else {
      EXPECT_TRUE(TCpmFileSystem::CreateImageFile(path, format.ImageBytes()).Ok());
    }
    return path;
  }

  // An empty file system of `format` in a new image `name`, open for writing in `fs`.
  std::string MakeImage(TCpmFileSystem& fs, const TCpmFormat& format, const std::string& name = "disk.img") {
    const std::string path = NewImageFile(format, name);
    EXPECT_TRUE(fs.Open(path, format, TCpmFileSystem::TAccess::ReadWrite).Ok());
    EXPECT_TRUE(fs.MakeEmpty().Ok());
    return path;
  }

  static std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : data) {
      x = x * 1103515245u + 12345u;
      b = uint8_t(x >> 16);
    }
    return data;
  }

  std::string ReadImage(const std::string& name = "disk.img") { return Folder.Read(name); }

  TScratchFolder Folder;
  int Status = -1;
};
