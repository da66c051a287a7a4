// The CP/M session fixture the end-to-end CP/M suites share: CP/M booted
// from its ROM in kestrel-run with keys typed, and the disks checked with
// cpmtools through the repository's diskdefs.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "run_options.h"
#include "scratch_folder.h"

// Typed last: the CCP's answer to an unknown command ends the run.
const std::string kSentinel = "ZZ\r";
const std::string kSentinelAnswer = "\r\nZZ?";

class Cpm : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(KESTREL_CPM_DISK, Folder.File("a.img"));
    std::filesystem::copy_file(KESTREL_CPM_BLANK, Folder.File("b.img"));
    std::filesystem::copy_file(KESTREL_DISKDEFS, Folder.File("diskdefs"));
  }

  // Boots CP/M from its ROM with a.img in drive 0 and `driveB` in drive 1,
  // types `keys` and the sentinel; returns the output from the first prompt.
  // With `until` given, nothing more is typed and the run ends at that text.
  std::string Session(const std::string& keys, const std::string& driveB = "b.img",
                      std::vector<std::string> extra = {}, const std::string& until = "") {
    std::vector<std::string> args{"--rom",
                                  KESTREL_CPM_ROM,
                                  "--fdd0",
                                  "a.img",
                                  "--deterministic",
                                  "--type",
                                  Escaped(until.empty() ? keys + kSentinel : keys),
                                  "--until-output",
                                  Escaped(until.empty() ? kSentinelAnswer : until),
                                  "--timeout",
                                  "240"};
    if (!driveB.empty()) args.insert(args.end(), {"--fdd1", driveB});
    args.insert(args.end(), extra.begin(), extra.end());
    Last = RunKestrel(args, Folder.Path());
    EXPECT_EQ(Last.ExitCode, ExitStopped) << Last.Err << Last.Out;
    const size_t prompt = Last.Out.find("A>");
    return prompt == std::string::npos ? Last.Out : Last.Out.substr(prompt);
  }

  // A shell command in the folder (cpmtools find the diskdefs there);
  // returns its output and sets Status.
  std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(("cd '" + Folder.Path().string() + "' && " + command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    Status = pclose(pipe);
    return out;
  }

  // The files of an image by user number: "0:hello.com" and so on.
  std::set<std::string> Files(const std::string& image, const std::string& format = "kestrel-720k") {
    std::set<std::string> files;
    const std::string listing = Shell("cpmls -f " + format + " " + image);
    std::string user = "?";
    size_t at = 0;
    while (at < listing.size()) {
      size_t end = listing.find('\n', at);
      if (end == std::string::npos) end = listing.size();
      const std::string line = listing.substr(at, end - at);
      if (!line.empty() && line.back() == ':') {
        user = line.substr(0, line.size() - 1);
      } else if (!line.empty()) {
        files.insert(user + ":" + line);
      }
      at = end + 1;
    }
    return files;
  }

  // fsck.cpm finds nothing to mend.
  void ExpectClean(const std::string& image, const std::string& format = "kestrel-720k") {
    const std::string report = Shell("fsck.cpm -n -f " + format + " " + image);
    EXPECT_EQ(Status, 0) << report;
    EXPECT_EQ(report.find("Error"), std::string::npos) << report;
  }

  // A file copied out of an image with cpmcp.
  std::string CopyOut(const std::string& image, const std::string& name,
                      const std::string& format = "kestrel-720k") {
    Shell("rm -f out.bin && cpmcp -f " + format + " " + image + " '0:" + name + "' out.bin");
    return Folder.Read("out.bin");
  }

  void CopyIn(const std::string& image, const std::string& name, const std::string& content,
              const std::string& format = "kestrel-720k") {
    Folder.Write("in.bin", content);
    const std::string report = Shell("cpmcp -f " + format + " " + image + " in.bin '0:" + name + "'");
    ASSERT_EQ(Status, 0) << report;
  }

  TScratchFolder Folder;
  TRun Last;
  int Status = -1;
};
