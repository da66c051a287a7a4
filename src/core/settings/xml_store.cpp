#include "settings/xml_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

TXmlFileProblem::TFileType FileTypeOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return TXmlFileProblem::TFileType::Folder;
    case S_IFIFO: return TXmlFileProblem::TFileType::Fifo;
    case S_IFSOCK: return TXmlFileProblem::TFileType::Socket;
    case S_IFCHR:
    case S_IFBLK: return TXmlFileProblem::TFileType::Device;
    default: return TXmlFileProblem::TFileType::Other;
  }
}

const char* FileTypeText(TXmlFileProblem::TFileType type) {
  switch (type) {
    case TXmlFileProblem::TFileType::Folder: return "a folder";
    case TXmlFileProblem::TFileType::Fifo: return "a FIFO";
    case TXmlFileProblem::TFileType::Socket: return "a socket";
    case TXmlFileProblem::TFileType::Device: return "a device";
    case TXmlFileProblem::TFileType::Other: break;
  }
  return "a special file";
}

const char* StepText(TXmlFileProblem::TStep step) {
  switch (step) {
    case TXmlFileProblem::TStep::Open: return "Cannot open";
    case TXmlFileProblem::TStep::Read: return "Cannot read";
    case TXmlFileProblem::TStep::FollowLink: return "Cannot follow the symbolic link";
    case TXmlFileProblem::TStep::Examine: return "Cannot examine";
    case TXmlFileProblem::TStep::CreateTemporary: return "Cannot create a temporary file next to";
    case TXmlFileProblem::TStep::SetPermissions: return "Cannot set the permissions of";
    case TXmlFileProblem::TStep::Write: return "Cannot write";
    case TXmlFileProblem::TStep::KeepBackup: return "Cannot keep a backup of the unusable";
    case TXmlFileProblem::TStep::Replace: return "Cannot replace";
  }
  return "Cannot use";
}

// "<name>.bak", then "<name>.bak.1", ...
constexpr int MaxBackups = 1000;
std::string BackupName(const std::string& target, int number) {
  return target + ".bak" + (number == 0 ? std::string() : "." + std::to_string(number));
}

// ---------------------------------------------------------------------------
// UTF-8 and the characters XML 1.0 allows.

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

struct TDecoded {
  char32_t CodePoint;
  size_t Length;  // bytes taken; for a bad sequence, its longest well-formed start (at least 1)
  bool Valid;
};

// Decodes the character at text[at]. A bad sequence is reported with the
// length of its longest start that could still have become a character, so
// each bad sequence turns into one U+FFFD as Unicode recommends.
TDecoded DecodeUtf8(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  size_t following;
  char32_t codePoint;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the next byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    following = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    following = 2;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    following = 3;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {0, 1, false};
  }
  for (size_t i = 1; i <= following; ++i) {
    if (at + i >= text.size()) return {0, i, false};
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (next < low || next > high) return {0, i, false};
    low = 0x80;
    high = 0xBF;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, following + 1, true};
}

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An XML 1.0 name in UTF-8, without ':': keys are plain names, and a prefix
// nobody declared would make the file fail namespace-aware readers.
bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t at = 0; at < name.size();) {
    const TDecoded c = DecodeUtf8(name, at);
    if (!c.Valid || !(at == 0 ? IsNameStartChar(c.CodePoint) : IsNameChar(c.CodePoint))) return false;
    at += c.Length;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing the document. pugixml's own writer indents by the full depth (a
// deep document grows with the square of its depth) and passes on bytes and
// control characters that XML 1.0 does not allow, so the store writes the
// few kinds of node it keeps itself.

// Indentation grows down to the deepest level the store itself uses
// (CONFIG/Forms/<form>/<key>) and one more; deeper content, which only a
// hand-edited file can have, is written at that indentation.
constexpr size_t MaxIndentLevel = 4;

enum class TTextKind { Content, Attribute };

// Appends text with what cannot stand in it escaped. A bad UTF-8 sequence and
// every character XML 1.0 does not allow become U+FFFD, so the file stays
// readable and a mangled value (a path, say) cannot silently turn into
// another valid one.
void AppendEscaped(std::string& out, std::string_view text, TTextKind kind) {
  for (size_t at = 0; at < text.size();) {
    const TDecoded c = DecodeUtf8(text, at);
    if (!c.Valid || !IsXmlChar(c.CodePoint)) {
      out += ReplacementCharacter;
    } else {
      switch (c.CodePoint) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;    // never "]]>"
        case '\r': out += "&#13;"; break;  // a parser would turn a raw one into a line feed
        case '"':
          if (kind == TTextKind::Attribute)
            out += "&quot;";
          else
            out += '"';
          break;
        case '\t':
        case '\n':
          // A parser turns raw tabs and line ends in an attribute into spaces.
          if (kind == TTextKind::Attribute)
            out += c.CodePoint == '\t' ? "&#9;" : "&#10;";
          else
            out += char(c.CodePoint);
          break;
        default: out.append(text.substr(at, c.Length));
      }
    }
    at += c.Length;
  }
}

// A comment may not hold "--" nor end in '-'.
void AppendComment(std::string& out, std::string_view text) {
  out += "<!--";
  bool afterDash = false;
  for (size_t at = 0; at < text.size();) {
    const TDecoded c = DecodeUtf8(text, at);
    if (!c.Valid || !IsXmlChar(c.CodePoint)) {
      out += ReplacementCharacter;
    } else {
      if (c.CodePoint == '-' && afterDash) out += ' ';
      out.append(text.substr(at, c.Length));
    }
    afterDash = c.Valid && c.CodePoint == '-';
    at += c.Length;
  }
  if (afterDash) out += ' ';
  out += "-->";
}

void AppendIndent(std::string& out, size_t level) { out.append(2 * std::min(level, MaxIndentLevel), ' '); }

bool IsText(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Writes an element's start tag; an attribute whose name XML cannot carry,
// or the second of two with one name (pugixml reads both), is left out.
void AppendStartTag(std::string& out, pugi::xml_node element) {
  out += '<';
  out += element.name();
  // Elements have a few attributes; only a hand-made file has so many that
  // looking back at each one's predecessors would take long.
  constexpr size_t FewAttributes = 8;
  size_t count = 0;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute && count <= FewAttributes;
       attribute = attribute.next_attribute())
    ++count;
  std::unordered_set<std::string_view> seen;
  for (pugi::xml_attribute attribute : element.attributes()) {
    const std::string_view name = attribute.name();
    if (!IsXmlName(name)) continue;
    if (count > FewAttributes) {
      if (!seen.insert(name).second) continue;
    } else {
      bool repeated = false;
      for (pugi::xml_attribute before = attribute.previous_attribute(); before && !repeated;
           before = before.previous_attribute())
        repeated = name == before.name();
      if (repeated) continue;
    }
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, attribute.value(), TTextKind::Attribute);
    out += '"';
  }
}

// Writes the element and everything in it without recursion, so no depth of
// nesting can exhaust the stack. An element that holds text is written on
// one line with its content exactly as it is; added line breaks would become
// part of the text.
void AppendElement(std::string& out, pugi::xml_node root) {
  pugi::xml_node node = root;
  size_t level = 0;
  bool inlined = false;
  size_t inlinedFrom = 0;  // level of the element whose content is on one line
  for (;;) {
    bool descended = false;
    if (node.type() == pugi::node_element && IsXmlName(node.name())) {
      if (!inlined) AppendIndent(out, level);
      AppendStartTag(out, node);
      if (!node.first_child()) {
        out += " />";
        if (!inlined) out += '\n';
      } else {
        out += '>';
        if (!inlined) {
          bool holdsText = false;
          for (pugi::xml_node child : node.children()) holdsText = holdsText || IsText(child);
          if (holdsText) {
            inlined = true;
            inlinedFrom = level;
          } else {
            out += '\n';
          }
        }
        node = node.first_child();
        ++level;
        descended = true;
      }
    } else if (IsText(node)) {
      AppendEscaped(out, node.value(), TTextKind::Content);  // only inside an inlined element
    } else if (node.type() == pugi::node_comment) {
      if (!inlined) AppendIndent(out, level);
      AppendComment(out, node.value());
      if (!inlined) out += '\n';
    }
    // An element whose name XML cannot carry is left out with everything in
    // it; so is anything else pugixml may hold (it keeps no other kinds here).
    if (descended) continue;
    for (;;) {
      if (level == 0) return;
      if (pugi::xml_node next = node.next_sibling()) {
        node = next;
        break;
      }
      node = node.parent();
      --level;
      if (!inlined) AppendIndent(out, level);
      out += "</";
      out += node.name();
      out += '>';
      if (inlined && inlinedFrom == level) inlined = false;
      if (!inlined) out += '\n';
    }
  }
}

void AppendDocument(std::string& out, const pugi::xml_document& document) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The root element and comments around it; nothing else may stand there.
  for (pugi::xml_node node : document.children()) {
    if (node.type() == pugi::node_element || node.type() == pugi::node_comment) AppendElement(out, node);
  }
}

// ---------------------------------------------------------------------------
// Files.

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the settings file at `path`, which stat() found to be a regular file
// of at most TXmlStore::MaxFileSize bytes. Opened without blocking and checked
// again on the open descriptor, so a FIFO put in its place meanwhile cannot
// hold the program up; read only up to the limit, so neither can a file that
// keeps growing.
std::optional<std::string> ReadSettingsFile(const std::string& path, TXmlFileProblem& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = {TXmlFileProblem::TKind::SystemError, TXmlFileProblem::TStep::Open, {}, path, errno, 0};
    return std::nullopt;
  }
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    problem = {TXmlFileProblem::TKind::SystemError, TXmlFileProblem::TStep::Examine, {}, path, errno, 0};
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = {TXmlFileProblem::TKind::NotRegularFile, {}, FileTypeOf(info.st_mode), path, 0, 0};
    return std::nullopt;
  }
  std::string content;
  content.reserve(
      size_t(std::min<uint64_t>(uint64_t(std::max<off_t>(info.st_size, 0)), TXmlStore::MaxFileSize)));
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = {TXmlFileProblem::TKind::SystemError, TXmlFileProblem::TStep::Read, {}, path, errno, 0};
      return std::nullopt;
    }
    if (n == 0) return content;
    if (content.size() + size_t(n) > TXmlStore::MaxFileSize) {
      problem = {TXmlFileProblem::TKind::TooLarge, {}, {}, path, 0, 0};
      return std::nullopt;
    }
    content.append(buffer, size_t(n));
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

// Follows a chain of symbolic links to the file it leads to, which need not
// exist yet. Returns false with errno set when the chain cannot be followed.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    std::string link(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return false;
    if (size_t(length) >= link.size()) {  // changed meanwhile: read it again
      continue;
    }
    link.resize(size_t(length));
    const std::filesystem::path next(link);
    path = next.is_absolute() ? link : (std::filesystem::path(path).parent_path() / next).string();
  }
  errno = ELOOP;
  return false;
}

// A new file next to `target`, created exclusively under a name nobody else
// has used, so nothing planted there (a link to another file, say) is ever
// written through. The kernel applies the umask to the mode as for any new
// file.
int CreateUniqueFile(const std::string& target, std::string& name) {
  static uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^ uint64_t(now.tv_nsec) ^
                   (uint64_t(now.tv_sec) << 30) ^ reinterpret_cast<uintptr_t>(&name);
  static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    state += 0x9E3779B97F4A7C15ull * ++counter;  // splitmix64
    uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    bits ^= bits >> 31;
    name = target + ".tmp.";
    for (int i = 0; i < 8; ++i, bits /= 62) name += Alphabet[bits % 62];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary file: closed and removed when it goes out of scope unless it
// was put in place, whichever way the save ends.
struct TTemporaryFile {
  std::string Name;
  int Fd = -1;
  bool Placed = false;
  ~TTemporaryFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Placed && !Name.empty()) ::unlink(Name.c_str());
  }
};

// Gives the file at `target` a backup name that is not taken yet
// ("<name>.bak", then "<name>.bak.1", ...), never replacing an existing one.
// A hard link keeps the file in place under its own name until the new one
// replaces it; where the file system has no hard links it is renamed, but
// never over another file. `kept` receives the name, `linked` the method.
bool KeepBackup(const std::string& target, std::string& kept, bool& linked, int& error) {
  for (int number = 0; number < MaxBackups; ++number) {
    kept = BackupName(target, number);
    if (::link(target.c_str(), kept.c_str()) == 0) {
      linked = true;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) {
      error = errno;
      return false;
    }
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      linked = false;
      return true;
    }
    if (errno == EEXIST) continue;
    error = errno;
    return false;
  }
  error = EEXIST;
  return false;
}

// The name KeepBackup would choose now.
std::string FreeBackupName(const std::string& target) {
  for (int number = 0; number < MaxBackups; ++number) {
    std::string name = BackupName(target, number);
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
  }
  return {};
}

}  // namespace

std::string TXmlFileProblem::Reason() const {
  return Error ? std::generic_category().message(Error) : std::string();
}

std::string DescribeLoadProblem(const TXmlFileProblem& problem) {
  using TKind = TXmlFileProblem::TKind;
  switch (problem.Kind) {
    case TKind::None: return {};
    case TKind::NotRegularFile:
      return Quoted(problem.Path) + " is " + FileTypeText(problem.FileType) + ", not a regular file";
    case TKind::TooLarge:
      return Quoted(problem.Path) + " is larger than " +
             std::to_string(TXmlStore::MaxFileSize / (1024 * 1024)) + " MB, too large for a settings file";
    case TKind::NotXml:
      return Quoted(problem.Path) + " is not well-formed XML (at offset " + std::to_string(problem.Offset) +
             ")";
    case TKind::NoRootElement:
      return Quoted(problem.Path) + " has no single " + TXmlStore::RootName + " root element";
    case TKind::SystemError:
      return std::string(StepText(problem.Step)) + " " + Quoted(problem.Path) + ": " + problem.Reason();
    case TKind::OutOfMemory: return "Not enough memory to read the configuration file";
  }
  return {};
}

std::string DescribeSaveProblem(const TXmlFileProblem& problem) {
  using TKind = TXmlFileProblem::TKind;
  switch (problem.Kind) {
    case TKind::None: return {};
    case TKind::NotRegularFile:
      return Quoted(problem.Path) + " is " + FileTypeText(problem.FileType) +
             ", not a regular file; it is left as it is";
    case TKind::SystemError:
      return std::string(StepText(problem.Step)) + " " + Quoted(problem.Path) + ": " + problem.Reason();
    case TKind::OutOfMemory: return "Not enough memory to write the configuration file";
    default: return "Cannot write the configuration file " + Quoted(problem.Path);
  }
}

TXmlStore::TXmlStore() { StartEmpty(); }

TXmlStore::~TXmlStore() {
  if (SaveCalled_ || !Changed_ || FileName_.empty()) return;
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

void TXmlStore::SetLoadFailure(TXmlFileProblem problem, bool keepAside) {
  LoadFailure_ = std::move(problem);
  LoadProblem_ = DescribeLoadProblem(LoadFailure_);
  KeepAside_ = keepAside;
  if (keepAside) {
    // The backup goes next to the file a symbolic link leads to, as the save does.
    std::string target = FileName_;
    if (FollowLinks(target)) BackupFileName_ = FreeBackupName(target);
  }
  StartEmpty();
}

void TXmlStore::SetFileName(const std::string& fileName) {
  using TKind = TXmlFileProblem::TKind;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(fileName, ec);
  FileName_ = ec ? fileName : absolute.string();
  LoadProblem_.clear();
  LoadFailure_ = {};
  BackupFileName_.clear();
  KeepAside_ = false;
  Changed_ = false;
  SaveCalled_ = false;
  StartEmpty();

  struct stat info {};
  if (::stat(FileName_.c_str(), &info) != 0) {
    // No file yet is the normal first start; anything else is worth telling.
    const int error = errno;
    if (error != ENOENT)
      SetLoadFailure({TKind::SystemError, TXmlFileProblem::TStep::Open, {}, FileName_, error, 0}, false);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    // Not ours to move away; writing will fail and say so.
    SetLoadFailure({TKind::NotRegularFile, {}, FileTypeOf(info.st_mode), FileName_, 0, 0}, false);
    return;
  }
  if (uint64_t(info.st_size) > MaxFileSize) {
    SetLoadFailure({TKind::TooLarge, {}, {}, FileName_, 0, 0}, true);
    return;
  }
  std::optional<std::string> content;
  TXmlFileProblem problem;
  try {
    content = ReadSettingsFile(FileName_, problem);
  } catch (const std::bad_alloc&) {
    problem = {TKind::OutOfMemory, {}, {}, FileName_, 0, 0};
  }
  if (!content) {
    // A file swapped for a FIFO meanwhile is not ours to move either.
    const bool keepAside = problem.Kind != TKind::NotRegularFile;
    SetLoadFailure(std::move(problem), keepAside);
    return;
  }
  // Parsed in place: a copy of a large document would double its memory.
  Document_.reset();
  const auto result = Document_.load_buffer(content->data(), content->size(),
                                            pugi::parse_default | pugi::parse_comments, pugi::encoding_auto);
  if (!result) {
    SetLoadFailure({TKind::NotXml, {}, {}, FileName_, 0, uint64_t(std::max<ptrdiff_t>(result.offset, 0))},
                   true);
    return;
  }
  int elements = 0;
  for (pugi::xml_node node : Document_.children()) elements += node.type() == pugi::node_element;
  if (elements != 1 || std::string_view(Document_.document_element().name()) != RootName) {
    SetLoadFailure({TKind::NoRootElement, {}, {}, FileName_, 0, 0}, true);
    return;
  }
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
  std::string text;
  AppendDocument(text, Document_);
  return text;
}

bool TXmlStore::Save() {
  using TKind = TXmlFileProblem::TKind;
  SaveCalled_ = true;
  // Called at exit: whatever goes wrong becomes the failure, nothing escapes.
  try {
    LastError_.clear();
    SaveFailure_ = {};
    if (!Changed_) return true;
    if (ReadOnly_) {
      LastError_ = "The configuration file is open for reading only";
      return false;
    }
    if (FileName_.empty()) {
      LastError_ = "No configuration file name is set";
      SaveFailure_.Kind = TKind::SystemError;
      SaveFailure_.Error = ENOENT;
      return false;
    }
    if (!WriteFile(DocumentText())) return false;
    Changed_ = false;
    return true;
  } catch (...) {
    // Only allocation can fail here; the texts fall back to fixed ones.
    SaveFailure_.Kind = TKind::OutOfMemory;
    SaveFailure_.Path.clear();
    LastError_.clear();
    try {
      LastError_ = DescribeSaveProblem(SaveFailure_);
    } catch (...) {
    }
  }
  return false;
}

bool TXmlStore::FailSave(TXmlFileProblem problem) {
  SaveFailure_ = std::move(problem);
  LastError_ = DescribeSaveProblem(SaveFailure_);
  return false;
}

bool TXmlStore::WriteFile(const std::string& text) {
  using TStep = TXmlFileProblem::TStep;
  auto fail = [&](TStep step, const std::string& path, int error) {
    return FailSave({TXmlFileProblem::TKind::SystemError, step, {}, path, error, 0});
  };

  // A symbolic link stays a link; the file it leads to is what gets replaced
  // (or created, when the link leads nowhere yet).
  std::string target = FileName_;
  if (!FollowLinks(target)) {
    const int error = errno;
    return fail(TStep::FollowLink, FileName_, error);
  }
  // Only a regular file is ever replaced: a FIFO, a device, a socket or a
  // folder under this name is the user's business, not an old settings file.
  struct stat old {};
  bool exists = false;
  if (::stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode))
      return FailSave({TXmlFileProblem::TKind::NotRegularFile, {}, FileTypeOf(old.st_mode), target, 0, 0});
    exists = true;
  } else if (errno != ENOENT) {
    const int error = errno;
    return fail(TStep::Examine, target, error);
  }

  TTemporaryFile temporary;
  temporary.Fd = CreateUniqueFile(target, temporary.Name);
  if (temporary.Fd < 0) {
    const int error = errno;
    temporary.Name.clear();  // not ours
    return fail(TStep::CreateTemporary, target, error);
  }
  // The new file keeps the permissions the user gave the old one, but its
  // owner can always read and write it: a file the next run cannot read
  // would be kept aside as unusable at every start.
  struct stat created {};
  if (::fstat(temporary.Fd, &created) != 0) {
    const int error = errno;
    return fail(TStep::Examine, temporary.Name, error);
  }
  const mode_t mode = ((exists ? old.st_mode : created.st_mode) & 0777) | S_IRUSR | S_IWUSR;
  if ((created.st_mode & 07777) != mode && ::fchmod(temporary.Fd, mode) != 0) {
    const int error = errno;
    return fail(TStep::SetPermissions, temporary.Name, error);
  }
  if (!WriteAll(temporary.Fd, text) || ::fsync(temporary.Fd) != 0) {
    const int error = errno;
    return fail(TStep::Write, temporary.Name, error);
  }
  const int fd = temporary.Fd;
  temporary.Fd = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    return fail(TStep::Write, temporary.Name, error);
  }

  // The unusable old file is kept under a name of its own first.
  std::string kept;
  bool linked = false;
  if (KeepAside_ && exists) {
    int error = 0;
    if (!KeepBackup(target, kept, linked, error)) return fail(TStep::KeepBackup, target, error);
  }
  if (::rename(temporary.Name.c_str(), target.c_str()) != 0) {
    const int error = errno;
    if (!kept.empty()) {
      // Undo the backup so the next attempt does not make another one.
      if (linked)
        ::unlink(kept.c_str());
      else
        ::renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    }
    return fail(TStep::Replace, target, error);
  }
  temporary.Placed = true;
  KeepAside_ = false;
  if (!kept.empty()) BackupFileName_ = kept;

  // Make the rename itself durable; the file is in place either way.
  const std::string folder = std::filesystem::path(target).parent_path().string();
  const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}
