// The main window's command table, menus, toolbar and status bar.

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QHoverEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "front_panel/drive_panel.h"
#include "front_panel/main_window.h"
#include "resources/icons.h"

namespace {

constexpr const char* SlowRunSpeedCaptions[] = {"1 Op/s", "2 Op/s", "5 Op/s", "10 Op/s"};

// An open menu holds the pointer: the window system tells the menu, not the
// button that opened it, when the pointer moves elsewhere, and Qt then never
// sends that button its Leave. A raised button would stay raised; this ends
// its hover once the menu is gone, unless the pointer really is on it.
void EndHoverLeftUnderAMenu(QWidget& button) {
  if (!button.underMouse() || button.rect().contains(button.mapFromGlobal(QCursor::pos()))) return;
  button.setAttribute(Qt::WA_UnderMouse, false);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &leave);
  const QPointF outside(-1, -1);
  QHoverEvent hoverLeave(QEvent::HoverLeave, outside, button.mapToGlobal(outside), outside);
  QCoreApplication::sendEvent(&button, &hoverLeave);
  button.update();
}

// The menu bar without keyboard navigation. With it, Escape in an open menu
// (or a lone Alt) leaves the bar holding the focus with a menu highlighted,
// and the next typed space or letter opens that menu and chooses from it.
// Every typed key belongs to the terminal; menus open by click or shortcut.
class TMenuBarStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void TMainWindow::AddCommands(std::span<const TCommand> commands) {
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
}

void TMainWindow::CreateActions() {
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
       "Einstellungen für das virtuelle Festplatten Laufwerk an.", 5, QKeySequence("Ctrl+Alt+H"),
       &TMainWindow::actionHddDriveExecute},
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
       "Informationen über die emulierte Hardware.", 17, QKeySequence("Ctrl+Alt+I"),
       &TMainWindow::actionHardwareInfoExecute},
      {&actionTerminalSettings, "actionTerminalSettings", "Terminal Einstellungen", "Terminal Einstellungen",
       18, QKeySequence("Ctrl+Alt+T"), &TMainWindow::actionTerminalSettingsExecute},
  };
  AddCommands(commands);
  connect(actionClose, &QAction::triggered, this, &QWidget::close);
  // A setting rather than a command: checked, it changes what Run does.
  actionRunFlatOut = new QAction("Run ohne Bremse", this);
  actionRunFlatOut->setObjectName("actionRunFlatOut");
  actionRunFlatOut->setCheckable(true);
  const char* flatOutHint =
      "Run gibt dem Prozessor alle Zeit, die Terminal und Fenster übrig lassen, statt eines festen Takts.";
  actionRunFlatOut->setToolTip(QString::fromUtf8(flatOutHint));
  actionRunFlatOut->setStatusTip(QString::fromUtf8(flatOutHint));
  connect(actionRunFlatOut, &QAction::toggled, this,
          [this](bool on) { Guarded([&] { actionRunFlatOutToggled(on); }); });
  CreateDebugActions();
  CreateStateActions();
}

void TMainWindow::CreateMenus() {
  QMenuBar* menuMainWindow = menuBar();
  menuMainWindow->setObjectName("menuMainWindow");
  menuMainWindow->setFocusPolicy(Qt::NoFocus);
  auto* menuBarStyle = new TMenuBarStyle;
  menuBarStyle->setParent(menuMainWindow);
  menuMainWindow->setStyle(menuBarStyle);

  QMenu* file = menuMainWindow->addMenu("Datei");
  file->addActions({actionLoadFileToRam, actionLoadHexToRam, actionLoadSymbolFile, actionClearSymbols});
  file->addSeparator();
  file->addActions({actionSaveState, actionLoadState});
  file->addSeparator();
  file->addAction(actionClose);

  QMenu* view = menuMainWindow->addMenu("Ansicht");
  view->addActions({actionMemoryEditor, actionCpuCoreRegister, actionCpuIoRegister});
  view->addSeparator();
  view->addActions({actionDisassembler, actionBreakpoints, actionHistory});

  QMenu* system = menuMainWindow->addMenu("System");
  system->addActions({actionMemorySettings, actionFloppyDrive, actionHddDrive, actionTerminalSettings});

  QMenu* control = menuMainWindow->addMenu("Steuerung");
  control->addActions({actionStop, actionReset});
  control->addSeparator();
  control->addActions({actionSingleStep, actionSlowRun, actionRun, actionRunFlatOut});
  control->addSeparator();
  control->addActions({actionStepOver, actionStepOut, actionRunToCursor});

  QMenu* tools = menuMainWindow->addMenu("Werkzeuge");
  CreateToolsMenu(*tools);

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
  toolbarMainWindow->addActions(
      {actionMemoryEditor, actionCpuCoreRegister, actionCpuIoRegister, actionDisassembler});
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
  // After the menu has hidden, from the arrow or as context menu.
  connect(popupmenuSlowRunSpeed, &QMenu::aboutToHide, buttonSlowRun, [this] {
    QTimer::singleShot(0, buttonSlowRun, [this] { EndHoverLeftUnderAMenu(*buttonSlowRun); });
  });

  toolbarMainWindow->addAction(actionRun);
  toolbarMainWindow->addActions({actionStepOver, actionStepOut, actionRunToCursor});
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
  panelHdd = TDrivePanel::hardDisk(statusbarMainWindow);
  panelHdd->hide();  // until the hard disk is switched on
  // Right-aligned, drive 1 at the far right, over the bar's full height (the
  // bar's own layout would push them down by its top spacing).
  statusbarMainWindow->installEventFilter(this);

  // A drive that could not take its image says so here (and in its
  // tooltip), without stopping anything. Its own widget rather than a bar
  // message, which the commands' status tips would wipe out.
  labelDriveProblems = new QLabel(statusbarMainWindow);
  labelDriveProblems->setObjectName("labelDriveProblems");
  labelDriveProblems->setTextFormat(Qt::PlainText);
  labelDriveProblems->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusbarMainWindow->addWidget(labelDriveProblems, 1);
  // Why the debugger stopped the machine; hidden while there is nothing to say.
  labelDebugStatus = new QLabel(statusbarMainWindow);
  labelDebugStatus->setObjectName("labelDebugStatus");
  labelDebugStatus->setTextFormat(Qt::PlainText);
  labelDebugStatus->hide();
  statusbarMainWindow->insertWidget(0, labelDebugStatus);
  drivesRoom = new QWidget(statusbarMainWindow);
  drivesRoom->setFixedWidth(2 * TDrivePanel::PanelWidth);
  statusbarMainWindow->addPermanentWidget(drivesRoom);
  for (TDrivePanel* panel : {panelFdd0, panelFdd1, panelHdd})
    connect(panel, &TDrivePanel::problemChanged, this, &TMainWindow::ShowDriveProblems);
  PlaceDrivePanels();
}

void TMainWindow::PlaceDrivePanels() {
  const TDrivePanelPlaces places = DrivePanelPlaces(statusBar()->width(), !panelHdd->isHidden());
  panelFdd1->move(places.Fdd1, 0);
  panelFdd0->move(places.Fdd0, 0);
  panelHdd->move(places.Hdd, 0);
  drivesRoom->setFixedWidth(places.DrivesWidth);
  panelFdd0->raise();
  panelFdd1->raise();
  panelHdd->raise();
  ShowDriveProblems();
}

void TMainWindow::ShowHddPanel() {
  panelHdd->setVisible(Machine && Machine->Hdd().IsEnabled());
  PlaceDrivePanels();
}

void TMainWindow::ShowDriveProblems() {
  QStringList problems;
  for (const TDrivePanel* panel : {panelFdd0, panelFdd1})
    if (!panel->problem().isEmpty()) problems << panel->problem();
  // The switched-off hard disk has nothing to say.
  const bool hddProblem = !panelHdd->isHidden() && !panelHdd->problem().isEmpty();
  if (hddProblem) problems << panelHdd->problem();
  labelDriveProblems->setToolTip(problems.join("\n"));
  const QString text = DriveProblemsLine(problems, hddProblem);
  // Shortened in the middle where it must be, so the drive and the reason
  // stay readable; the tooltips hold the whole text.
  const int room = DrivePanelPlaces(statusBar()->width(), !panelHdd->isHidden()).TextRoom;
  labelDriveProblems->setText(labelDriveProblems->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
}
