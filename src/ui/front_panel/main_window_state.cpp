// The main window's machine states: "Zustand speichern…" and "Zustand
// laden…" in the file menu, enabled while the machine is stopped.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "dialogs/file_name_edit.h"
#include "front_panel/main_window.h"
#include "machine/machine.h"
#include "state/machine_state.h"

namespace {

// Passed through QtNameFilters into the state file dialog.
constexpr const char* StateFileFilter = "Kestrel-Zustand (*.kzs)|*.kzs;*.KZS|Alle Dateien (*.*)|*.*|";

}  // namespace

// Both commands go to AddCommands with their object name, text, status tip and shortcut,
// Ctrl+Alt+S for saving and Ctrl+Alt+O for loading.
void TMainWindow::CreateStateActions() {
  const TCommand commands[] = {
      {&actionSaveState, "actionSaveState", "Zustand speichern…",
       "Speichert die ganze Maschine (Prozessor, Speicher, Laufwerke, Terminal) in eine Datei.", 0,
       QKeySequence("Ctrl+Alt+S"), &TMainWindow::actionSaveStateExecute},
      {&actionLoadState, "actionLoadState", "Zustand laden…",
       "Setzt die Maschine auf einen gespeicherten Zustand; die Disketten-Abbilder müssen unverändert sein.",
       0, QKeySequence("Ctrl+Alt+O"), &TMainWindow::actionLoadStateExecute},
  };
  AddCommands(commands);
}

QString TMainWindow::ChooseStateFile(bool save) {
  // When ChooseStateFile_ is set, it gets the same save flag and replaces the dialog.
  if (ChooseStateFile_) return ChooseStateFile_(save);
  QFileDialog dialog(this, save ? "Zustand speichern" : "Zustand laden", QDir::homePath());
  dialog.setObjectName(save ? "FileSaveDialog" : "FileOpenDialog");
  // Saving accepts a new name; loading accepts only a file that exists.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setNameFilters(QtNameFilters(StateFileFilter));
  // mid(1) drops the first character, so a suffix held with its leading dot becomes the bare form
  // setDefaultSuffix takes. A name typed without a suffix gets it appended.
  dialog.setDefaultSuffix(QString(kMachineStateSuffix).mid(1));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void TMainWindow::actionSaveStateExecute() {
  // Does nothing while the machine runs, whatever state the menu is in.
  if (!Machine || RunMode != TRunMode::Stopped) return;
  const QString path = ChooseStateFile(true);
  if (path.isEmpty()) return;
  const TStateResult result = SaveMachineState(*Machine, path.toStdString());
  // A failure is reported in a message and not thrown.
  if (!result.Ok()) ReportError(QString::fromStdString(StateSaveMessageGerman(path.toStdString(), result)));
}

void TMainWindow::actionLoadStateExecute() {
  if (!Machine || RunMode != TRunMode::Stopped) return;
  const QString path = ChooseStateFile(false);
  if (path.isEmpty()) return;
  // The first attempt passes no third argument. Only an ImageFault result leads to the question
  // and a second load with true.
  TStateResult result = LoadMachineState(*Machine, path.toStdString());
  if (result.ImageFault()) {
    const QString question = QString::fromStdString(StateImageQuestionGerman(path.toStdString(), result));
    // AskStateImages_, when set, replaces the message box. The box's default is No, and any answer
    // but Yes counts as no.
    const bool takeAsNow = AskStateImages_ ? AskStateImages_(question)
                                           : QMessageBox::question(this, windowTitle(), question,
                                                                   QMessageBox::Yes | QMessageBox::No,
                                                                   QMessageBox::No) == QMessageBox::Yes;
    // Declined: nothing is reported and nothing else is done.
    if (!takeAsNow) return;
    result = LoadMachineState(*Machine, path.toStdString(), true);
  }
  // Checks the first result, or the retried one after a yes.
  if (!result.Ok()) {
    ReportError(QString::fromStdString(StateLoadMessageGerman(path.toStdString(), result)));
    return;
  }
  // Runs only after a successful load.
  RomAtReset = Machine->Memory().LastLoadSucceeded();
  RefreshViewers();
}
