/*
 * Reads a JSON version record from a Qt resource or a file into a TVersionRecord, formats its file
 * version, and builds the build-environment text from compile-time macros. getFileVersionText
 * keeps one reader in a file-local pointer, created and loaded from recordPath on its first call.
 * setVersionRecordPath swaps the path and drops that reader, so the next call reads the new
 * record. loadVersionRecord sets hasVersionRecord only when ParseVersionRecord returns a record;
 * otherwise FileVersionText falls back to the no-information text.
 */
#include "dialogs/version_info.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QtGlobal>
#include <cmath>

// Q_INIT_RESOURCE registers the compiled-in resource, and the function-local static runs the
// lambda once per process, so repeated loads of the program record do not register it again.
static void ensureVersionRecordResource() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(version_record);
    return true;
  }();
  (void)registered;
}

namespace {

const char* const NoBuildInformation = "No build information available";

// Four unsigned 16-bit numbers, or nothing.
bool readVersionQuad(const QJsonValue& value, std::array<uint16_t, 4>& out) {
  if (!value.isArray()) return false;
  const QJsonArray numbers = value.toArray();
  if (numbers.size() != 4) return false;
  for (qsizetype i = 0; i < 4; ++i) {
    if (!numbers[i].isDouble()) return false;
    const double number = numbers[i].toDouble();
    // JSON numbers arrive as doubles: values such as -1, 1.5 or 65536 are refused here, so the
    // cast below can neither truncate nor wrap.
    if (number < 0 || number > 0xFFFF || std::floor(number) != number) return false;
    out[static_cast<size_t>(i)] = static_cast<uint16_t>(number);
  }
  return true;
}

QString recordPath = TVersionInfo::ProgramRecordPath;
std::unique_ptr<TVersionInfo> versionInfo;

}  // namespace

std::unique_ptr<TVersionRecord> ParseVersionRecord(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  // A parse error or a top-level value that is not an object yields no record.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return nullptr;
  const QJsonObject root = document.object();
  const QJsonObject fixed = root.value("FixedFileInfo").toObject();

  auto record = std::make_unique<TVersionRecord>();
  // FileVersion is required, and a missing FixedFileInfo fails here too. ProductVersion is
  // optional, but an invalid one refuses the whole record; when absent it stays all zero.
  if (!readVersionQuad(fixed.value("FileVersion"), record->FileVersion)) return nullptr;
  if (fixed.contains("ProductVersion") &&
      !readVersionQuad(fixed.value("ProductVersion"), record->ProductVersion))
    return nullptr;

  const QJsonArray translation = root.value("VarFileInfo").toObject().value("Translation").toArray();
  // The two elements are joined, e.g. ["ab", "cd"] gives "abcd". Any other length leaves
  // Translation empty, and the lookup below then uses the empty key.
  if (translation.size() == 2) record->Translation = translation[0].toString() + translation[1].toString();
  const QJsonObject tables = root.value("StringFileInfo").toObject();
  // If no table matches the translation key, Strings stays empty and the record is still returned.
  const QJsonObject table = tables.value(record->Translation).toObject();
  for (auto it = table.begin(); it != table.end(); ++it)
    record->Strings.insert(it.key(), it.value().toString());
  return record;
}

void TVersionInfo::loadVersionRecord(const QString& path) {
  // Cleared first, so a failed reload leaves no earlier record behind.
  hasVersionRecord = false;
  versionRecord.reset();
  if (path == ProgramRecordPath) ensureVersionRecordResource();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  // A record is a few hundred bytes; anything far larger is not one.
  const QByteArray text = file.read(64 * 1024);
  file.close();
  versionRecord = ParseVersionRecord(text);
  hasVersionRecord = versionRecord != nullptr;
}

QString TVersionInfo::FileVersionText() const {
  if (!hasVersionRecord) return NoBuildInformation;
  const auto& v = versionRecord->FileVersion;
  return QString::asprintf("%d.%d.%d.%d", int{v[0]}, int{v[1]}, int{v[2]}, int{v[3]});
}

QString getFileVersionText() {
  if (!versionInfo) {
    versionInfo = std::make_unique<TVersionInfo>();
    versionInfo->loadVersionRecord(recordPath);
  }
  return versionInfo->FileVersionText();
}

void setVersionRecordPath(const QString& path) {
  recordPath = path;
  // Dropping the reader makes the next getFileVersionText create and load a fresh one from the new
  // path.
  versionInfo.reset();
}

QString getTargetText() {
#if defined(Q_OS_LINUX)
  return QStringLiteral("Linux");
#else
  return QSysInfo::kernelType();
#endif
}

QString getWidgetLibraryText() { return QStringLiteral("Qt " QT_VERSION_STR); }

// The two levels make the argument macro-expanded before # turns it into text; a single level
// would give the literal name, e.g. "__GNUC__".
#define KESTREL_STRINGIFY_(x) #x
#define KESTREL_STRINGIFY(x) KESTREL_STRINGIFY_(x)

QString getCompilerText() {
#if defined(__clang__)
  return QStringLiteral("Clang " KESTREL_STRINGIFY(__clang_major__) "." KESTREL_STRINGIFY(
      __clang_minor__) "." KESTREL_STRINGIFY(__clang_patchlevel__));
#elif defined(__GNUC__)
  return QStringLiteral("GCC " KESTREL_STRINGIFY(__GNUC__) "." KESTREL_STRINGIFY(
      __GNUC_MINOR__) "." KESTREL_STRINGIFY(__GNUC_PATCHLEVEL__));
#else
  return QStringLiteral("unknown compiler");
#endif
}

QString buildEnvironmentText(const QString& target, const QString& widgetLibrary, const QString& compiler) {
  // E.g. "Linux", "Qt X" and "GCC Y" give "Linux Qt X & GCC Y".
  return target + ' ' + widgetLibrary + " & " + compiler;
}
