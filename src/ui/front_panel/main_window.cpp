#include "front_panel/main_window.h"

// The machine's life cycle, run control, the key preview and error reports.
// The command table, menus, toolbar and status bar are built in
// main_window_commands.cpp; the file and dialog commands and the viewers
// live in main_window_dialogs.cpp.

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <exception>
#include <string>

#include "dialogs/fdd_settings.h"
#include "dialogs/hdd_settings.h"
#include "dialogs/form_state.h"
#include "dialogs/scale_to_screen_dpi.h"
#include "front_panel/drive_panel.h"
#include "resources/icons.h"
#include "settings/system_settings.h"
#include "terminal/qt_key_mapping.h"
#include "terminal/terminal_view.h"
#include "windows/cpu_io_register.h"
#include "windows/cpu_register.h"
#include "windows/debug_session.h"
#include "windows/memory_editor.h"

namespace {

// The clock of the flat-out budget and of the host timers' due times.
int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TMainWindow::TMainWindow(TSystemSettings& settings, QWidget* parent)
    : QMainWindow(parent), Settings(settings) {
  setObjectName("MainWindow");
  setWindowTitle("Kestrel");
  setWindowIcon(kestrelIcon(13));

  // Run's 2 ms pause between slices is part of its pace: TRunTimer keeps it
  // exact on average.
  cpuRun = new TRunTimer(this);
  cpuRun->setObjectName("cpuRun");
  connect(cpuRun, &TRunTimer::timeout, this, &TMainWindow::cpuRunTimerTimer);

  CreateActions();
  CreateMenus();
  CreateToolbar();

  panelSystemTerminal = new QWidget(this);
  panelSystemTerminal->setObjectName("panelSystemTerminal");
  panelSystemTerminal->setFocusPolicy(Qt::NoFocus);
  QFont terminalFont("Consolas");
  terminalFont.setPixelSize(13);
  terminalFont.setFixedPitch(true);
  panelSystemTerminal->setFont(terminalFont);
  setCentralWidget(panelSystemTerminal);

  CreateStatusBar();

  // Key preview: the window sees every key before the focused control.
  qApp->installEventFilter(this);
}

TMainWindow::~TMainWindow() {
  qApp->removeEventFilter(this);
  TearDown();
}

// --- Life cycle ---------------------------------------------------------------

void TMainWindow::setVisible(bool visible) {
  if (visible && !FormShown) restoreFormState(Settings, *this);
  QMainWindow::setVisible(visible);
}

void TMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FormShown) return;
  FormShown = true;
  Guarded([this] { FormShow(); });
}

void TMainWindow::FormShow() {
  scaleToScreenDpi(this);
  setFixedSize(FixedWidth, FixedHeight);

  Machine = std::make_unique<TMachine>(HostTimers);
  TerminalView = new TTerminalView(Machine->Terminal(), panelSystemTerminal);
  TerminalView->show();

  const TMachineStart start = ApplyStoredSettings(*Machine, Settings, panelFdd0, panelFdd1, panelHdd);
  RomAtReset = start.RomAtReset;
  StartDebugSession();
  // An image the drive could not take is shown at the drive: the start goes
  // on without a message box in front of the window.
  TDrivePanel* const panels[2] = {panelFdd0, panelFdd1};
  for (int drive = 0; drive < 2; ++drive) {
    const TMachineStart::TDriveProblem& problem = start.DriveProblems[drive];
    if (!problem.Reason.empty())
      panels[drive]->setProblem(
          FddImageProblemText(drive, QString::fromStdString(problem.ImageFile), problem.Reason));
  }
  if (const TMachineStart::TDriveProblem& hdd = start.HddProblem; !hdd.Reason.empty())
    panelHdd->setProblem(HddImageProblemText(QString::fromStdString(hdd.ImageFile),
                                             HddRefusedReason(hdd.ImageFile, hdd.Reason)));
  ShowHddPanel();

  const int32_t speed = NormalizedSlowRunSpeed(start.SlowRunSpeed);
  SlowRunSpeedItems[speed]->setChecked(true);
  cpuRun->setInterval(SlowRunInterval(start.SlowRunSpeed));
  RunFlatOut = start.RunFlatOut;
  const QSignalBlocker quiet(actionRunFlatOut);  // as stored: nothing to write back
  actionRunFlatOut->setChecked(RunFlatOut);

  if (!start.Problems.empty()) {
    QString text;
    for (const std::string& problem : start.Problems) text += QString::fromStdString(problem) + "\n";
    ReportError(text.trimmed());
  }
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  Guarded([this] { FormClose(); });
  event->accept();
}

void TMainWindow::FormClose() {
  if (!Machine) return;
  TearDown();
  saveFormState(Settings, *this);
}

void TMainWindow::TearDown() {
  // The timer first: no slice may run against a machine being taken apart.
  StopTimer();
  for (QWidget* window :
       {static_cast<QWidget*>(CpuRegister.data()), static_cast<QWidget*>(MemoryEditor.data()),
        static_cast<QWidget*>(CpuIoRegister.data())}) {
    if (!window) continue;
    window->close();
    // They hold the machine by reference: gone now, not at the next loop.
    delete window;
  }
  EndDebugSession();
  delete TerminalView;
  TerminalView = nullptr;
  Machine.reset();
}

// --- Run control --------------------------------------------------------------

void TMainWindow::StopTimer() {
  cpuRun->stop();
  RunMode = TRunMode::Stopped;
}

void TMainWindow::SetRunCommandsEnabled(bool enabled) {
  for (QAction* action : {actionMemorySettings, actionFloppyDrive, actionHddDrive, actionLoadFileToRam,
                          actionLoadHexToRam, actionSaveState, actionLoadState})
    action->setEnabled(enabled);
}

void TMainWindow::RefreshViewers() {
  if (MemoryEditor) MemoryEditor->updateView();
  if (CpuRegister) CpuRegister->updateView();
  if (CpuIoRegister) CpuIoRegister->updateView();
  RefreshDebugViewers();
}

void TMainWindow::cpuRunTimerTimer() {
  Guarded([this] {
    if (RunMode == TRunMode::Run && RunFlatOut)
      cpuRunFlatOutTimer();
    else if (RunMode == TRunMode::Run)
      cpuRunTimer();
    else if (RunMode == TRunMode::SlowRun)
      cpuSlowRunTimer();
  });
  // A slice that failed left the timer stopped: say so in the commands too.
  if (RunMode != TRunMode::Stopped && !cpuRun->isActive()) {
    StopTimer();
    SetRunCommandsEnabled(true);
  }
}

void TMainWindow::cpuRunTimer() {
  // The pause between slices starts after the slice, so events and redraws
  // always get their turn.
  cpuRun->stop();
  SliceClock.start();
  Machine->Cpu().Step(RunSlice);
  SliceNanoseconds += SliceClock.nsecsElapsed();
  ++SliceCount;
  HandleDebugStop();
  if (RunMode == TRunMode::Run) cpuRun->start();
}

void TMainWindow::cpuRunFlatOutTimer() {
  // One tick: the processor runs what the tick has left after the rest of
  // the program, then the event loop has its turn (keys, Stop, the terminal,
  // the windows, the floppy's timers) and the next tick follows at once.
  // Stops come between Step calls or end one at its exact step, as in Run.
  cpuRun->stop();
  SliceClock.start();
  TZ180Cpu& cpu = Machine->Cpu();
  int64_t now = SteadyNow();
  FlatOut.BeginTick(now);
  while (const uint32_t steps = FlatOut.NextSlice(now, HostTimers.NextDueNanoseconds())) {
    cpu.Step(steps);
    now = SteadyNow();
    FlatOut.SliceDone(steps, now);
    if (HandleDebugStop()) break;
  }
  FlatOut.EndTick(SteadyNow());
  SliceNanoseconds += SliceClock.nsecsElapsed();
  ++SliceCount;
  if (RunMode == TRunMode::Run) cpuRun->startImmediately();
}

void TMainWindow::actionRunFlatOutToggled(bool on) {
  // A running Run changes its way at its next tick.
  RunFlatOut = on;
  Settings.WriteBoolean("Emulation", RunFlatOutKey, on);
}

void TMainWindow::cpuSlowRunTimer() {
  Machine->Cpu().Step(1);
  if (HandleDebugStop()) return;
  RefreshViewers();
}

void TMainWindow::actionRunExecute() {
  if (!Machine) return;
  StopTimer();
  LeaveDebugStop();
  RunMode = TRunMode::Run;
  cpuRun->start(RunInterval);
  SetRunCommandsEnabled(false);
}

void TMainWindow::ApplySlowRunSpeed() {
  const int32_t stored = Settings.ReadInteger("Emulation", "SlowRunSpeed", DefaultSlowRunSpeed);
  SlowRunSpeedItems[NormalizedSlowRunSpeed(stored)]->setChecked(true);
  cpuRun->setInterval(SlowRunInterval(stored));
}

void TMainWindow::actionSlowRunExecute() {
  if (!Machine) return;
  StopTimer();
  LeaveDebugStop();
  RunMode = TRunMode::SlowRun;
  ApplySlowRunSpeed();
  cpuRun->start();
  SetRunCommandsEnabled(false);
}

void TMainWindow::actionSingleStepExecute() {
  if (!Machine) return;
  StopTimer();
  LeaveDebugStop();
  Machine->Cpu().Step(1);
  if (HandleDebugStop()) return;
  RefreshViewers();
  SetRunCommandsEnabled(true);
}

void TMainWindow::actionStopExecute() {
  if (!Machine) return;
  StopTimer();
  LeaveDebugStop();
  RefreshViewers();
  SetRunCommandsEnabled(true);
}

void TMainWindow::actionResetExecute() {
  if (!Machine) return;
  Machine->Cpu().Reset();
  Machine->Terminal().ResetTerminal();
  // Keys still to be pasted went with the emptied keyboard queue.
  if (TerminalView) TerminalView->CancelPaste();
  Machine->Memory().SetRomEnabled(RomAtReset);
  RefreshViewers();
}

void TMainWindow::popupSlowRunSpeedClick(int speed) {
  SlowRunSpeedItems[NormalizedSlowRunSpeed(speed)]->setChecked(true);
  // Whatever runs now runs at this period; Run gets its 2 ms back when it is
  // chosen again.
  cpuRun->setInterval(SlowRunInterval(speed));
  Settings.WriteInteger("Emulation", "SlowRunSpeed", speed);
}

// --- Keyboard -----------------------------------------------------------------

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize && watched == statusBar()) PlaceDrivePanels();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
      LastKeyEvent = nullptr;
    } else if (event != LastKeyEvent || key->key() != LastKey || key->timestamp() != LastKeyTimestamp) {
      // A press is offered to the focused widget and then to its parents
      // while they ignore it: hand it on only once.
      LastKeyEvent = event;
      LastKey = key->key();
      LastKeyTimestamp = key->timestamp();
      Guarded([&] { FormKeyDown(key); });
    }
    // The key is not consumed, except at a toolbar button or the menu bar
    // that was given the focus anyway: typing must not press the button or
    // open a menu as well.
    if (watched == menuBar() || (qobject_cast<QToolButton*>(watched) &&
                                 static_cast<QWidget*>(watched)->parentWidget() == toolbarMainWindow))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::FormKeyDown(QKeyEvent* event) {
  if (!Machine) return;
  if (TerminalView && TerminalView->ClipboardKeyPress(*event)) return;
  const TTerminalKeyPress k = MapQtKey(*event);
  Machine->Terminal().KeyDown(k.Key, k.Modifiers);
}

// --- Errors -------------------------------------------------------------------

void TMainWindow::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ReportError(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ReportError("Unbekannter Fehler");
  }
}

void TMainWindow::ReportError(const QString& message) {
  try {
    if (ReportError_)
      ReportError_(message);
    else
      QMessageBox::critical(this, windowTitle(), message);
  } catch (...) {
    // Reporting must not throw into the event loop either.
  }
}
