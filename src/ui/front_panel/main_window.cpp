#include "front_panel/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "dialogs/about_window.h"
#include "dialogs/fdd_settings.h"
#include "dialogs/file_name_edit.h"
#include "dialogs/form_state.h"
#include "dialogs/memory_settings.h"
#include "dialogs/scale_to_screen_dpi.h"
#include "dialogs/terminal_settings.h"
#include "front_panel/drive_panel.h"
#include "resources/icons.h"
#include "settings/system_settings.h"
#include "terminal/qt_key_mapping.h"
#include "terminal/terminal_view.h"
#include "windows/cpu_io_register.h"
#include "windows/cpu_register.h"
#include "windows/memory_editor.h"

namespace {

// The floppy settings dialog's changes, handed to the controller. An image
// that exists but cannot be opened is collected for one report afterwards.
class TFdcDriveSetup : public TFddDriveSetup {
 public:
  explicit TFdcDriveSetup(TSystemFdc& fdc) : Fdc(fdc) {}
  void SetSides(int drive, int value) override { Fdc.SetSides(drive, value); }
  void SetTracks(int drive, int value) override { Fdc.SetTracks(drive, value); }
  void SetSectors(int drive, int value) override { Fdc.SetSectors(drive, value); }
  void SetSectorBytes(int drive, int value) override { Fdc.SetSectorBytes(drive, value); }
  void SetImageFile(int drive, const std::string& path) override {
    if (Fdc.SetImageFile(drive, path) == TSystemFdc::TImageResult::Refused)
      Problems += QString::fromStdString(path + ": " + Fdc.ImageErrorText()) + "\n";
  }
  QString Problems;

 private:
  TSystemFdc& Fdc;
};

constexpr const char* SlowRunSpeedCaptions[] = {"1 Op/s", "2 Op/s", "5 Op/s", "10 Op/s"};
constexpr const char* BinaryFileFilter = "Binär Dateien (*.bin)|*.bin;*.BIN|Alle Dateien (*.*)|*.*|";

}  // namespace

TMainWindow::TMainWindow(TSystemSettings& settings, QWidget* parent)
    : QMainWindow(parent), Settings(settings) {
  setObjectName("MainWindow");
  setWindowTitle("Kestrel");
  setWindowIcon(kestrelIcon(13));

  cpuRun = new QTimer(this);
  cpuRun->setObjectName("cpuRun");
  // Run's 2 ms pause between slices is part of its pace: keep it exact.
  cpuRun->setTimerType(Qt::PreciseTimer);
  connect(cpuRun, &QTimer::timeout, this, &TMainWindow::cpuRunTimerTimer);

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

void TMainWindow::CreateActions() {
  struct TCommand {
    QAction** Action;
    const char* Name;
    const char* Caption;
    const char* Hint;
    int Icon;
    QKeySequence Shortcut;
    void (TMainWindow::*Handler)();
  };
  const TCommand commands[] = {
      {&actionLoadFileToRam, "actionLoadFileToRam", "Lade Binärdatei ins RAM",
       "Lädt eine Binärdatei ins RAM. Deaktiviert das Boot-ROM.", 2, QKeySequence("Ctrl+Alt+L"),
       &TMainWindow::actionLoadFileToRamExecute},
      {&actionClose, "actionClose", "Schliessen", "Beendet Kestrel...", 11, QKeySequence("Ctrl+Alt+Q"),
       nullptr},
      {&actionMemoryEditor, "actionMemoryEditor", "Zeige Memory-Editor", "Zeigt den Memory-Editor an.", 9,
       QKeySequence(Qt::Key_F10), &TMainWindow::actionMemoryEditorExecute},
      {&actionCpuCoreRegister, "actionCpuCoreRegister", "Zeige CPU-Core Register",
       "Zeigt die CPU-Core Register an.", 1, QKeySequence(Qt::Key_F11),
       &TMainWindow::actionCpuCoreRegisterExecute},
      {&actionCpuIoRegister, "actionCpuIoRegister", "Zeige CPU I/O-Register",
       "Zeigt die CPU internen I/O-Register an.", 7, QKeySequence(Qt::Key_F12),
       &TMainWindow::actionCpuIoRegisterExecute},
      {&actionMemorySettings, "actionMemorySettings", "Speicher Einstellungen",
       "Einstellungen für Boot-Rom und System-RAM an. ", 8, QKeySequence("Ctrl+Alt+M"),
       &TMainWindow::actionMemorySettingsExecute},
      {&actionFloppyDrive, "actionFloppyDrive", "Disketten Laufwerke",
       "Einstellungen für die virtuellen Disketten Laufwerke an.", 4, QKeySequence("Ctrl+Alt+F"),
       &TMainWindow::actionFloppyDriveExecute},
      {&actionHddDrive, "actionHddDrive", "Festplatten Laufwerk",
       "Einstellungen für das virtuelle Festplatten Laufwerk an.", 5, QKeySequence("Ctrl+Alt+H"), nullptr},
      {&actionStop, "actionStop", "Stop", "Stoppt die Programm ausführung.", 16, QKeySequence(Qt::Key_F5),
       &TMainWindow::actionStopExecute},
      {&actionReset, "actionReset", "Reset", "Prozessor Rest.", 12, QKeySequence("Ctrl+F5"),
       &TMainWindow::actionResetExecute},
      {&actionSingleStep, "actionSingleStep", "Single Step", "Führt einen einzelnen Prozessorbefehl aus.", 14,
       QKeySequence(Qt::Key_F7), &TMainWindow::actionSingleStepExecute},
      {&actionSlowRun, "actionSlowRun", "Slow Run", "Langsamer Programmlauf", 15, QKeySequence(Qt::Key_F8),
       &TMainWindow::actionSlowRunExecute},
      {&actionRun, "actionRun", "Run", "Programm lauf mit maximaler Geschwindigkeit.", 13,
       QKeySequence(Qt::Key_F9), &TMainWindow::actionRunExecute},
      {&actionAbout, "actionAbout", "Über Kestrel", "Über Kestrel...", 6, QKeySequence("Ctrl+F1"),
       &TMainWindow::actionAboutExecute},
      {&actionHardwareInfo, "actionHardwareInfo", "Emulierte Hardware",
       "Informationen über die emulierte Hardware.", 17, QKeySequence("Ctrl+Alt+I"), nullptr},
      {&actionTerminalSettings, "actionTerminalSettings", "Terminal Einstellungen", "Terminal Einstellungen",
       18, QKeySequence("Ctrl+Alt+T"), &TMainWindow::actionTerminalSettingsExecute},
  };
  for (const TCommand& command : commands) {
    auto* action = new QAction(kestrelIcon(command.Icon), QString::fromUtf8(command.Caption), this);
    action->setObjectName(command.Name);
    action->setToolTip(QString::fromUtf8(command.Hint));
    action->setStatusTip(QString::fromUtf8(command.Hint));
    action->setShortcut(command.Shortcut);
    // The keys work from the viewers too, as long as no dialog is open.
    action->setShortcutContext(Qt::ApplicationShortcut);
    if (command.Handler)
      connect(action, &QAction::triggered, this,
              [this, handler = command.Handler] { Guarded([&] { (this->*handler)(); }); });
    // Shortcuts work whether or not a menu or button shows the command.
    addAction(action);
    *command.Action = action;
  }
  connect(actionClose, &QAction::triggered, this, &QWidget::close);
  actionHardwareInfo->setVisible(false);
}

void TMainWindow::CreateMenus() {
  QMenuBar* menuMainWindow = menuBar();
  menuMainWindow->setObjectName("menuMainWindow");
  menuMainWindow->setFocusPolicy(Qt::NoFocus);

  QMenu* file = menuMainWindow->addMenu("Datei");
  file->addAction(actionLoadFileToRam);
  file->addSeparator();
  file->addAction(actionClose);

  QMenu* view = menuMainWindow->addMenu("Ansicht");
  view->addActions({actionMemoryEditor, actionCpuCoreRegister, actionCpuIoRegister});

  QMenu* system = menuMainWindow->addMenu("System");
  system->addActions({actionMemorySettings, actionFloppyDrive, actionHddDrive, actionTerminalSettings});

  QMenu* control = menuMainWindow->addMenu("Steuerung");
  control->addActions({actionStop, actionReset});
  control->addSeparator();
  control->addActions({actionSingleStep, actionSlowRun, actionRun});

  // Tools that do not exist yet: never shown, never enabled.
  QMenu* tools = menuMainWindow->addMenu("Werkzeuge");
  tools->addAction("CP/M Diskimages erzeugen");
  tools->addAction("CP/M Dateien kopieren");
  tools->menuAction()->setVisible(false);
  tools->menuAction()->setEnabled(false);

  QMenu* help = menuMainWindow->addMenu("Hilfe");
  help->addAction(actionAbout);
  help->addAction(actionHardwareInfo);

  popupmenuSlowRunSpeed = new QMenu(this);
  popupmenuSlowRunSpeed->setObjectName("popupmenuSlowRunSpeed");
  SlowRunSpeedGroup = new QActionGroup(this);
  SlowRunSpeedGroup->setExclusive(true);
  for (int speed = 0; speed < 4; ++speed) {
    QAction* item = popupmenuSlowRunSpeed->addAction(SlowRunSpeedCaptions[speed]);
    item->setCheckable(true);
    SlowRunSpeedGroup->addAction(item);
    connect(item, &QAction::triggered, this,
            [this, speed] { Guarded([&] { popupSlowRunSpeedClick(speed); }); });
    SlowRunSpeedItems[speed] = item;
  }
}

void TMainWindow::CreateToolbar() {
  toolbarMainWindow = new QToolBar(this);
  toolbarMainWindow->setObjectName("toolbarMainWindow");
  toolbarMainWindow->setMovable(false);
  toolbarMainWindow->setFloatable(false);
  toolbarMainWindow->setIconSize(QSize(KestrelIconSize, KestrelIconSize));
  toolbarMainWindow->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolbarMainWindow->setFixedHeight(36);
  toolbarMainWindow->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, toolbarMainWindow);

  toolbarMainWindow->addSeparator();
  toolbarMainWindow->addActions({actionMemoryEditor, actionCpuCoreRegister, actionCpuIoRegister});
  toolbarMainWindow->addSeparator();
  toolbarMainWindow->addActions({actionMemorySettings, actionFloppyDrive, actionHddDrive});
  toolbarMainWindow->addSeparator();
  toolbarMainWindow->addActions({actionStop, actionReset, actionSingleStep});

  // Slow Run: the button runs the command, its arrow (or its context menu)
  // offers the speeds.
  buttonSlowRun = new QToolButton(toolbarMainWindow);
  buttonSlowRun->setObjectName("buttonSlowRun");
  buttonSlowRun->setDefaultAction(actionSlowRun);
  buttonSlowRun->setMenu(popupmenuSlowRunSpeed);
  buttonSlowRun->setPopupMode(QToolButton::MenuButtonPopup);
  buttonSlowRun->setIconSize(QSize(KestrelIconSize, KestrelIconSize));
  buttonSlowRun->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(buttonSlowRun, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popupmenuSlowRunSpeed->popup(buttonSlowRun->mapToGlobal(at)); });
  toolbarMainWindow->addWidget(buttonSlowRun);

  toolbarMainWindow->addAction(actionRun);
  toolbarMainWindow->addSeparator();
  toolbarMainWindow->addAction(actionTerminalSettings);

  // Typed keys belong to the terminal: no button takes the focus, so Space
  // or Enter never presses one as well.
  for (QToolButton* button : toolbarMainWindow->findChildren<QToolButton*>()) {
    button->setFocusPolicy(Qt::NoFocus);
    if (button != buttonSlowRun) button->setFixedSize(32, 32);
  }
}

void TMainWindow::CreateStatusBar() {
  QStatusBar* statusbarMainWindow = statusBar();
  statusbarMainWindow->setObjectName("statusbarMainWindow");
  statusbarMainWindow->setFixedHeight(24);
  statusbarMainWindow->setSizeGripEnabled(false);
  panelFdd0 = new TDrivePanel(0, statusbarMainWindow);
  panelFdd1 = new TDrivePanel(1, statusbarMainWindow);
  // Right-aligned, drive 1 at the far right, over the bar's full height (the
  // bar's own layout would push them down by its top spacing).
  statusbarMainWindow->installEventFilter(this);
  PlaceDrivePanels();
}

void TMainWindow::PlaceDrivePanels() {
  const int right = statusBar()->width();
  panelFdd1->move(right - TDrivePanel::PanelWidth, 0);
  panelFdd0->move(right - 2 * TDrivePanel::PanelWidth, 0);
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

  const TMachineStart start = ApplyStoredSettings(*Machine, Settings, panelFdd0, panelFdd1);
  RomAtReset = start.RomAtReset;

  const int32_t speed = NormalizedSlowRunSpeed(start.SlowRunSpeed);
  SlowRunSpeedItems[speed]->setChecked(true);
  cpuRun->setInterval(SlowRunInterval(start.SlowRunSpeed));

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
  for (QAction* action : {actionMemorySettings, actionFloppyDrive, actionHddDrive, actionLoadFileToRam})
    action->setEnabled(enabled);
}

void TMainWindow::RefreshViewers() {
  if (MemoryEditor) MemoryEditor->updateView();
  if (CpuRegister) CpuRegister->updateView();
  if (CpuIoRegister) CpuIoRegister->updateView();
}

void TMainWindow::cpuRunTimerTimer() {
  Guarded([this] {
    if (RunMode == TRunMode::Run)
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
  if (RunMode == TRunMode::Run) cpuRun->start();
}

void TMainWindow::cpuSlowRunTimer() {
  Machine->Cpu().Step(1);
  RefreshViewers();
}

void TMainWindow::actionRunExecute() {
  if (!Machine) return;
  StopTimer();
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
  RunMode = TRunMode::SlowRun;
  ApplySlowRunSpeed();
  cpuRun->start();
  SetRunCommandsEnabled(false);
}

void TMainWindow::actionSingleStepExecute() {
  if (!Machine) return;
  StopTimer();
  Machine->Cpu().Step(1);
  RefreshViewers();
  SetRunCommandsEnabled(true);
}

void TMainWindow::actionStopExecute() {
  if (!Machine) return;
  StopTimer();
  RefreshViewers();
  SetRunCommandsEnabled(true);
}

void TMainWindow::actionResetExecute() {
  if (!Machine) return;
  Machine->Cpu().Reset();
  Machine->Terminal().ResetTerminal();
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

// --- Files and dialogs --------------------------------------------------------

QString TMainWindow::ChooseBinaryFile() {
  if (ChooseBinaryFile_) return ChooseBinaryFile_();
  QFileDialog dialog(this, "Lade Binär-Datei ins RAM", QDir::homePath());
  dialog.setObjectName("FileOpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setNameFilters(QtNameFilters(BinaryFileFilter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void TMainWindow::actionLoadFileToRamExecute() {
  if (!Machine) return;
  const QString path = ChooseBinaryFile();
  if (path.isEmpty()) return;
  try {
    Machine->Memory().LoadBinaryToRam(path.toStdString());
    RomAtReset = false;
  } catch (const std::exception& error) {
    // What was read stays in RAM; the memory editor shows it.
    if (MemoryEditor) MemoryEditor->updateView();
    throw;
  }
  if (MemoryEditor) MemoryEditor->updateView();
}

void TMainWindow::actionMemorySettingsExecute() {
  if (!Machine) return;
  TMemoryEditorLink link;
  link.updateMemoryInfo = [this] {
    if (MemoryEditor) MemoryEditor->updateMemoryInfo();
  };
  link.updateView = [this] {
    if (MemoryEditor) MemoryEditor->updateView();
  };
  TMemorySettings dialog(Settings, Machine->Memory(), link, this);
  dialog.exec();
  RomAtReset = Machine->Memory().LastLoadSucceeded();
}

void TMainWindow::actionFloppyDriveExecute() {
  if (!Machine) return;
  TFdcDriveSetup drives(Machine->Fdc());
  TFddSettings dialog(Settings, drives, this);
  dialog.exec();
  if (!drives.Problems.isEmpty()) ReportError(drives.Problems.trimmed());
}

void TMainWindow::actionTerminalSettingsExecute() {
  if (!Machine) return;
  TTerminalSettings dialog(Settings, this);
  dialog.exec();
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
  TAboutWindow dialog(Settings, this);
  dialog.exec();
}

// --- Viewers ------------------------------------------------------------------

namespace {

// Opens a closed window, closes an open one, brings back a minimized one.
template <class TWindow, class TCreate>
void ToggleViewer(QPointer<TWindow>& window, TCreate create) {
  if (!window) window = create();
  if (window->isVisible() && !window->isMinimized()) {
    window->close();
    return;
  }
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
}

}  // namespace

TMemoryEditor* TMainWindow::memoryEditor() const { return MemoryEditor.data(); }
TCpuRegister* TMainWindow::cpuRegister() const { return CpuRegister.data(); }
TCpuIoRegister* TMainWindow::cpuIoRegister() const { return CpuIoRegister.data(); }

void TMainWindow::actionMemoryEditorExecute() {
  if (!Machine) return;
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
    // The key is not consumed, except at a toolbar button that was given
    // the focus anyway: typing must not press it as well.
    if (qobject_cast<QToolButton*>(watched) &&
        static_cast<QWidget*>(watched)->parentWidget() == toolbarMainWindow)
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::FormKeyDown(QKeyEvent* event) {
  if (!Machine) return;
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
