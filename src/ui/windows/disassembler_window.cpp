#include "windows/disassembler_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    return Session.Symbols().Empty() ? nullptr : &Session.Symbols();
  };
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

  labelStatus = new QLabel(this);
  labelStatus->setObjectName("labelStatus");
  labelStatus->setTextFormat(Qt::PlainText);
  labelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Gehe zu:", this));
  top->addWidget(editGoto, 1);
  top->addWidget(buttonGoto);
  top->addWidget(buttonShowPc);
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
  const std::optional<uint32_t> address = ParseAddress(text, &Session.Symbols());
  if (!address || *address > 0xFFFF) {
    labelStatus->setText(address ? QString("„%1“ liegt außerhalb der logischen Adressen 0000 bis FFFF.")
                                       .arg(editGoto->text().trimmed())
                                 : QString("„%1“ ist weder eine Adresse noch ein bekanntes Symbol.")
                                       .arg(editGoto->text().trimmed()));
    return;
  }
  viewCode->showAddress(uint16_t(*address));
  viewCode->setFocus();
}

void TDisassemblerWindow::ShowCursorInfo() {
  const auto describe = [this](uint16_t address) {
    QString text = QString::number(address, 16).toUpper().rightJustified(4, '0');
    if (const auto near = Session.Symbols().Nearest(address, 0xFFF)) {
      text += " (" + QString::fromStdString(*near->Name);
      if (near->Offset) text += "+" + QString::number(near->Offset, 16).toUpper();
      text += ")";
    }
    return text;
  };
  QString text = "PC " + describe(Cpu.Regs.PC);
  if (const auto cursor = viewCode->cursorAddress()) text += "    Cursor " + describe(*cursor);
  labelStatus->setText(text);
}
