#pragma once
// The Qt-free half of "CP/M Dateien kopieren": one CP/M file system on an
// image (a floppy, or one slice of a hard disk), with every change checked
// and said in German. The image stays open for reading; each change opens it
// for writing, is done whole or not at all, and lets go of it again.
//
// While the emulator runs with the image in a drive, CP/M keeps that disk's
// directory in memory and would write its own copy back over ours: the host
// then refuses every change (WriteRefusal says why). Stopped, a drive still
// holds the image open and locked; the host lends it for each change (takes
// it out of the drive and puts it back, which CP/M sees as a disk change).

#include <functional>
#include <string>
#include <vector>

#include "cpmfs/cpm_filesystem.h"

// One image the window can show: a file with the format it is read with.
struct TCpmImageSource {
  std::string Caption;  // "Laufwerk 0: /path/cpm.img", "Festplatte C: ..."
  std::string Path;
  TCpmFormat Format;
};

// The formats that fit the file at `path` by its size: the floppy formats of
// that size, or each 8 MB slice of a hard disk image. Empty when none does.
std::vector<TCpmImageSource> SourcesForImage(const std::string& path, const std::string& captionPrefix = {});

// What the window needs from the emulator.
struct TCpmFilesHost {
  // Why the image may not be written now; empty when it may.
  std::function<std::string(const std::string& path)> WriteRefusal;
  // Frees the image for writing; the function returned puts it back.
  std::function<std::function<void()>(const std::string& path)> Lend;
  // Whether the machine has the image in a drive (for the warm start hint).
  std::function<bool(const std::string& path)> InDrive;
};

// A host file's name as the CP/M name it is stored under, or why it cannot
// be: the name is taken as it is, upper-cased only when asked to.
struct TCpmNameChoice {
  std::string Name;
  std::string Refusal;  // German; empty when Name may be used
};
TCpmNameChoice CpmNameForHostFile(const std::string& hostFileName, bool upperCase);

struct TCpmHostFile {
  std::string CpmName;  // as checked by CpmNameForHostFile
  std::vector<uint8_t> Bytes;
};

class TCpmImageFiles {
 public:
  explicit TCpmImageFiles(TCpmFilesHost host = {}) : Host(std::move(host)) {}

  // Opens the image for reading. Empty, or the German reason.
  std::string Open(const TCpmImageSource& source);
  void Close() { Fs.Close(); }
  bool IsOpen() const { return Fs.IsOpen(); }
  const TCpmImageSource& Source() const { return Current; }

  std::vector<TCpmFileInfo> Files(int user) const;
  // "Frei: 650 KB von 710 KB, 120 von 128 Verzeichniseinträgen"
  std::string SpaceText() const;
  // Problems the directory check found, as one German sentence (empty: none).
  std::string DamageText() const;
  // Why changes are refused now (run active, read-only file, damaged
  // directory); empty when they go through.
  std::string WriteRefusal() const;

  // Each returns empty when it worked, else the German reason; then the image
  // is as it was. Add writes all files or none; `replace` lets it replace
  // files of the same names (which come back should a later file fail).
  std::string Add(int user, const std::vector<TCpmHostFile>& files, bool textMode, bool replace);
  std::string Delete(int user, const std::vector<std::string>& names);
  std::string Rename(int user, const std::string& from, const std::string& to);
  std::string SetAttributes(int user, const std::string& name, const TCpmAttributes& attributes);
  // The file as the host gets it: all its records, or in text mode up to the
  // ^Z with CR LF as LF. Error: German reason.
  std::string Read(int user, const std::string& name, bool textMode, std::vector<uint8_t>& bytes) const;
  // Names of `names` that exist in the user area already.
  std::vector<std::string> Existing(int user, const std::vector<std::string>& names) const;

 private:
  // Runs `change` on the image opened for writing, then reopens it for reading.
  std::string Change(const std::function<TCpmError(TCpmFileSystem&)>& change);

  TCpmFilesHost Host;
  TCpmImageSource Current;
  TCpmFileSystem Fs;
  bool FileReadOnly = false;
};
