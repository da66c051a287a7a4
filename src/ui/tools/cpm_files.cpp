/*
 * Wraps one CP/M file system on an image file for the copy window and gives every outcome as
 * German text. SourcesForImage picks formats by the file's size. Open keeps the image open for
 * reading in Fs. Every change (Add, Delete, Rename, SetAttributes) goes through Change: it checks
 * WriteRefusal, closes the reader, borrows the file from the host, applies the change through a
 * separate writer, and then reopens the reader on the same source. Add and Delete check their
 * whole batch before Change runs.
 */
#include "tools/cpm_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "cpmfs/cpm_name.h"
#include "cpmfs/text_mode.h"
#include "tools/cpm_image_tools.h"

namespace {

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

// Truncates rather than rounds: 737280 bytes give "720 KB". From 10 MiB upward the unit is MB, so
// 10485760 gives "10 MB".
std::string Size(int64_t bytes) {
  char text[32];
  if (bytes >= 10 * 1024 * 1024)
    std::snprintf(text, sizeof text, "%lld MB", static_cast<long long>(bytes >> 20));
  else
    std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(bytes >> 10));
  return text;
}

// Only exact sizes count; an image one byte larger is matched against the floppy formats instead.
bool IsHddSize(int64_t bytes) {
  for (const int mb : {8, 16, 32, 64})
    if (bytes == int64_t(mb) << 20) return true;
  return false;
}

}  // namespace

std::vector<TCpmImageSource> SourcesForImage(const std::string& path, const std::string& captionPrefix) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(path, ec);
  std::vector<TCpmImageSource> sources;
  if (ec) return sources;
  if (IsHddSize(int64_t(bytes))) {
    // One source for each whole 8 MiB slice, lettered from C: a 32 MiB image gives C: to F:.
    for (int slice = 0; int64_t(slice + 1) * (8 << 20) <= int64_t(bytes); ++slice)
      sources.push_back(
          {captionPrefix + "Festplatte " + std::string(1, char('C' + slice)) + ": (" + path + ")", path,
           HddSliceFormat(slice)});
    return sources;
  }
  for (const TCpmFormat& format : BuiltinFormats())
    if (format.Name.rfind("kestrel-hd", 0) != 0 && format.ImageBytes() == int64_t(bytes))
      sources.push_back({captionPrefix + path + " (" + format.Name + ")", path, format});
  return sources;
}

TCpmNameChoice CpmNameForHostFile(const std::string& hostFileName, bool upperCase) {
  TCpmNameChoice choice;
  choice.Name = upperCase ? UpperCaseCpmName(hostFileName) : hostFileName;
  const TCpmNameCheck check = CheckCpmName(choice.Name);
  // Name is filled even when it is refused, so the caller can show the name it tried.
  if (!check.Ok()) choice.Refusal = CpmNameProblemGerman(choice.Name, check.Problem, check.Character);
  return choice;
}

std::string TCpmImageFiles::Open(const TCpmImageSource& source) {
  Fs.Close();
  // Current changes even when opening fails, and Change reopens from it.
  Current = source;
  // As the file system decides: no write permission bit is read-only even
  // for a user the system would let write.
  std::error_code ec;
  const auto permissions = std::filesystem::status(source.Path, ec).permissions();
  using std::filesystem::perms;
  // Either test alone makes the image read-only: access checks this process's rights, and the mode
  // bits check whether any write bit is set at all.
  FileReadOnly =
      ::access(source.Path.c_str(), W_OK) != 0 ||
      (permissions & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
  const TCpmError error = Fs.Open(source.Path, source.Format, TCpmFileSystem::TAccess::Read);
  if (error) return "Das Image " + Quoted(source.Path) + " lässt sich nicht lesen: " + CpmErrorGerman(error);
  return {};
}

std::vector<TCpmFileInfo> TCpmImageFiles::Files(int user) const {
  std::vector<TCpmFileInfo> files;
  if (!Fs.IsOpen()) return files;
  // List covers all user areas; only the entries of `user` are kept.
  for (TCpmFileInfo& file : Fs.List())
    if (file.User == user) files.push_back(std::move(file));
  return files;
}

std::string TCpmImageFiles::SpaceText() const {
  if (!Fs.IsOpen()) return {};
  const TCpmSpace space = Fs.Space();
  return "Frei: " + Size(space.FreeBytes()) + " von " + Size(space.TotalBytes()) + ", " +
         std::to_string(space.FreeEntries) + " von " + std::to_string(space.TotalEntries) +
         " Verzeichniseinträgen";
}

std::string TCpmImageFiles::DamageText() const {
  if (!Fs.IsOpen()) return {};
  const std::vector<TCpmProblem> problems = Fs.Check();
  if (problems.empty()) return {};
  return "Das Verzeichnis ist beschädigt (" + std::to_string(problems.size()) +
         (problems.size() == 1 ? " Fehler" : " Fehler") +
         ", etwa Blöcke außerhalb der Disk oder doppelt vergeben): das Image wird nur gelesen.";
}

std::string TCpmImageFiles::WriteRefusal() const {
  if (!Fs.IsOpen()) return "Kein Image geöffnet.";
  // The host's reason comes first, then the file's own read-only state, then damage to the
  // directory.
  if (Host.WriteRefusal)
    if (std::string why = Host.WriteRefusal(Current.Path); !why.empty()) return why;
  if (FileReadOnly) return "Die Image-Datei darf nur gelesen werden: das Image wird nur gelesen.";
  return DamageText();
}

std::string TCpmImageFiles::Change(const std::function<TCpmError(TCpmFileSystem&)>& change) {
  if (std::string why = WriteRefusal(); !why.empty()) return why + " Nichts wurde geändert.";
  // The reader is closed before the writer opens the same file.
  Fs.Close();
  // Without a Lend hook, nothing is lent and nothing is given back.
  std::function<void()> giveBack = Host.Lend ? Host.Lend(Current.Path) : std::function<void()>{};
  std::string message;
  {
    TCpmFileSystem writer;
    TCpmError error = writer.Open(Current.Path, Current.Format, TCpmFileSystem::TAccess::ReadWrite);
    if (!error) error = change(writer);
    if (error) message = CpmErrorGerman(error);
  }
  if (giveBack) giveBack();
  // Reopened even after a failed change, so reading shows what the image now holds; a problem with
  // reopening is appended to the change's message.
  if (std::string reopened = Open(Current); !reopened.empty())
    message += (message.empty() ? "" : " ") + reopened;
  return message;
}

std::vector<std::string> TCpmImageFiles::Existing(int user, const std::vector<std::string>& names) const {
  std::vector<std::string> found;
  const std::vector<TCpmFileInfo> files = Files(user);
  // The result keeps the order of `names`.
  for (const std::string& name : names)
    for (const TCpmFileInfo& file : files)
      if (file.Name == name) found.push_back(name);
  return found;
}

std::string TCpmImageFiles::Add(int user, const std::vector<TCpmHostFile>& files, bool textMode,
                                bool replace) {
  // Every name is checked before the image is touched.
  for (const TCpmHostFile& file : files) {
    const TCpmNameCheck check = CheckCpmName(file.CpmName);
    if (!check.Ok())
      return CpmNameProblemGerman(file.CpmName, check.Problem, check.Character) + " Nichts wurde geändert.";
  }
  return Change([&](TCpmFileSystem& fs) {
    struct TDone {
      std::string Name;
      bool HadOld = false;
      std::vector<uint8_t> Old;
      TCpmAttributes OldAttributes;
    };
    std::vector<TDone> done;
    std::map<std::string, TCpmFileInfo> present;
    for (const TCpmFileInfo& info : fs.List())
      if (info.User == user) present[info.Name] = info;
    std::vector<std::vector<uint8_t>> contents;
    for (const TCpmHostFile& file : files)
      contents.push_back(textMode ? HostTextToCpm(file.Bytes) : file.Bytes);
    // Room for the whole batch first, so that a full disk or directory
    // refuses it before a byte is written.
    const TCpmFormat& format = fs.Format();
    const TCpmSpace space = fs.Space();
    int64_t blocks = 0, entries = 0, freedBlocks = 0, freedEntries = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      // Counts 128-byte records, rounded up: 3000 bytes give 24 records. At 8 records per block
      // that is 3 blocks, and every file, even an empty one, takes at least one directory entry.
      const int64_t records = (int64_t(contents[i].size()) + 127) / 128;
      blocks += (records + format.RecordsPerBlock() - 1) / format.RecordsPerBlock();
      entries += std::max<int64_t>(1, (records + format.RecordsPerEntry() - 1) / format.RecordsPerEntry());
      // With replace, the blocks and entries of a file that is about to be overwritten count as
      // free.
      if (const auto old = present.find(files[i].CpmName); replace && old != present.end()) {
        freedBlocks += old->second.Blocks;
        freedEntries += old->second.Entries;
      }
    }
    TCpmError error;
    if (blocks > space.FreeBlocks + freedBlocks) {
      error.Code = TCpmErrorCode::DiskFull;
      error.Needed = blocks;
      error.Available = space.FreeBlocks + freedBlocks;
      return error;
    }
    if (entries > space.FreeEntries + freedEntries) {
      error.Code = TCpmErrorCode::DirectoryFull;
      error.Needed = entries;
      error.Available = space.FreeEntries + freedEntries;
      return error;
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const TCpmHostFile& file = files[i];
      TDone entry;
      entry.Name = file.CpmName;
      // The old contents are read before the overwrite, so a later failure can put them back.
      if (replace && present.count(file.CpmName)) {
        TCpmResult<std::vector<uint8_t>> old = fs.Read(user, file.CpmName);
        if (!old.Ok()) {
          error = old.Error;
          break;
        }
        entry.HadOld = true;
        entry.Old = std::move(old.Value);
        entry.OldAttributes = present[file.CpmName].Attributes;
      }
      error = fs.Write(user, file.CpmName, contents[i], replace);
      if (error) break;
      done.push_back(std::move(entry));
    }
    // No error here means every file was written.
    if (!error) return error;
    // The batch is all or nothing: what it wrote goes, what it replaced comes back.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (!it->HadOld) {
        fs.Delete(user, it->Name);
        continue;
      }
      fs.Write(user, it->Name, it->Old, true);
      fs.SetAttributes(user, it->Name, it->OldAttributes);
    }
    return error;
  });
}

std::string TCpmImageFiles::Delete(int user, const std::vector<std::string>& names) {
  // All checked first, so that none goes when one may not.
  const std::vector<TCpmFileInfo> files = Files(user);
  for (const std::string& name : names) {
    const TCpmFileInfo* found = nullptr;
    for (const TCpmFileInfo& file : files)
      if (file.Name == name) found = &file;
    TCpmError error;
    error.Name = name;
    error.User = user;
    if (!found)
      error.Code = TCpmErrorCode::FileNotFound;
    else if (found->Attributes.ReadOnly)
      error.Code = TCpmErrorCode::FileReadOnly;
    // Stops at the first name that is missing or read-only and reports it.
    if (error) return CpmErrorGerman(error);
  }
  // Deletes in the order given and stops at the first failure.
  return Change([&](TCpmFileSystem& fs) {
    for (const std::string& name : names)
      if (TCpmError error = fs.Delete(user, name)) return error;
    return TCpmError{};
  });
}

std::string TCpmImageFiles::Rename(int user, const std::string& from, const std::string& to) {
  // Only the new name is checked here; a missing old name is left to fs.Rename.
  const TCpmNameCheck check = CheckCpmName(to);
  if (!check.Ok())
    return CpmNameProblemGerman(to, check.Problem, check.Character) + " Nichts wurde geändert.";
  return Change([&](TCpmFileSystem& fs) { return fs.Rename(user, from, to); });
}

std::string TCpmImageFiles::SetAttributes(int user, const std::string& name,
                                          const TCpmAttributes& attributes) {
  return Change([&](TCpmFileSystem& fs) { return fs.SetAttributes(user, name, attributes); });
}

std::string TCpmImageFiles::Read(int user, const std::string& name, bool textMode,
                                 std::vector<uint8_t>& bytes) const {
  // Reads from the open reader; nothing is opened or lent.
  TCpmResult<std::vector<uint8_t>> read = Fs.Read(user, name);
  if (!read.Ok()) return CpmErrorGerman(read.Error);
  // Text mode converts the bytes; otherwise the records are moved out as they are.
  bytes = textMode ? CpmTextToHost(read.Value) : std::move(read.Value);
  return {};
}
