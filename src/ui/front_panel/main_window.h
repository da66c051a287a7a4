#pragma once
// The front panel: the main window that owns the emulated machine, runs it
// under one timer (Run, Slow Run, Single Step, Stop, Reset), carries the
// command table, menus and toolbar, routes every typed key to the terminal
// and shows the two drives in its status bar.

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <span>

#include "host/flat_out_budget.h"
#include "host/qt_host_timer.h"
#include "host/run_timer.h"
#include "machine/machine.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TBreakpointWindow;
class TCpuIoRegister;
class TCpuRegister;
class TDebugSession;
class TDisassemblerWindow;
class TDrivePanel;
class TCpmFilesWindow;
class THardwareInfoWindow;
class THistoryWindow;
class TMemoryEditor;
class TSystemSettings;
class TTerminalView;

class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum class TRunMode { Stopped, Run, SlowRun };
  static constexpr int FixedWidth = 890;
  static constexpr int FixedHeight = 623;
  static constexpr int RunInterval = 2;  // ms between Run's slices
  static constexpr uint32_t RunSlice = 35000;

  // The settings must outlive the window.
  explicit TMainWindow(TSystemSettings& settings, QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The machine while the window is open (built when first shown).
  TMachine* machine() const { return Machine.get(); }
  TRunMode runMode() const { return RunMode; }
  const TRunTimer& runTimer() const { return *cpuRun; }
  // "Run ohne Bremse": Run gives the processor all the time the rest of the
  // program leaves it, instead of its fixed slices.
  bool runFlatOut() const { return RunFlatOut; }
  TFlatOutBudget& flatOutBudget() { return FlatOut; }
  bool romAtReset() const { return RomAtReset; }
  // Restores the stored position before the native window exists (see
  // form_state.h).
  void setVisible(bool visible) override;
  // The viewers while they exist.
  TMemoryEditor* memoryEditor() const;
  TCpuRegister* cpuRegister() const;
  TCpuIoRegister* cpuIoRegister() const;
  QToolButton* slowRunButton() const { return buttonSlowRun; }
  // The debugger beside the machine, and its windows while they exist.
  TDebugSession* debugSession() const;
  TDisassemblerWindow* disassemblerWindow() const;
  TBreakpointWindow* breakpointWindow() const;
  THistoryWindow* historyWindow() const;
  THardwareInfoWindow* hardwareInfoWindow() const;
  TCpmFilesWindow* cpmFilesWindow() const;
  // Why the machine last stopped, or a note about the stored debugger state.
  QString debugStatusText() const;
  // Run's slices so far and the time spent inside them (statistics only).
  uint64_t runSliceCount() const { return SliceCount; }
  int64_t runSliceNanoseconds() const { return SliceNanoseconds; }

  // How a file that cannot be read is reported; a message box unless replaced.
  void setErrorReporter(std::function<void(const QString&)> reporter) { ReportError_ = std::move(reporter); }
  // Asks for the binary to load into RAM; the file dialog unless replaced.
  // An empty name means the user cancelled.
  void setBinaryFileChooser(std::function<QString()> chooser) { ChooseBinaryFile_ = std::move(chooser); }
  // The same for the Intel HEX file and the symbol file.
  void setHexFileChooser(std::function<QString()> chooser) { ChooseHexFile_ = std::move(chooser); }
  void setSymbolFileChooser(std::function<QString()> chooser) { ChooseSymbolFile_ = std::move(chooser); }
  // The machine state file to save into (`save`) or to load; the file
  // dialogs unless replaced. And whether to load a state whose disk images
  // have changed with the images as they are now; a message box unless
  // replaced.
  void setStateFileChooser(std::function<QString(bool save)> chooser) {
    ChooseStateFile_ = std::move(chooser);
  }
  void setStateImageQuestion(std::function<bool(const QString&)> ask) { AskStateImages_ = std::move(ask); }

 protected:
  void showEvent(QShowEvent* event) override;

  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One entry of a command table: the action made for it, its component
  // name, caption, hint, icon index, key and handler (none: wired by hand).
  struct TCommand {
    QAction** Action;
    const char* Name;
    const char* Caption;
    const char* Hint;
    int Icon;
    QKeySequence Shortcut;
    void (TMainWindow::*Handler)();
  };
  void AddCommands(std::span<const TCommand> commands);
  void CreateActions();
  void CreateMenus();
  void CreateToolbar();
  void CreateStatusBar();
  void PlaceDrivePanels();
  // The hard disk's panel shown while the drive is switched on.
  void ShowHddPanel();
  // The drives' problems, as their panels hold them, in the status bar.
  void ShowDriveProblems();

  void FormShow();
  void FormClose();
  // Ends the machine: timer, viewers, terminal view, machine objects.
  void TearDown();
  void FormKeyDown(QKeyEvent* event);

  void cpuRunTimerTimer();
  void cpuRunTimer();
  void cpuRunFlatOutTimer();
  void actionRunFlatOutToggled(bool on);
  void cpuSlowRunTimer();
  void popupSlowRunSpeedClick(int speed);
  void ApplySlowRunSpeed();
  void StopTimer();
  void SetRunCommandsEnabled(bool enabled);
  void RefreshViewers();

  void actionRunExecute();
  void actionSlowRunExecute();
  void actionSingleStepExecute();
  void actionStopExecute();
  void actionResetExecute();
  void actionLoadFileToRamExecute();
  void actionMemorySettingsExecute();
  void actionFloppyDriveExecute();
  void actionHddDriveExecute();
  void actionTerminalSettingsExecute();
  void actionAboutExecute();
  void actionMemoryEditorExecute();
  void actionCpuCoreRegisterExecute();
  void actionCpuIoRegisterExecute();
  // The tools (main_window_tools.cpp).
  void actionHardwareInfoExecute();
  void CreateToolsMenu(QMenu& tools);
  void actionCpmImagesExecute();
  void actionCpmFilesExecute();
  // The machine's drives that hold the image at `path`, named; empty: none.
  std::string ImageDrives(const std::string& path) const;

  // Runs a command or timer handler; whatever it throws is reported here and
  // never reaches the event loop.
  void Guarded(const std::function<void()>& handler);
  void ReportError(const QString& message);
  QString ChooseBinaryFile();

  // The debugger (main_window_debug.cpp).
  void CreateDebugActions();
  void StartDebugSession();
  void EndDebugSession();
  void ShowDebugStatus(const QString& text);
  void RefreshDebugViewers();
  void BreakpointsChanged();
  // After a slice: a stop the debugger asked for ends the run, refreshes the
  // windows and says why. True when it stopped.
  bool HandleDebugStop();
  void LeaveDebugStop();
  QString ChooseFile(const std::function<QString()>& replacement, const QString& title, const char* filter);
  void actionStepOverExecute();
  void actionStepOutExecute();
  void actionRunToCursorExecute();
  void actionDisassemblerExecute();
  void actionBreakpointsExecute();
  void actionHistoryExecute();
  void actionLoadHexToRamExecute();
  // Machine states (main_window_state.cpp).
  void CreateStateActions();
  QString ChooseStateFile(bool save);
  void actionSaveStateExecute();
  void actionLoadStateExecute();
  void actionLoadSymbolFileExecute();
  void actionClearSymbolsExecute();
  // "PC hierher setzen" in the disassembler: stops a run and moves PC.
  void SetProgramCounterTo(uint16_t address);

  TSystemSettings& Settings;
  TQtHostTimerFactory HostTimers;  // outlives the machine
  std::unique_ptr<TMachine> Machine;
  std::unique_ptr<TDebugSession> Debug;  // made and ended with the machine
  bool RomAtReset = false;
  TRunMode RunMode = TRunMode::Stopped;
  bool FormShown = false;
  QElapsedTimer SliceClock;
  bool RunFlatOut = false;
  TFlatOutBudget FlatOut;
  uint64_t SliceCount = 0;
  int64_t SliceNanoseconds = 0;

  TRunTimer* cpuRun;
  QToolBar* toolbarMainWindow = nullptr;
  QWidget* panelSystemTerminal = nullptr;
  TTerminalView* TerminalView = nullptr;
  TDrivePanel* panelFdd0 = nullptr;
  TDrivePanel* panelFdd1 = nullptr;
  TDrivePanel* panelHdd = nullptr;
  QWidget* drivesRoom = nullptr;  // keeps the status bar's text clear of the panels
  QLabel* labelDriveProblems = nullptr;
  QLabel* labelDebugStatus = nullptr;
  QMenu* popupmenuSlowRunSpeed = nullptr;
  QActionGroup* SlowRunSpeedGroup = nullptr;
  std::array<QAction*, 4> SlowRunSpeedItems{};
  QToolButton* buttonSlowRun = nullptr;

  QAction* actionLoadFileToRam = nullptr;
  QAction* actionClose = nullptr;
  QAction* actionMemoryEditor = nullptr;
  QAction* actionCpuCoreRegister = nullptr;
  QAction* actionCpuIoRegister = nullptr;
  QAction* actionMemorySettings = nullptr;
  QAction* actionFloppyDrive = nullptr;
  QAction* actionHddDrive = nullptr;
  QAction* actionStop = nullptr;
  QAction* actionReset = nullptr;
  QAction* actionSingleStep = nullptr;
  QAction* actionSlowRun = nullptr;
  QAction* actionRun = nullptr;
  QAction* actionRunFlatOut = nullptr;
  QAction* actionAbout = nullptr;
  QAction* actionHardwareInfo = nullptr;
  QAction* actionTerminalSettings = nullptr;
  QAction* actionLoadHexToRam = nullptr;
  QAction* actionSaveState = nullptr;
  QAction* actionLoadState = nullptr;
  QAction* actionLoadSymbolFile = nullptr;
  QAction* actionClearSymbols = nullptr;
  QAction* actionDisassembler = nullptr;
  QAction* actionBreakpoints = nullptr;
  QAction* actionHistory = nullptr;
  QAction* actionStepOver = nullptr;
  QAction* actionStepOut = nullptr;
  QAction* actionRunToCursor = nullptr;

  QPointer<TMemoryEditor> MemoryEditor;
  QPointer<TCpuRegister> CpuRegister;
  QPointer<TCpuIoRegister> CpuIoRegister;
  QPointer<TDisassemblerWindow> DisassemblerWindow;
  QPointer<TBreakpointWindow> BreakpointWindow;
  QPointer<THistoryWindow> HistoryWindow;
  QPointer<THardwareInfoWindow> HardwareInfoWindow;
  QPointer<TCpmFilesWindow> CpmFilesWindow;
  QAction* actionCpmImages = nullptr;
  QAction* actionCpmFiles = nullptr;

  // The key press last handed to the terminal, so that its propagation to
  // the parent widgets does not type it again.
  const QEvent* LastKeyEvent = nullptr;
  int LastKey = 0;
  quint64 LastKeyTimestamp = 0;

  std::function<void(const QString&)> ReportError_;
  std::function<QString()> ChooseBinaryFile_;
  std::function<QString()> ChooseHexFile_;
  std::function<QString()> ChooseSymbolFile_;
  std::function<QString(bool)> ChooseStateFile_;
  std::function<bool(const QString&)> AskStateImages_;
};
