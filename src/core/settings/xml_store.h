#pragma once
// A small keyed store over one XML document with the root element CONFIG. A
// key path such as "Memory/RomSize" names nested elements below the root;
// values are text attributes of the element the path names.
//
// The document lives in memory. It is written back only by Save, or, for an
// owner that never calls Save, when the store is destroyed with changes
// pending; an owner that calls Save decides itself what happens after a
// failure (retry, or leave without saving). Writing is always safe:
// - into a temporary file created exclusively under a fresh name in the same
//   folder, synced, then renamed over the old file, so an interrupted write
//   never leaves a truncated file and nothing planted in the folder is
//   written through; the temporary file is removed on every failure;
// - only over a regular file: a FIFO, device, socket or folder of that name
//   (also behind a symbolic link) is left alone and Save fails. A symbolic
//   link is kept and the file it leads to is written;
// - with the old file's permissions, plus read and write for its owner;
// - as well-formed XML 1.0 in UTF-8: bad UTF-8 and characters XML does not
//   allow become U+FFFD; elements and attributes read from a file whose names
//   XML cannot carry, and repeated attributes, are left out;
// - indented only to a few levels, so the size stays linear in the content.
// A file that exists but cannot be read or parsed, or is larger than any
// settings file can sensibly be, is treated as absent and kept as
// "<name>.bak" (or "<name>.bak.1", ".bak.2", ... when that is taken; a backup
// is never replaced) just before the first new file replaces it.
//
// Problems come as a TXmlFileProblem, so the program can word them in its
// own language; LoadProblem and LastError give the same in English.

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

// What went wrong with the file.
struct TXmlFileProblem {
  enum class TKind : uint8_t {
    None,
    NotRegularFile,  // Path is a folder, FIFO, device or socket (FileType)
    TooLarge,        // over TXmlStore::MaxFileSize
    NotXml,          // not well-formed; Offset is where reading stopped
    NoRootElement,   // well-formed, but not one CONFIG element
    SystemError,     // Step failed on Path with the system's Error
    OutOfMemory,
  };
  enum class TStep : uint8_t {
    Open,
    Read,
    FollowLink,
    Examine,
    CreateTemporary,
    SetPermissions,
    Write,
    KeepBackup,
    Replace
  };
  enum class TFileType : uint8_t { Folder, Fifo, Socket, Device, Other };

  TKind Kind = TKind::None;
  TStep Step = TStep::Open;
  TFileType FileType = TFileType::Other;
  std::string Path;
  int Error = 0;
  uint64_t Offset = 0;

  explicit operator bool() const { return Kind != TKind::None; }
  // The system's text for Error, in the language of the user's locale.
  std::string Reason() const;
};

// The problem in English, with the path.
std::string DescribeLoadProblem(const TXmlFileProblem& problem);
std::string DescribeSaveProblem(const TXmlFileProblem& problem);

class TXmlStore {
 public:
  static constexpr const char* RootName = "CONFIG";
  // No settings file comes near this; a larger one is not read at all.
  static constexpr uint64_t MaxFileSize = 16 * 1024 * 1024;

  TXmlStore();
  // Writes pending changes if Save was never called; a failure is swallowed.
  ~TXmlStore();
  TXmlStore(const TXmlStore&) = delete;
  TXmlStore& operator=(const TXmlStore&) = delete;

  // Loads the file, or starts an empty document when there is none or it
  // cannot be used (LoadProblem then says why). The name is made absolute
  // here so a later change of the working directory cannot move the file.
  // Neither a FIFO nor a file that grows while it is read can hold it up.
  void SetFileName(const std::string& fileName);
  const std::string& FileName() const { return FileName_; }
  const std::string& LoadProblem() const { return LoadProblem_; }
  const TXmlFileProblem& LoadFailure() const { return LoadFailure_; }
  // Where the unusable file will be kept when the first save replaces it (the
  // first free backup name as of loading), and after that save where it was
  // kept; empty when nothing is kept.
  const std::string& BackupFileName() const { return BackupFileName_; }

  // Opens the element the path names, creating the missing elements when
  // `create` is set. Returns false when it does not exist (and nothing is
  // created). Each part of the path must be a plain XML name; anything else
  // throws std::invalid_argument, since it could not be written back.
  bool OpenKey(std::string_view path, bool create);
  void CloseKey();

  // Attributes of the open key; reading with no key open finds nothing,
  // writing with no key open throws std::logic_error. Writing the value
  // already stored changes nothing.
  std::optional<std::string> GetAttribute(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view value);

  bool Changed() const { return Changed_; }
  // From now on changes stay in memory: neither Save nor the destructor
  // writes the file (for a reader that lays its own values over the stored
  // ones, as the headless runner does with its options).
  void SetReadOnly() { ReadOnly_ = true; }
  // Writes the document if it changed. Returns false with LastError set when
  // it could not; the old file is then untouched and the changes stay pending.
  // Never throws. Once called, the destructor leaves the file to the caller.
  bool Save();
  const std::string& LastError() const { return LastError_; }
  const TXmlFileProblem& SaveFailure() const { return SaveFailure_; }

  // The text Save would write.
  std::string DocumentText() const;

 private:
  void StartEmpty();
  void SetLoadFailure(TXmlFileProblem problem, bool keepAside);
  bool WriteFile(const std::string& text);
  bool FailSave(TXmlFileProblem problem);

  pugi::xml_document Document_;
  pugi::xml_node OpenNode_;
  std::string FileName_;
  std::string LoadProblem_;
  TXmlFileProblem LoadFailure_;
  std::string BackupFileName_;
  std::string LastError_;
  TXmlFileProblem SaveFailure_;
  bool Changed_ = false;
  bool SaveCalled_ = false;
  bool ReadOnly_ = false;
  // The file on disk could not be used and must be kept before it is replaced.
  bool KeepAside_ = false;
};
