/*
 * Gives each test its own empty folder, made by mkdtemp under the system temporary directory, with
 * helpers that write, read and test files by name inside it. The destructor deletes the folder and
 * everything it holds, and ignores any error in doing so.
 */
#pragma once
// A fresh folder under the system's temporary directory for tests that touch
// files, removed with everything in it when the test ends.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern's buffer becomes the created
    // path. A failure throws rather than leaving Path_ empty.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Path_ = pattern;
  }
  ~TScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps a failing removal from throwing out of the destructor.
    std::filesystem::remove_all(Path_, ec);
  }
  // Copying is refused because each copy would remove the same folder.
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return Path_; }
  std::string File(const std::string& name) const { return (Path_ / name).string(); }

  std::string Write(const std::string& name, const std::string& content) const {
    // Binary mode keeps bytes such as CR LF exactly as given, and the full path is returned so it
    // can be handed straight to the code under test.
    std::ofstream out(File(name), std::ios::binary);
    out << content;
    return File(name);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& content) const {
    return Write(name, std::string(content.begin(), content.end()));
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

 private:
  std::filesystem::path Path_;
};
