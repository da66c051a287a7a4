/*
 * Turns problems with the settings file into German messages and runs the save at exit.
 * settingsFileProblemText maps a problem's kind, and for system errors its step, to one sentence
 * with the quoted path. The load and save texts wrap that sentence with what happens next.
 * saveSettingsAtExit repeats Save until it succeeds or the ask function chooses to quit;
 * askAfterFailedSave is the message box that fits that function. showSettingsLoadProblem shows the
 * start-up text only when there is one.
 */
#include "front_panel/settings_report.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include "settings/system_settings.h"

namespace {

using TKind = TXmlFileProblem::TKind;
using TStep = TXmlFileProblem::TStep;

// Wraps the path in German quotes „…“, decoding it with QFile::decodeName from the local file name
// encoding.
QString Quoted(const std::string& path) {
  return QStringLiteral("„") + QFile::decodeName(QByteArray::fromStdString(path)) + QStringLiteral("“");
}

// strerror speaks the locale's character set.
QString Reason(const TXmlFileProblem& problem) { return QString::fromLocal8Bit(problem.Reason()); }

// Other, and any value not listed, fall through to "eine besondere Datei".
QString FileTypeText(TXmlFileProblem::TFileType type) {
  switch (type) {
    case TXmlFileProblem::TFileType::Folder: return "ein Ordner";
    case TXmlFileProblem::TFileType::Fifo: return "eine FIFO";
    case TXmlFileProblem::TFileType::Socket: return "ein Socket";
    case TXmlFileProblem::TFileType::Device: return "ein Gerät";
    case TXmlFileProblem::TFileType::Other: break;
  }
  return "eine besondere Datei";
}

// Each step gives a sentence with the quoted path; an unlisted value falls back to "kann nicht
// verwendet werden".
QString StepText(TStep step, const QString& path) {
  switch (step) {
    case TStep::Open: return path + " kann nicht geöffnet werden";
    case TStep::Read: return path + " kann nicht gelesen werden";
    case TStep::FollowLink: return "Der symbolische Verweis " + path + " kann nicht verfolgt werden";
    case TStep::Examine: return path + " kann nicht geprüft werden";
    case TStep::CreateTemporary: return "Neben " + path + " kann keine temporäre Datei angelegt werden";
    case TStep::SetPermissions: return "Die Zugriffsrechte von " + path + " können nicht gesetzt werden";
    case TStep::Write: return path + " kann nicht geschrieben werden";
    case TStep::KeepBackup:
      return "Von der unbrauchbaren Datei " + path + " kann keine Sicherung angelegt werden";
    case TStep::Replace: return path + " kann nicht ersetzt werden";
  }
  return path + " kann nicht verwendet werden";
}

}  // namespace

// None gives an empty string, so callers can test isEmpty.
QString settingsFileProblemText(const TXmlFileProblem& problem) {
  const QString path = Quoted(problem.Path);
  switch (problem.Kind) {
    case TKind::None: return {};
    case TKind::NotRegularFile:
      return path + " ist " + FileTypeText(problem.FileType) + " und keine gewöhnliche Datei";
    case TKind::TooLarge:
      // Integer division, so a limit of 1.5 MiB would show as 1 MB.
      return path + QString(" ist größer als %1 MB und damit keine Einstellungsdatei")
                        .arg(TXmlStore::MaxFileSize / (1024 * 1024));
    case TKind::NotXml:
      // The byte offset where parsing failed is shown as is.
      return path + QString(" ist kein gültiges XML (Fehler bei Byte %1)").arg(problem.Offset);
    case TKind::NoRootElement:
      return path + " hat nicht genau ein Wurzelelement " + QString(TXmlStore::RootName);
    case TKind::SystemError: return StepText(problem.Step, path) + ": " + Reason(problem);
    case TKind::OutOfMemory: return "Nicht genug Arbeitsspeicher für " + path;
  }
  return {};
}

QString settingsLoadProblemText(const TSystemSettings& settings) {
  // LoadFailure tests false when the file loaded or did not exist, and then no text is built.
  if (!settings.LoadFailure()) return {};
  QString text = "Die Einstellungsdatei konnte nicht verwendet werden:\n" +
                 settingsFileProblemText(settings.LoadFailure()) +
                 ".\n\nKestrel startet mit den Standardeinstellungen.";
  // With a backup name the user learns where the old file will be kept; without one, that the file
  // stays unchanged.
  if (!settings.BackupFileName().empty())
    text += "\nBevor beim Beenden die Einstellungen gespeichert werden, wird die alte Datei als " +
            Quoted(settings.BackupFileName()) + " aufbewahrt.";
  else
    text += "\nDie Datei selbst wird nicht verändert.";
  return text;
}

QString settingsSaveProblemText(const TSystemSettings& settings) {
  return "Die Einstellungen konnten nicht in " + Quoted(settings.FileName()) + " gespeichert werden:\n" +
         settingsFileProblemText(settings.SaveFailure()) +
         ".\n\nErneut versuchen, oder ohne Speichern beenden? Ohne Speichern gehen die Einstellungen "
         "dieser Sitzung verloren.";
}

// Each failed Save calls ask. Retry loops back to Save; QuitWithoutSaving returns false. The loop
// keeps going as long as Save fails and the answer is Retry.
bool saveSettingsAtExit(TSystemSettings& settings, const std::function<TSaveChoice(const QString&)>& ask) {
  for (;;) {
    if (settings.Save()) return true;
    // Stays QuitWithoutSaving when ask throws, so an exception from ask ends the loop with false.
    TSaveChoice choice = TSaveChoice::QuitWithoutSaving;
    try {
      choice = ask(settingsSaveProblemText(settings));
    } catch (...) {
      // Nobody left to ask: the file stays as it was.
    }
    if (choice == TSaveChoice::QuitWithoutSaving) return false;
  }
}

void showSettingsLoadProblem(QWidget* parent, const TSystemSettings& settings) {
  const QString text = settingsLoadProblemText(settings);
  // No box when there is nothing to report.
  if (!text.isEmpty()) QMessageBox::warning(parent, "Kestrel", text);
}

TSaveChoice askAfterFailedSave(const QString& text) {
  QMessageBox box(QMessageBox::Warning, "Kestrel", text);
  QPushButton* retry = box.addButton("Erneut versuchen", QMessageBox::AcceptRole);
  box.addButton("Ohne Speichern beenden", QMessageBox::DestructiveRole);
  box.setDefaultButton(retry);
  // Escape and the title bar's close button must not throw the settings away.
  box.setEscapeButton(retry);
  box.exec();
  // Escape and the close button map to retry, so only the quit button gives QuitWithoutSaving.
  return box.clickedButton() == retry ? TSaveChoice::Retry : TSaveChoice::QuitWithoutSaving;
}
