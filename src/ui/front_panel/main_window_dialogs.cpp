// The main window's file and dialog commands and its viewers.

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <array>
#include <exception>
#include <string>

#include "dialogs/about_window.h"
#include "dialogs/fdd_settings.h"
#include "dialogs/file_name_edit.h"
#include "dialogs/hdd_settings.h"
#include "dialogs/memory_settings.h"
#include "dialogs/terminal_settings.h"
#include "front_panel/drive_panel.h"
#include "front_panel/main_window.h"
#include "front_panel/viewer_toggle.h"
#include "settings/system_settings.h"
#include "windows/cpu_io_register.h"
#include "windows/cpu_register.h"
#include "windows/memory_editor.h"

namespace {

// The floppy settings dialog's changes, handed to the controller. An image
// the drive refuses is also marked at its panel.
class TFdcDriveSetup : public TFddDriveSetup {
 public:
  // Holds references to the controller and to both floppy panels, so it must not outlive them; it
  // is built on the stack and lives only while the settings dialog runs.
  TFdcDriveSetup(TSystemFdc& fdc, std::array<TDrivePanel*, 2> panels) : Fdc(fdc), Panels(panels) {}
  void SetSides(int drive, int value) override { Fdc.SetSides(drive, value); }
  void SetTracks(int drive, int value) override { Fdc.SetTracks(drive, value); }
  void SetSectors(int drive, int value) override { Fdc.SetSectors(drive, value); }
  void SetSectorBytes(int drive, int value) override { Fdc.SetSectorBytes(drive, value); }
  // Returns an empty string whenever the controller gives any result but Refused. On a refusal it
  // returns the controller's error text, or "unbekannter Fehler" when that text is empty, and
  // marks the drive's panel. The index drive & 1 keeps the panel index at 0 or 1.
  std::string SetImageFile(int drive, const std::string& path) override {
    if (Fdc.SetImageFile(drive, path) != TSystemFdc::TImageResult::Refused) return {};
    const std::string reason = Fdc.ImageErrorText().empty() ? "unbekannter Fehler" : Fdc.ImageErrorText();
    Panels[drive & 1]->setProblem(FddImageProblemText(drive, QString::fromStdString(path), reason));
    return reason;
  }

 private:
  TSystemFdc& Fdc;
  std::array<TDrivePanel*, 2> Panels;
};

// The hard disk dialog's changes, handed to the controller. An image the
// drive refuses is also marked at its panel.
class THddControllerSetup : public THddDriveSetup {
 public:
  // Like the floppy setup but with a single panel; the reason returned to the dialog is the same
  // text the panel shows.
  THddControllerSetup(TSystemHdd& hdd, TDrivePanel& panel) : Hdd(hdd), Panel(panel) {}
  void SetEnabled(bool enabled) override { Hdd.SetEnabled(enabled); }
  std::string SetImageFile(const std::string& path) override {
    if (Hdd.SetImageFile(path) != TSystemHdd::TImageResult::Refused) return {};
    const std::string reason = HddRefusedReason(path, Hdd.ImageErrorText());
    Panel.setProblem(HddImageProblemText(QString::fromStdString(path), reason));
    return reason;
  }

 private:
  TSystemHdd& Hdd;
  TDrivePanel& Panel;
};

// Description and patterns are separated by "|"; QtNameFilters turns this form into the filters
// QFileDialog takes.
constexpr const char* BinaryFileFilter = "Binär Dateien (*.bin)|*.bin;*.BIN|Alle Dateien (*.*)|*.*|";

}  // namespace

// --- Files and dialogs --------------------------------------------------------

QString TMainWindow::ChooseBinaryFile() {
  // When ChooseBinaryFile_ is set, its answer is taken and no dialog appears.
  if (ChooseBinaryFile_) return ChooseBinaryFile_();
  QFileDialog dialog(this, "Lade Binär-Datei ins RAM", QDir::homePath());
  dialog.setObjectName("FileOpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setNameFilters(QtNameFilters(BinaryFileFilter));
  // An empty QString means nothing was chosen; the caller stops on it.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void TMainWindow::actionLoadFileToRamExecute() {
  if (!Machine) return;
  const QString path = ChooseBinaryFile();
  if (path.isEmpty()) return;
  try {
    // RomAtReset is cleared only when the load returns normally; after a throw it keeps its old
    // value.
    Machine->Memory().LoadBinaryToRam(path.toStdString());
    RomAtReset = false;
  } catch (const std::exception& error) {
    // What was read stays in RAM; the memory editor shows it.
    if (MemoryEditor) MemoryEditor->updateView();
    // The error goes on to the caller, after the editor has shown what reached RAM.
    throw;
  }
  if (MemoryEditor) MemoryEditor->updateView();
}

void TMainWindow::actionMemorySettingsExecute() {
  if (!Machine) return;
  // Both callbacks look at MemoryEditor each time they run, so they do nothing if the editor is
  // closed and destroyed while the dialog is open.
  TMemoryEditorLink link;
  link.updateMemoryInfo = [this] {
    if (MemoryEditor) MemoryEditor->updateMemoryInfo();
  };
  link.updateView = [this] {
    if (MemoryEditor) MemoryEditor->updateView();
  };
  TMemorySettings dialog(Settings, Machine->Memory(), link, this);
  dialog.exec();
  // Set from the memory's last load whether or not the dialog was accepted.
  RomAtReset = Machine->Memory().LastLoadSucceeded();
}

void TMainWindow::actionFloppyDriveExecute() {
  if (!Machine) return;
  // The braced pair becomes the panel array, with index 0 for drive 0 and index 1 for drive 1. The
  // setup object ends with this call, so the dialog may use it only inside exec.
  TFdcDriveSetup drives(Machine->Fdc(), {panelFdd0, panelFdd1});
  TFddSettings dialog(Settings, drives, this);
  dialog.setErrorHandler([this](const QString& message) { ReportError(message); });
  dialog.exec();
}

void TMainWindow::actionHddDriveExecute() {
  if (!Machine) return;
  THddControllerSetup drive(Machine->Hdd(), *panelHdd);
  THddSettingsDialog dialog(Settings, drive, this);
  dialog.setErrorHandler([this](const QString& message) { ReportError(message); });
  dialog.exec();
  // Switched on or off: the panel comes or goes.
  ShowHddPanel();
}

void TMainWindow::actionTerminalSettingsExecute() {
  if (!Machine) return;
  TTerminalSettings dialog(Settings, this);
  dialog.exec();
  // Only the settings flagged in the mask are re-read, each with default false, and handed to the
  // terminal. For example, with ChangedUseCRLF | ChangedLoggin set, SetUseCrLf and SetLogging run
  // and SetLocalEcho does not.
  const int32_t changed = dialog.changedSettings();
  TSystemTerminal& terminal = Machine->Terminal();
  if (changed & TTerminalSettings::ChangedUseCRLF)
    terminal.SetUseCrLf(Settings.ReadBoolean("Terminal", "UseCRLF", false));
  if (changed & TTerminalSettings::ChangedLocalEcho)
    terminal.SetLocalEcho(Settings.ReadBoolean("Terminal", "LocalEcho", false));
  if (changed & TTerminalSettings::ChangedLoggin)
    terminal.SetLogging(Settings.ReadBoolean("Terminal", "Loggin", false));
}

void TMainWindow::actionAboutExecute() {
  // Needs no machine, unlike the other commands here.
  TAboutWindow dialog(Settings, this);
  dialog.exec();
}

// --- Viewers ------------------------------------------------------------------

TMemoryEditor* TMainWindow::memoryEditor() const { return MemoryEditor.data(); }
// Like the other accessors, returns null before the viewer was first opened or after its window
// was destroyed, since QPointer clears itself.
TCpuRegister* TMainWindow::cpuRegister() const { return CpuRegister.data(); }
TCpuIoRegister* TMainWindow::cpuIoRegister() const { return CpuIoRegister.data(); }

void TMainWindow::actionMemoryEditorExecute() {
  if (!Machine) return;
  // The lambda runs only when no editor exists yet; the new window has this as parent.
  ToggleViewer(MemoryEditor,
               [this] { return new TMemoryEditor(Machine->Cpu(), Machine->Memory(), Settings, this); });
}

void TMainWindow::actionCpuCoreRegisterExecute() {
  if (!Machine) return;
  ToggleViewer(CpuRegister, [this] { return new TCpuRegister(Machine->Cpu(), Settings, this); });
}

void TMainWindow::actionCpuIoRegisterExecute() {
  if (!Machine) return;
  ToggleViewer(CpuIoRegister, [this] { return new TCpuIoRegister(Machine->Cpu(), Settings, this); });
}
