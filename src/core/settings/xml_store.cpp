#include "settings/xml_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string Reason(int error) { return std::generic_category().message(error); }

// Plain XML element and attribute names: a letter or '_' (or any non-ASCII
// byte, left to the UTF-8 it belongs to) first, then also digits, '-' and '.'.
bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  auto isStart = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
  };
  if (!isStart(static_cast<unsigned char>(name.front()))) return false;
  for (unsigned char c : name) {
    if (!isStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads a whole file; on failure returns nullopt with the reason in `error`.
std::optional<std::string> ReadWholeFile(const std::string& path, int& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = errno;
    return std::nullopt;
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    content.append(buffer, n);
    if (n < sizeof buffer) {
      if (std::ferror(file.get())) {
        error = errno ? errno : EIO;
        return std::nullopt;
      }
      return content;
    }
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

struct TStringWriter : pugi::xml_writer {
  explicit TStringWriter(std::string& out) : Out(out) {}
  void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
  std::string& Out;
};

}  // namespace

TXmlStore::TXmlStore() { StartEmpty(); }

TXmlStore::~TXmlStore() {
  if (!Changed_ || FileName_.empty()) return;
  try {
    Save();
  } catch (...) {
    // Nothing may leave a destructor; the changes are lost either way.
  }
}

void TXmlStore::StartEmpty() {
  Document_.reset();
  Document_.append_child(RootName);
  OpenNode_ = pugi::xml_node();
}

void TXmlStore::SetFileName(const std::string& fileName) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(fileName, ec);
  FileName_ = ec ? fileName : absolute.string();
  LoadProblem_.clear();
  KeepAside_ = false;
  Changed_ = false;
  StartEmpty();

  struct stat info {};
  if (::stat(FileName_.c_str(), &info) != 0) {
    // No file yet is the normal first start; anything else is worth telling.
    const int error = errno;
    if (error != ENOENT) LoadProblem_ = "Cannot open " + Quoted(FileName_) + ": " + Reason(error);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    // Not ours to move away; writing will fail and say so.
    LoadProblem_ = Quoted(FileName_) + " is not a regular file";
    return;
  }
  int error = 0;
  const auto content = ReadWholeFile(FileName_, error);
  if (!content) {
    LoadProblem_ = "Cannot read " + Quoted(FileName_) + ": " + Reason(error);
    KeepAside_ = true;
    return;
  }
  pugi::xml_document loaded;
  const auto result = loaded.load_buffer(content->data(), content->size(),
                                         pugi::parse_default | pugi::parse_comments, pugi::encoding_auto);
  if (!result) {
    LoadProblem_ = Quoted(FileName_) + " is not well-formed XML (" + result.description() + " at offset " +
                   std::to_string(result.offset) + ")";
    KeepAside_ = true;
    return;
  }
  int elements = 0;
  for (pugi::xml_node node : loaded.children()) elements += node.type() == pugi::node_element;
  if (elements != 1 || std::string_view(loaded.document_element().name()) != RootName) {
    LoadProblem_ = Quoted(FileName_) + " has no single " + RootName + " root element";
    KeepAside_ = true;
    return;
  }
  Document_.reset(loaded);
}

bool TXmlStore::OpenKey(std::string_view path, bool create) {
  OpenNode_ = pugi::xml_node();
  // Check every part before anything is created.
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!IsXmlName(part))
      throw std::invalid_argument("Invalid configuration key \"" + std::string(path) + "\"");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  pugi::xml_node node = Document_.child(RootName);
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    const std::string part(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    pugi::xml_node child = node.child(part.c_str());
    if (!child) {
      if (!create) return false;
      child = node.append_child(part.c_str());
      Changed_ = true;
    }
    node = child;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  OpenNode_ = node;
  return true;
}

void TXmlStore::CloseKey() { OpenNode_ = pugi::xml_node(); }

std::optional<std::string> TXmlStore::GetAttribute(std::string_view name) const {
  if (!OpenNode_) return std::nullopt;
  const pugi::xml_attribute attribute = OpenNode_.attribute(std::string(name).c_str());
  if (!attribute) return std::nullopt;
  return std::string(attribute.value());
}

void TXmlStore::SetAttribute(std::string_view name, std::string_view value) {
  if (!OpenNode_) throw std::logic_error("No configuration key is open");
  const std::string attributeName(name);
  if (!IsXmlName(attributeName)) {
    throw std::invalid_argument("Invalid configuration attribute \"" + attributeName + "\"");
  }
  pugi::xml_attribute attribute = OpenNode_.attribute(attributeName.c_str());
  if (attribute && value == attribute.value()) return;
  if (!attribute) attribute = OpenNode_.append_attribute(attributeName.c_str());
  attribute.set_value(std::string(value).c_str());
  Changed_ = true;
}

std::string TXmlStore::DocumentText() const {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  TStringWriter writer(text);
  Document_.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return text;
}

bool TXmlStore::Save() {
  LastError_.clear();
  if (!Changed_) return true;
  if (FileName_.empty()) {
    LastError_ = "No configuration file name is set";
    return false;
  }
  if (!WriteFile(DocumentText())) return false;
  Changed_ = false;
  return true;
}

bool TXmlStore::WriteFile(const std::string& text) {
  // A symbolic link stays a link; its target is what gets replaced.
  std::string target = FileName_;
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) target = resolved.string();
  }
  const std::string temporary = target + ".tmp";
  const std::string keptAside = target + ".bak";

  auto fail = [&](const std::string& what, const std::string& path, int error) {
    LastError_ = what + " " + Quoted(path) + ": " + Reason(error);
    return false;
  };

  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int error = errno;
    return fail("Cannot create", temporary, error);
  }
  // The new file keeps the permissions the user gave the old one.
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(fd, info.st_mode & 07777);
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return fail("Cannot write", temporary, error);
  }

  bool movedAside = false;
  if (KeepAside_) {
    if (::rename(target.c_str(), keptAside.c_str()) == 0) {
      movedAside = true;
    } else if (errno != ENOENT) {  // gone meanwhile: nothing left to keep
      const int error = errno;
      ::unlink(temporary.c_str());
      return fail("Cannot keep the unreadable file as", keptAside, error);
    }
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    if (movedAside) ::rename(keptAside.c_str(), target.c_str());
    return fail("Cannot replace", target, error);
  }
  KeepAside_ = false;

  // Make the rename itself durable; the file is in place either way.
  const std::string folder = std::filesystem::path(target).parent_path().string();
  const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}
