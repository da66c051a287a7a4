/*
 * Builds the terminal settings dialog: three check boxes for CRLF line ends, local echo and
 * logging to a text file, stored in the "Terminal" section. FormShow reads the three values and
 * keeps them. FormClose writes only the values whose box changed and records each change as a bit
 * in changedSettings_, which is reset to 0 at every closing.
 */
#include "dialogs/terminal_settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "settings/system_settings.h"

namespace {

constexpr const char* Section = "Terminal";

// A group box without caption holding one check box that fills it.
QCheckBox* AddOption(QWidget* dialog, QVBoxLayout* layout, const char* groupName, const char* boxName,
                     const QString& caption) {
  // The group box has no caption; it only frames the check box.
  auto* group = new QGroupBox(dialog);
  group->setObjectName(groupName);
  auto* box = new QCheckBox(caption, group);
  box->setObjectName(boxName);
  (new QVBoxLayout(group))->addWidget(box);
  layout->addWidget(group);
  return box;
}

}  // namespace

TTerminalSettings::TTerminalSettings(TSystemSettings& settings, QWidget* parent)
    : TSettingsDialog(settings, QStringLiteral("TerminalSettings"),
                      QStringLiteral("System-Terminal Settings"), parent) {
  auto* layout = new QVBoxLayout(this);
  checkboxEnableCrLf = AddOption(this, layout, "groupboxCrLf", "checkboxEnableCrLf",
                                 QStringLiteral("benutze 'CRLF' anstatt 'CR'"));
  checkboxEnableLocalEcho = AddOption(this, layout, "groupboxLocalEcho", "checkboxEnableLocalEcho",
                                      QStringLiteral("Lokales Terminal-Echo ein"));
  checkboxEnableLogging = AddOption(this, layout, "groupboxLogging", "checkboxEnableLogging",
                                    QStringLiteral("Terminal Ausgabe in Textdatei Schreiben"));
}

void TTerminalSettings::FormShow() {
  savedUseCRLF = Settings.ReadBoolean(Section, "UseCRLF", false);
  savedLocalEcho = Settings.ReadBoolean(Section, "LocalEcho", false);
  // The key is spelled "Loggin" here and in FormClose; both must keep the same text, or the stored
  // value is not found again.
  savedLoggin = Settings.ReadBoolean(Section, "Loggin", false);
  checkboxEnableCrLf->setChecked(savedUseCRLF);
  checkboxEnableLocalEcho->setChecked(savedLocalEcho);
  checkboxEnableLogging->setChecked(savedLoggin);
}

void TTerminalSettings::FormClose() {
  changedSettings_ = 0;
  // For example, turning on only local echo writes LocalEcho alone and leaves changedSettings_
  // equal to ChangedLocalEcho.
  auto apply = [&](QCheckBox* box, bool saved, const char* key, int32_t bit) {
    if (box->isChecked() == saved) return;
    Settings.WriteBoolean(Section, key, box->isChecked());
    changedSettings_ |= bit;
  };
  apply(checkboxEnableCrLf, savedUseCRLF, "UseCRLF", ChangedUseCRLF);
  apply(checkboxEnableLocalEcho, savedLocalEcho, "LocalEcho", ChangedLocalEcho);
  apply(checkboxEnableLogging, savedLoggin, "Loggin", ChangedLoggin);
}
