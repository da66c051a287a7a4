/*
 * Builds the list of image kinds the tool offers, lays out the system tracks for a bootable
 * floppy, creates floppy and hard disk images, and turns file system errors and name problems into
 * German sentences. ImageKinds feeds MakeCpmImage. A kind with HddMegabytes set goes to
 * CreateHddImage and is then checked slice by slice with the formats from HddSliceFormat. A floppy
 * kind is built under a hidden temporary name beside the target, formatted with MakeEmpty (using
 * BootTracksFor's tracks when bootable), checked by CheckImage and only then renamed onto the
 * target. Every function reports by returning German text, with empty text meaning success.
 */
#include "tools/cpm_image_tools.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cpmfs/cpm_filesystem.h"
#include "cpmfs/cpm_name.h"
#include "hdd/hdd_image.h"

namespace {

// Each size becomes one hard disk kind in ImageKinds, with mb / 8 slices of 8 MB: 8 gives one
// drive C:, and 64 gives eight drives, C: to J: ('C' + 8 - 1).
constexpr int HddSizesMb[] = {8, 16, 32, 64};
// BootTracksFor compares this with format.SectorsPerTrack, so a format is refused when its count
// differs, even if its name matches.
constexpr int BootSideSectors = 9;  // what our boot sector reads a side

// Wraps a name in German low/high quotation marks for the messages.
std::string Quoted(const std::string& text) { return "„" + text + "“"; }

// Whole megabytes are shown as MB and anything else as truncated KB. For example, 2097152 bytes
// gives "2 MB", 737280 gives "720 KB" (not a multiple of 1048576) and 1474560 gives "1440 KB".
// Sizes below 1024 bytes come out as "0 KB".
std::string Megabytes(int64_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    std::snprintf(text, sizeof text, "%lld MB", static_cast<long long>(bytes / (1024 * 1024)));
  else
    std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(bytes / 1024));
  return text;
}

// rfind with position 0 can only match at the start, so this is a prefix test. ImageKinds uses it
// to leave the hard disk slice formats out of the floppy kinds.
bool IsHddFormat(const TCpmFormat& format) { return format.Name.rfind("kestrel-hd", 0) == 0; }

// Removes a file on leaving unless told to keep it.
class TRemoveUnlessKept {
 public:
  explicit TRemoveUnlessKept(std::string path) : Path(std::move(path)) {}
  // An empty Path means Keep was called, and then nothing is unlinked. The result of unlink is
  // ignored.
  ~TRemoveUnlessKept() {
    if (!Path.empty()) ::unlink(Path.c_str());
  }
  // MakeCpmImage calls this only after the rename onto the target succeeded. Every earlier return
  // leaves Path set, so the half-made temporary file is removed.
  void Keep() { Path.clear(); }

 private:
  std::string Path;
};

// The image at `path` checked slice by slice (or as one floppy format).
std::string CheckImage(const std::string& path, const std::vector<TCpmFormat>& formats,
                       const std::string& shownPath) {
  // Each format is opened read-only in its own TCpmFileSystem. The first failure ends the loop and
  // names the shown path, not the checked one. An empty list passes.
  for (const TCpmFormat& format : formats) {
    TCpmFileSystem fs;
    if (const TCpmError error = fs.Open(path, format, TCpmFileSystem::TAccess::Read))
      return "Das neue Image " + Quoted(shownPath) + " ließ sich nicht prüfen: " + CpmErrorGerman(error);
    // Any problem Check reports rejects the image. The message says it was not created, and the
    // callers remove the file.
    if (!fs.Check().empty())
      return "Das neue Image " + Quoted(shownPath) + " hat ein fehlerhaftes Verzeichnis (" + format.Name +
             "); es wurde nicht angelegt.";
  }
  return {};
}

}  // namespace

// Floppies come in BuiltinFormats order, followed by the four hard disk sizes.
std::vector<TImageKind> ImageKinds() {
  std::vector<TImageKind> kinds;
  for (const TCpmFormat& format : BuiltinFormats()) {
    if (IsHddFormat(format)) continue;
    // Only kestrel-720k gets CanBoot (bootNote empty). Every other floppy caption has ", nicht
    // bootfähig" appended.
    const std::string bootNote = format.Name == "kestrel-720k" ? "" : ", nicht bootfähig";
    kinds.push_back({Megabytes(format.ImageBytes()) + " Diskette (" + format.Name + bootNote + ")",
                     format.Name, 0, format.ImageBytes(), bootNote.empty()});
  }
  // A hard disk kind has an empty FormatName, its size in HddMegabytes, Bytes = mb << 20 (8 gives
  // 8388608) and never CanBoot. The caption uses the singular form only for the one-drive 8 MB
  // disk.
  for (const int mb : HddSizesMb)
    kinds.push_back({std::to_string(mb) + " MB Festplatte (" + std::to_string(mb / 8) +
                         (mb == 8 ? " Laufwerk, C:)"
                                  : " Laufwerke, C: bis " + std::string(1, char('C' + mb / 8 - 1)) + ":)"),
                     "", mb, int64_t(mb) << 20, false});
  return kinds;
}

// Both the name and the sectors per track must match, otherwise the result is NoSystemTracks. A
// system bigger than SystemBytes gives SystemTooLarge, with Needed and Available filled in for the
// message.
TCpmResult<std::vector<uint8_t>> BootTracksFor(const TCpmFormat& format, std::span<const uint8_t> system) {
  TCpmResult<std::vector<uint8_t>> result;
  if (format.Name != "kestrel-720k" || format.SectorsPerTrack != BootSideSectors) {
    result.Error = TCpmError::Make(TCpmErrorCode::NoSystemTracks, format.Name);
    return result;
  }
  const int64_t room = format.SystemBytes();
  if (int64_t(system.size()) > room) {
    result.Error = TCpmError::Make(TCpmErrorCode::SystemTooLarge, format.Name);
    result.Error.Needed = int64_t(system.size());
    result.Error.Available = room;
    return result;
  }
  // The result always holds exactly SystemBytes bytes: the system at the start and 0xE5 after it.
  // An empty system gives all 0xE5. The size check above keeps the copy inside the vector.
  result.Value.assign(size_t(room), 0xE5);
  std::copy(system.begin(), system.end(), result.Value.begin());
  return result;
}

TCpmFormat HddSliceFormat(int slice) {
  // Slice 0 maps to "kestrel-hd-c", slice 1 to "kestrel-hd-d", and so on, in step with the drive
  // letters in the captions.
  return FindBuiltinFormat("kestrel-hd-" + std::string(1, char('c' + slice))).Value;
}

std::string MakeCpmImage(const std::string& path, const TImageKind& kind, bool bootable, bool replace,
                         std::span<const uint8_t> system) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status does not follow links, so a symlink at path counts as existing and non-regular
  // and is never replaced. If the status cannot be read, exists is false and the path is treated
  // as free.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::exists(status)) {
    if (!replace) return "Die Datei " + Quoted(path) + " gibt es schon.";
    if (!fs::is_regular_file(status))
      return Quoted(path) + " ist keine gewöhnliche Datei und wird nicht ersetzt.";
  }
  // Hard disk branch. CreateHddImage writes straight to path, passing replace on. Every 8 MB slice
  // is then checked, and the file is unlinked if a check fails.
  if (kind.HddMegabytes) {
    if (bootable) return "Von der Festplatte startet unser CP/M nicht: sie bekommt keine Systemspuren.";
    const THddImageResult made = CreateHddImage(path, kind.HddMegabytes, true, replace);
    if (!made.Ok()) return HddImageErrorGerman(made, path);
    std::vector<TCpmFormat> slices;
    // For example, 32 MB gives slices 0 to 3, checked with the formats for c to f.
    for (int slice = 0; slice < kind.HddMegabytes / 8; ++slice) slices.push_back(HddSliceFormat(slice));
    std::string problem = CheckImage(path, slices, path);
    if (!problem.empty()) ::unlink(path.c_str());
    return problem;
  }

  // Floppy branch. The format is looked up by the kind's diskdef name. The boot tracks are
  // prepared before any file is touched, so their errors leave nothing behind.
  const TCpmResult<TCpmFormat> format = FindBuiltinFormat(kind.FormatName);
  if (!format.Ok()) return CpmErrorGerman(format.Error);
  std::vector<uint8_t> tracks;
  if (bootable) {
    TCpmResult<std::vector<uint8_t>> boot = BootTracksFor(format.Value, system);
    if (!boot.Ok()) return CpmErrorGerman(boot.Error);
    tracks = std::move(boot.Value);
  }
  // Made beside its final place under a name of its own, then renamed, so a
  // half-made image never carries the name.
  const fs::path target(path);
  // For "/x/disk.img" the pattern is "/x/.disk.img.XXXXXX". Staying in the target's folder keeps
  // the later rename on one file system.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string temporary = (target.parent_path() / hidden).string();
  // mkstemp needs a writable, NUL-terminated buffer that it rewrites in place. It replaces the six
  // X with characters that make the name unused and creates the file, which reserves the name.
  std::vector<char> pattern(temporary.begin(), temporary.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    return "Im Ordner von " + Quoted(path) + " lässt sich keine Datei anlegen: " + std::strerror(errno) + ".";
  ::close(fd);
  // Reads back the name mkstemp chose.
  temporary = pattern.data();
  // From here on, every return removes the temporary file unless Keep is reached.
  TRemoveUnlessKept cleanup(temporary);
  ::unlink(temporary.c_str());  // CreateImageFile makes it itself
  // Creates the file sized to the format's ImageBytes.
  if (const TCpmError error = TCpmFileSystem::CreateImageFile(temporary, format.Value.ImageBytes()))
    return "Das Image " + Quoted(path) + " ließ sich nicht anlegen: " + CpmErrorGerman(error);
  {
    TCpmFileSystem fs;
    TCpmError error = fs.Open(temporary, format.Value, TCpmFileSystem::TAccess::ReadWrite);
    if (!error) error = fs.MakeEmpty(bootable ? &tracks : nullptr);
    if (error) return "Das Image " + Quoted(path) + " ließ sich nicht anlegen: " + CpmErrorGerman(error);
  }
  // path is passed as the shown name, so messages name the target rather than the hidden temporary
  // file.
  if (std::string problem = CheckImage(temporary, {format.Value}, path); !problem.empty()) return problem;
  // rename replaces an existing regular file at path in one step, so the old file stays intact
  // until the new image is complete and checked.
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    return "Das Image " + Quoted(path) + " ließ sich nicht speichern: " + std::strerror(errno) + ".";
  cleanup.Keep();
  return {};
}

// Each problem becomes a sentence after a common opening. None gives empty text.
std::string CpmNameProblemGerman(const std::string& name, TCpmNameProblem problem, char character) {
  const std::string start = "Den Namen " + Quoted(name) + " kann CP/M nicht halten: ";
  switch (problem) {
    case TCpmNameProblem::None: return {};
    case TCpmNameProblem::Empty: return start + "vor dem Punkt steht nichts.";
    case TCpmNameProblem::NameTooLong: return start + "vor dem Punkt sind höchstens 8 Zeichen erlaubt.";
    case TCpmNameProblem::TypeTooLong: return start + "nach dem Punkt sind höchstens 3 Zeichen erlaubt.";
    case TCpmNameProblem::TwoDots: return start + "er hat mehr als einen Punkt.";
    case TCpmNameProblem::BadCharacter: {
      std::string shown;
      // Spaces, control bytes (below 0x20) and bytes from 0x7F up (compared as unsigned) are
      // described in words, since showing them would be unreadable. Any other character is quoted
      // as it is.
      if (character == ' ')
        shown = "ein Leerzeichen";
      else if (static_cast<unsigned char>(character) < 0x20 || static_cast<unsigned char>(character) >= 0x7F)
        shown = "ein Steuer- oder Nicht-ASCII-Zeichen";
      else
        shown = "das Zeichen " + Quoted(std::string(1, character));
      return start + "er enthält " + shown +
             " (nicht erlaubt sind < > . , ; : = ? * [ ], Leer- und Sonderzeichen).";
    }
    case TCpmNameProblem::LowerCase:
      // Suggests the name converted by UpperCaseCpmName.
      return start + "CP/M-Namen bestehen aus Großbuchstaben (als " + Quoted(UpperCaseCpmName(name)) +
             " ginge es).";
  }
  // Reached only for a value outside the listed enumerators.
  return start + "unbekannter Grund.";
}

std::string CpmErrorGerman(const TCpmError& error) {
  // The name is quoted only when the error carries one. Otherwise the messages below use an empty
  // string in its place.
  const std::string file = error.Name.empty() ? "" : Quoted(error.Name);
  switch (error.Code) {
    case TCpmErrorCode::None: return {};
    // All diskdef parse errors share one message, built from the error's Line and Text.
    case TCpmErrorCode::DiskdefSyntax:
    case TCpmErrorCode::DiskdefUnknownKey:
    case TCpmErrorCode::DiskdefBadValue:
    case TCpmErrorCode::DiskdefMissing:
    case TCpmErrorCode::DiskdefUnterminated:
      return "Die Formatbeschreibung (diskdefs) ist fehlerhaft (Zeile " + std::to_string(error.Line) + ", " +
             error.Text + ").";
    case TCpmErrorCode::FormatUnknown: return "Das Format " + file + " ist unbekannt.";
    case TCpmErrorCode::FormatUnsupported:
      return "Das Format " + file + " wird nicht unterstützt (" + error.Text + ").";
    case TCpmErrorCode::ImageOpenFailed: return "Das Image lässt sich nicht öffnen: " + error.Text + ".";
    case TCpmErrorCode::ImageNotRegular: return "Das ist keine gewöhnliche Datei.";
    case TCpmErrorCode::ImageExists: return "Die Datei gibt es schon.";
    case TCpmErrorCode::ImageReadOnly:
      return "Das Image ist schreibgeschützt (die Datei darf nur gelesen werden); nichts wurde geändert.";
    case TCpmErrorCode::ImageLocked:
      return "Ein anderes Programm (oder ein Laufwerk) schreibt gerade auf das Image; nichts wurde geändert.";
    case TCpmErrorCode::ImageNotLockable:
      return "Das Image lässt sich nicht sperren (" + error.Text +
             "); es wird nur gelesen, nichts wurde geändert.";
    case TCpmErrorCode::ImageTooSmall:
      return "Das Image ist kleiner als sein Format (" + std::to_string(error.Available) + " statt " +
             std::to_string(error.Needed) + " Bytes).";
    case TCpmErrorCode::ImageIo: return "Lese- oder Schreibfehler im Image: " + error.Text + ".";
    case TCpmErrorCode::NotOpen: return "Kein Image geöffnet.";
    case TCpmErrorCode::DirectoryDamaged:
      return "Das Verzeichnis des Images ist beschädigt (" + std::to_string(error.Needed) +
             " Fehler); es wird nicht beschrieben, nichts wurde geändert.";
    case TCpmErrorCode::BadName:
      // Name errors get the detailed wording, with the offending name, problem and character.
      return CpmNameProblemGerman(error.Name, error.NameProblem, error.BadCharacter);
    case TCpmErrorCode::BadUser: return "Benutzerbereiche gehen von 0 bis 15.";
    case TCpmErrorCode::FileNotFound:
      return "Die Datei " + file + " gibt es im Benutzerbereich " + std::to_string(error.User) + " nicht.";
    case TCpmErrorCode::FileExists:
      return "Die Datei " + file + " gibt es im Benutzerbereich " + std::to_string(error.User) + " schon.";
    case TCpmErrorCode::FileReadOnly:
      return "Die Datei " + file + " ist schreibgeschützt (R/O); nichts wurde geändert.";
    case TCpmErrorCode::FileTooLarge:
      return "Die Datei " + file + " ist zu groß für CP/M (" + std::to_string(error.Needed) +
             " Bytes, höchstens " + std::to_string(error.Available) + ").";
    case TCpmErrorCode::DiskFull:
      return "Das Image ist voll: " + std::to_string(error.Needed) + " Blöcke gebraucht, " +
             std::to_string(error.Available) + " frei; nichts wurde geändert.";
    case TCpmErrorCode::DirectoryFull:
      return "Das Verzeichnis ist voll: " + std::to_string(error.Needed) + " Einträge gebraucht, " +
             std::to_string(error.Available) + " frei; nichts wurde geändert.";
    case TCpmErrorCode::SystemTooLarge:
      return "Das System passt nicht auf die Systemspuren (" + std::to_string(error.Needed) +
             " Bytes, Platz für " + std::to_string(error.Available) + ").";
    case TCpmErrorCode::NoSystemTracks:
      // Uses the format name unquoted, as BootTracksFor stores it in Name.
      return "Von diesem Format (" + error.Name +
             ") startet unser CP/M nicht; es gibt nur nicht bootfähige Images.";
  }
  // Fallback for a code not listed in the switch.
  return "Unbekannter Fehler im CP/M-Dateisystem.";
}
