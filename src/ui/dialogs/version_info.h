#pragma once
// The program's version information: the file version from the version record
// the program carries among its resources, and the build environment (target,
// widget library, compiler), fixed when the program is built.

#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

// The parsed version record. Only the fixed part's file version is shown;
// the rest is kept as read.
struct TVersionRecord {
  std::array<uint16_t, 4> FileVersion{};     // major, minor, release, build
  std::array<uint16_t, 4> ProductVersion{};  // all zero when the record has none
  QString Translation;                       // language and code page, "040704E4"
  QMap<QString, QString> Strings;            // the string table of that translation
};

class TVersionInfo {
 public:
  // Where the program's own record lives.
  static constexpr const char* ProgramRecordPath = ":/version/version_record.json";

  // Reads the record at `recordPath` (a resource or a file). A missing,
  // unreadable or malformed record leaves the reader without one; nothing is
  // thrown.
  void loadVersionRecord(const QString& recordPath = ProgramRecordPath);

  bool HasVersionRecord() const { return hasVersionRecord; }
  const TVersionRecord* VersionRecord() const { return versionRecord.get(); }

  // "major.minor.release.build", or "No build information available".
  QString FileVersionText() const;

 private:
  bool hasVersionRecord = false;
  std::unique_ptr<TVersionRecord> versionRecord;
};

// Parses the text of a version record; empty when it is not one.
std::unique_ptr<TVersionRecord> ParseVersionRecord(const QByteArray& text);

// The file version through the program's one reader, created and loaded on
// first use and kept until the program ends.
QString getFileVersionText();

// Points the program's reader at another record: the next getFileVersionText
// reads that one. Lets a test run the window with or without a record.
void setVersionRecordPath(const QString& recordPath);

QString getTargetText();         // "Linux"
QString getWidgetLibraryText();  // "Qt " and the version built against
QString getCompilerText();       // name and version of the compiler, e.g. "GCC 12.2.0"

// The build-environment line: target, a blank, widget library, " & ", compiler.
QString buildEnvironmentText(const QString& target, const QString& widgetLibrary, const QString& compiler);
