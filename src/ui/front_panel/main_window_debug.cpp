// The main window's debugger: its commands (Step Over, Step Out, Run to
// cursor, setting PC, the debugger windows, loading Intel HEX and symbol
// files, clearing the symbols), the debug session beside the machine, and
// the stops it reports.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <exception>
#include <optional>
#include <string>

#include "bus/intel_hex.h"
#include "dialogs/file_name_edit.h"
#include "front_panel/main_window.h"
#include "front_panel/viewer_toggle.h"
#include "german_number.h"
#include "resources/icons.h"
#include "windows/breakpoint_window.h"
#include "windows/debug_session.h"
#include "windows/debugger_format.h"
#include "windows/disassembler_window.h"
#include "windows/history_window.h"
#include "windows/memory_editor.h"

namespace {

// Each filter is a caption followed by its patterns, every part ended by '|'; ChooseFile turns
// this string into the dialog's name filters with QtNameFilters. Both spellings of each extension
// are listed.
constexpr const char* HexFileFilter =
    "Intel-HEX Dateien (*.hex, *.ihx)|*.hex;*.HEX;*.ihx;*.IHX|Alle Dateien (*.*)|*.*|";
// Same form as HexFileFilter: one caption with three extensions in both spellings, then the
// catch-all filter.
constexpr const char* SymbolFileFilter =
    "Symboldateien (*.map, *.noi, *.sym)|*.map;*.MAP;*.noi;*.NOI;*.sym;*.SYM|Alle Dateien (*.*)|*.*|";

}  // namespace

// Called by CreateActions; CreateMenus and CreateToolbar add these action pointers, so this must
// run before them.
void TMainWindow::CreateDebugActions() {
  // Keys that no other command takes and that type nothing in the terminal.
  const TCommand commands[] = {
      {&actionLoadHexToRam, "actionLoadHexToRam", "Lade Intel-HEX-Datei ins RAM",
       "Lädt eine Intel-HEX-Datei ins RAM. Deaktiviert das Boot-ROM.", 24, QKeySequence("Ctrl+Alt+X"),
       &TMainWindow::actionLoadHexToRamExecute},
      {&actionLoadSymbolFile, "actionLoadSymbolFile", "Lade Symboldatei",
       "Lädt die Namen einer Map- oder Symboldatei für den Disassembler, zu den schon geladenen hinzu.", 25,
       QKeySequence("Ctrl+Alt+Y"), &TMainWindow::actionLoadSymbolFileExecute},
      {&actionClearSymbols, "actionClearSymbols", "Symbole entfernen",
       "Entfernt alle geladenen Namen; die Symboldateien werden nicht mehr geladen.", 0, QKeySequence(),
       &TMainWindow::actionClearSymbolsExecute},
      {&actionDisassembler, "actionDisassembler", "Zeige Disassembler", "Zeigt den Disassembler an.", 26,
       QKeySequence(Qt::Key_F6), &TMainWindow::actionDisassemblerExecute},
      {&actionBreakpoints, "actionBreakpoints", "Zeige Haltepunkte",
       "Zeigt die Haltepunkte und Überwachungen an.", 27, QKeySequence("Ctrl+Alt+B"),
       &TMainWindow::actionBreakpointsExecute},
      {&actionHistory, "actionHistory", "Zeige Verlauf", "Zeigt die zuletzt ausgeführten Befehle an.", 28,
       QKeySequence("Ctrl+Alt+V"), &TMainWindow::actionHistoryExecute},
      {&actionStepOver, "actionStepOver", "Prozedurschritt",
       "Führt den nächsten Befehl aus; ein Unterprogramm läuft dabei bis zu seiner Rückkehr.", 29,
       QKeySequence("Shift+F7"), &TMainWindow::actionStepOverExecute},
      {&actionStepOut, "actionStepOut", "Ausführen bis Rücksprung",
       "Läuft, bis das laufende Unterprogramm zurückkehrt.", 30, QKeySequence("Shift+F8"),
       &TMainWindow::actionStepOutExecute},
      {&actionRunToCursor, "actionRunToCursor", "Ausführen bis Cursor",
       "Läuft bis zur gewählten Zeile des Disassemblers.", 31, QKeySequence(Qt::Key_F4),
       &TMainWindow::actionRunToCursorExecute},
  };
  AddCommands(commands);
  // Needs the disassembler's cursor.
  actionRunToCursor->setEnabled(false);
}

// --- Session ------------------------------------------------------------------

TDebugSession* TMainWindow::debugSession() const { return Debug.get(); }
TDisassemblerWindow* TMainWindow::disassemblerWindow() const { return DisassemblerWindow.data(); }
TBreakpointWindow* TMainWindow::breakpointWindow() const { return BreakpointWindow.data(); }
THistoryWindow* TMainWindow::historyWindow() const { return HistoryWindow.data(); }
// Empty while the label is hidden, since ShowDebugStatus hides it exactly when its text is empty.
QString TMainWindow::debugStatusText() const { return labelDebugStatus->text(); }

void TMainWindow::StartDebugSession() {
  // Replaces any earlier session. Windows still open from an earlier one hold it by reference, so
  // EndDebugSession has to run first.
  Debug = std::make_unique<TDebugSession>(Machine->Cpu(), Machine->Memory(), Settings);
  // On from the start, so a stop can show what led to it.
  Debug->Debugger().SetHistoryDepth(TDebugger::DefaultHistoryDepth);
  QStringList notes;
  // Notes from reloading the stored debug data are joined by two spaces; an empty list yields
  // empty text and keeps the label hidden.
  for (const std::string& note : Debug->LoadStored()) notes << QString::fromStdString(note);
  ShowDebugStatus(notes.join("  "));
}

void TMainWindow::EndDebugSession() {
  // Each window that is not open is null and is skipped.
  for (QWidget* window :
       {static_cast<QWidget*>(DisassemblerWindow.data()), static_cast<QWidget*>(BreakpointWindow.data()),
        static_cast<QWidget*>(HistoryWindow.data())}) {
    if (!window) continue;
    window->close();
    // They hold the session by reference: gone now, not at the next loop.
    delete window;
  }
  // Only after the windows are deleted, because they refer to the session.
  Debug.reset();
}

void TMainWindow::ShowDebugStatus(const QString& text) {
  labelDebugStatus->setText(text);
  labelDebugStatus->setToolTip(text);
  // The label takes room in the bar only while there is something to say.
  labelDebugStatus->setVisible(!text.isEmpty());
}

// Only windows that exist are redrawn; closed ones are rebuilt from the session when reopened.
void TMainWindow::RefreshDebugViewers() {
  if (DisassemblerWindow) DisassemblerWindow->updateView();
  if (BreakpointWindow) BreakpointWindow->updateView();
  if (HistoryWindow) HistoryWindow->updateView();
}

// The disassembler redraws its lines and the list window its entries; the history is left as it
// is.
void TMainWindow::BreakpointsChanged() {
  if (DisassemblerWindow) DisassemblerWindow->refreshLines();
  if (BreakpointWindow) BreakpointWindow->updateView();
}

// Returns true only when the debugger had a stop waiting. TakeStop hands each stop over once, so a
// repeated call returns false and changes nothing.
bool TMainWindow::HandleDebugStop() {
  if (!Debug) return false;
  const std::optional<TDebugStop> stop = Debug->Debugger().TakeStop();
  if (!stop) return false;
  StopTimer();
  SetRunCommandsEnabled(true);
  RefreshViewers();
  // With no names loaded, the stop text gets null and is written without symbols.
  const TSymbolTable* symbols = Debug->Symbols().Empty() ? nullptr : &Debug->Symbols();
  ShowDebugStatus(QString::fromStdString(StopTextGerman(*stop, symbols)));
  return true;
}

void TMainWindow::LeaveDebugStop() {
  if (!Debug) return;
  // A plain Run, Slow Run or Single Step ends what Step Over and the like
  // had armed, and goes on from a breakpoint it stopped at.
  Debug->Debugger().CancelRunControl();
  // Resume comes after CancelRunControl, so a stop at a breakpoint does not hold the next run.
  Debug->Debugger().Resume();
  ShowDebugStatus({});
}

// --- Run control --------------------------------------------------------------

void TMainWindow::actionStepOverExecute() {
  if (!Machine) return;
  // Run starts first and Step Over is armed after it. LeaveDebugStop's comment says a plain Run
  // cancels armed run control, so arming first could lose it.
  actionRunExecute();
  Debug->Debugger().StepOver();
}

void TMainWindow::actionStepOutExecute() {
  if (!Machine) return;
  // Same order as Step Over: the machine runs, then the return is armed.
  actionRunExecute();
  Debug->Debugger().StepOut();
}

void TMainWindow::SetProgramCounterTo(uint16_t address) {
  if (!Machine) return;
  // The CPU is stopped before its PC changes, so the new value is not overwritten by a running
  // program.
  if (RunMode != TRunMode::Stopped) actionStopExecute();
  SetProgramCounter(Machine->Cpu(), address);
  RefreshViewers();
  ShowDebugStatus(QString::fromStdString(ProgramCounterSetText(address, &Debug->Symbols())));
}

void TMainWindow::actionRunToCursorExecute() {
  // Without an open disassembler, or with no line chosen, nothing starts.
  if (!Machine || !DisassemblerWindow) return;
  const std::optional<uint16_t> cursor = DisassemblerWindow->cursorAddress();
  if (!cursor) return;
  // Run, then the target address, in the same order as Step Over.
  actionRunExecute();
  Debug->Debugger().RunTo(*cursor);
}

// --- Windows ------------------------------------------------------------------

void TMainWindow::actionDisassemblerExecute() {
  if (!Machine) return;
  // The factory wires the window's signals once, when it is created; later toggles only show or
  // hide it.
  ToggleViewer(DisassemblerWindow, [this] {
    auto* window = new TDisassemblerWindow(Machine->Cpu(), Machine->Memory(), *Debug, Settings, this);
    connect(window, &TDisassemblerWindow::breakpointsChanged, this, &TMainWindow::BreakpointsChanged);
    connect(window, &TDisassemblerWindow::programCounterSetRequested, this,
            [this](uint16_t address) { Guarded([&] { SetProgramCounterTo(address); }); });
    // A destroyed window has no cursor left, so Run to cursor goes dark with it.
    connect(window, &QObject::destroyed, this, [this] { actionRunToCursor->setEnabled(false); });
    return window;
  });
  // Enabled only while the disassembler is on screen, after the toggle has shown or hidden it.
  actionRunToCursor->setEnabled(DisassemblerWindow && DisassemblerWindow->isVisible());
}

void TMainWindow::actionBreakpointsExecute() {
  if (!Machine) return;
  ToggleViewer(BreakpointWindow, [this] {
    auto* window = new TBreakpointWindow(*Debug, Settings, this);
    connect(window, &TBreakpointWindow::breakpointsChanged, this, &TMainWindow::BreakpointsChanged);
    return window;
  });
}

void TMainWindow::actionHistoryExecute() {
  if (!Machine) return;
  ToggleViewer(HistoryWindow, [this] { return new THistoryWindow(*Debug, Settings, this); });
}

// --- Files ----------------------------------------------------------------------

QString TMainWindow::ChooseFile(const std::function<QString()>& replacement, const QString& title,
                                const char* filter) {
  // A set replacement supplies the path with no dialog at all; its result goes to the caller
  // unchanged.
  if (replacement) return replacement();
  QFileDialog dialog(this, title, QDir::homePath());
  dialog.setObjectName("FileOpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setNameFilters(QtNameFilters(filter));
  // Cancel or no selection gives an empty string, and callers stop on it.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void TMainWindow::actionLoadHexToRamExecute() {
  if (!Machine) return;
  const QString path = ChooseFile(ChooseHexFile_, "Lade Intel-HEX-Datei ins RAM", HexFileFilter);
  if (path.isEmpty()) return;
  // Receives the file's start address if the loader reports one; otherwise it stays empty.
  std::optional<uint32_t> start;
  try {
    // Every record is checked before a byte is loaded: a bad file changes
    // nothing.
    Machine->Memory().LoadIntelHexToRam(path.toStdString(), &start);
  } catch (const TIntelHexError& error) {
    // A rejected file returns here, with the ROM setting and PC untouched.
    ReportError(QString::fromStdString(IntelHexErrorText(error)));
    return;
  }
  // As the command's hint says, a loaded program turns off the boot ROM.
  RomAtReset = false;
  // The PC moves only when ProgramCounterOfStart yields an address; otherwise it keeps its value.
  if (const std::optional<uint16_t> pc = ProgramCounterOfStart(start)) SetProgramCounter(Machine->Cpu(), *pc);
  RefreshViewers();
  // Reports the PC as it now is, whether or not the file moved it.
  ShowDebugStatus(QString::fromStdString(
      HexLoadedText(path.toStdString(), start, Machine->Cpu().Regs.PC, &Debug->Symbols())));
}

void TMainWindow::actionLoadSymbolFileExecute() {
  if (!Machine) return;
  const QString path = ChooseFile(ChooseSymbolFile_, "Lade Symboldatei", SymbolFileFilter);
  if (path.isEmpty()) return;
  // A file that cannot be read throws and keeps the names there are.
  const std::vector<TSymbolFileProblem> problems = Debug->LoadSymbolFile(path.toStdString());
  // The count is the total of all loaded names, not only this file's. A second file with 40 new
  // names after 100 shows 140.
  ShowDebugStatus(QString("Symboldatei „%1“: %2 Namen.")
                      .arg(path, QString::fromStdString(GermanNumber(Debug->Symbols().Size()))));
  RefreshDebugViewers();
  // Reported last, so the status and the viewers already show the names that did load.
  if (!problems.empty())
    ReportError(QString::fromStdString(SymbolProblemsMessage(path.toStdString(), problems)));
}

void TMainWindow::actionClearSymbolsExecute() {
  if (!Machine) return;
  // Per the command's hint, this also stops the symbol files from loading again.
  Debug->ClearSymbols();
  ShowDebugStatus("Symbole entfernt.");
  RefreshDebugViewers();
}
