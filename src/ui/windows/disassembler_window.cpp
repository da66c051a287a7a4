/*
 * Connects a TDisassemblyView to the CPU, memory and debug session through callbacks, so that the
 * view reads code through the current MMU mapping and sees the program counter, symbols and
 * breakpoints afresh each time it asks. Typed addresses or symbols scroll the view. Breakpoint
 * toggles from the margin, F2 or the menu go to the session and are then announced with
 * breakpointsChanged. Setting the PC is only requested through programCounterSetRequested. The
 * status label shows PC and cursor with their nearest symbol and is rewritten after each update
 * and each cursor move.
 */
#include "windows/disassembler_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "windows/debug_session.h"
#include "windows/disassembly_view.h"

TDisassemblerWindow::TDisassemblerWindow(const TZ180Cpu& cpu, const TSystemMemory& memory,
                                         TDebugSession& session, TSystemSettings& settings, QWidget* parent)
    : TDebugWindow(settings, "Disassembler", "Disassembler", QSize(560, 480), parent),
      Cpu(cpu),
      Memory(memory),
      Session(session) {
  TDisassemblyView::TSource source;
  // Through the MMU as it maps now, without any of an access's side effects.
  source.Read = [this](uint16_t address) { return Memory.ReadByte(Cpu.TranslateAddress(address)); };
  source.ProgramCounter = [this] { return Cpu.Regs.PC; };
  source.Symbols = [this]() -> const TSymbolTable* {
    // An empty table is passed on as nullptr, so the view's formatting gets no table and puts no
    // label lines in.
    return Session.Symbols().Empty() ? nullptr : &Session.Symbols();
  };
  // Returns a reference to the debugger's list on every call, so breakpoint changes show up
  // without rebuilding the source.
  source.Breakpoints = [this]() -> const std::vector<TBreakpoint>& {
    return Session.Debugger().Breakpoints();
  };
  viewCode = new TDisassemblyView(std::move(source), this);
  viewCode->setObjectName("viewCode");

  editGoto = new QLineEdit(this);
  editGoto->setObjectName("editGoto");
  editGoto->setPlaceholderText("Adresse oder Symbol");
  editGoto->setClearButtonEnabled(true);
  auto* buttonGoto = new QPushButton("Gehe zu", this);
  buttonGoto->setObjectName("buttonGoto");
  auto* buttonShowPc = new QPushButton("Zum PC", this);
  buttonShowPc->setObjectName("buttonShowPc");
  buttonShowPc->setToolTip("Zeigt die Zeile des Programmzählers.");

  actionSetPc = new QAction("PC hierher setzen", this);
  actionSetPc->setObjectName("actionSetPc");
  actionSetPc->setToolTip("Setzt den Programmzähler auf die Cursorzeile; dort geht es weiter.");
  actionSetPc->setShortcut(QKeySequence("Ctrl+F10"));
  // Ctrl+F10 works while focus is anywhere inside this window, the goto field included, but not
  // from other windows.
  actionSetPc->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(actionSetPc);
  auto* buttonSetPc = new QToolButton(this);
  buttonSetPc->setObjectName("buttonSetPc");
  buttonSetPc->setDefaultAction(actionSetPc);
  actionToggleBreakpoint = new QAction("Haltepunkt setzen/entfernen", this);
  actionToggleBreakpoint->setObjectName("actionToggleBreakpoint");
  actionToggleBreakpoint->setShortcut(QKeySequence(Qt::Key_F2));
  // F2 itself is the view's key; the menu only shows it.
  actionToggleBreakpoint->setShortcutContext(Qt::WidgetShortcut);

  labelStatus = new QLabel(this);
  labelStatus->setObjectName("labelStatus");
  labelStatus->setTextFormat(Qt::PlainText);
  labelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Gehe zu:", this));
  top->addWidget(editGoto, 1);
  top->addWidget(buttonGoto);
  top->addWidget(buttonShowPc);
  top->addWidget(buttonSetPc);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addLayout(top);
  layout->addWidget(viewCode, 1);
  layout->addWidget(labelStatus);

  connect(editGoto, &QLineEdit::returnPressed, this, &TDisassemblerWindow::GotoTyped);
  connect(buttonGoto, &QPushButton::clicked, this, &TDisassemblerWindow::GotoTyped);
  connect(buttonShowPc, &QPushButton::clicked, this, [this] {
    viewCode->showAddress(Cpu.Regs.PC);
    viewCode->setFocus();
  });
  connect(viewCode, &TDisassemblyView::breakpointToggleRequested, this, [this](uint16_t address) {
    Session.ToggleBreakpoint(address);
    emit breakpointsChanged();
  });
  connect(viewCode, &TDisassemblyView::cursorMoved, this, &TDisassemblerWindow::ShowCursorInfo);
  connect(actionSetPc, &QAction::triggered, this, [this] {
    // Without a cursor line nothing is emitted; the window never changes the PC itself, the
    // receiver of the signal does.
    if (const auto cursor = viewCode->cursorAddress()) emit programCounterSetRequested(*cursor);
  });
  connect(actionToggleBreakpoint, &QAction::triggered, this, [this] {
    // Emits the view's own signal, so the menu and a margin click both take the one path connected
    // below that toggles in the session and emits breakpointsChanged.
    if (const auto cursor = viewCode->cursorAddress()) emit viewCode->breakpointToggleRequested(*cursor);
  });
  viewCode->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(viewCode, &QWidget::customContextMenuRequested, this, &TDisassemblerWindow::ShowContextMenu);
  setFocusProxy(viewCode);
}

void TDisassemblerWindow::updateView() {
  viewCode->followProgramCounter();
  ShowCursorInfo();
}

void TDisassemblerWindow::refreshLines() { viewCode->refresh(); }

std::optional<uint16_t> TDisassemblerWindow::cursorAddress() const { return viewCode->cursorAddress(); }

void TDisassemblerWindow::GotoTyped() {
  const std::string text = editGoto->text().trimmed().toStdString();
  if (text.empty()) return;
  // ParseAddress can yield more than 16 bits. A value such as 18123 (above FFFF) gets the range
  // message, and text that parses to nothing gets the other one.
  const std::optional<uint32_t> address = ParseAddress(text, &Session.Symbols());
  if (!address || *address > 0xFFFF) {
    labelStatus->setText(address ? QString("„%1“ liegt außerhalb der logischen Adressen 0000 bis FFFF.")
                                       .arg(editGoto->text().trimmed())
                                 : QString("„%1“ ist weder eine Adresse noch ein bekanntes Symbol.")
                                       .arg(editGoto->text().trimmed()));
    return;
  }
  // After the check above the value fits in 16 bits.
  viewCode->showAddress(uint16_t(*address));
  viewCode->setFocus();
}

void TDisassemblerWindow::ShowContextMenu(const QPoint& at) {
  // The menu is about the line under the mouse: it becomes the cursor line.
  // A scroll area reports the point in its viewport's coordinates.
  const TDisassemblyHit hit = HitTest(viewCode->lineGeometry(), at.x(), at.y(), viewCode->lines().size());
  if (const auto address = InstructionAddressOfLine(viewCode->lines(), hit.Line))
    viewCode->setCursorAddress(*address);
  // The menu still opens for an earlier cursor line, but with no cursor at all there is nothing
  // for its actions to act on.
  if (!viewCode->cursorAddress()) return;
  // Not exec(): a command of the main window may close this window while
  // the menu is open, and a menu on the stack would go twice.
  auto* menu = new QMenu(this);
  menu->setObjectName("menuCode");
  // popup() returns at once, so the menu deletes itself when it closes instead of piling up with
  // every right click.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(actionSetPc);
  menu->addAction(actionToggleBreakpoint);
  // `at` is in viewport coordinates, so it must be mapped from the viewport and not from viewCode
  // itself.
  menu->popup(viewCode->viewport()->mapToGlobal(at));
}

void TDisassemblerWindow::ShowCursorInfo() {
  const auto describe = [this](uint16_t address) {
    // Four upper-case hex digits, e.g. 0x812 becomes "0812".
    QString text = QString::number(address, 16).toUpper().rightJustified(4, '0');
    // Only symbols at most 0xFFF bytes below count; with main at 8120, address 8123 reads "8123
    // (main+3)", and at 8120 itself just "8120 (main)".
    if (const auto near = Session.Symbols().Nearest(address, 0xFFF)) {
      text += " (" + QString::fromStdString(*near->Name);
      if (near->Offset) text += "+" + QString::number(near->Offset, 16).toUpper();
      text += ")";
    }
    return text;
  };
  QString text = "PC " + describe(Cpu.Regs.PC);
  // The cursor part appears only while the view has a cursor line.
  if (const auto cursor = viewCode->cursorAddress()) text += "    Cursor " + describe(*cursor);
  labelStatus->setText(text);
}
