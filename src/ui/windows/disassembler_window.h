#pragma once
// The disassembler window ("Disassembler"): the code around the program
// counter with addresses, bytes, symbols and clock cycles, following the
// program counter whenever the machine stops or steps; a field that jumps to
// a typed address or symbol; breakpoints toggled in the margin or with F2;
// "PC hierher setzen" for the cursor line (button, context menu, Ctrl+F10).

#include <optional>

#include "windows/debug_window.h"

class QAction;
class QLabel;
class QLineEdit;
class TDebugSession;
class TDisassemblyView;
class TSystemMemory;
class TZ180Cpu;

class TDisassemblerWindow : public TDebugWindow {
  Q_OBJECT

 public:
  TDisassemblerWindow(const TZ180Cpu& cpu, const TSystemMemory& memory, TDebugSession& session,
                      TSystemSettings& settings, QWidget* parent = nullptr);

  // After a stop or step: the program counter's line in view, all lines read
  // anew.
  void updateView() override;
  // Memory, symbols or breakpoints changed: the same place, decoded anew.
  void refreshLines();
  // The line chosen for "Ausführen bis Cursor".
  std::optional<uint16_t> cursorAddress() const;
  TDisassemblyView* view() const { return viewCode; }
  // "PC hierher setzen": asks for PC at the cursor line.
  QAction* setProgramCounterAction() const { return actionSetPc; }

 signals:
  void breakpointsChanged();
  void programCounterSetRequested(uint16_t address);

 private:
  void GotoTyped();
  void ShowCursorInfo();
  void ShowContextMenu(const QPoint& at);

  const TZ180Cpu& Cpu;
  const TSystemMemory& Memory;
  TDebugSession& Session;
  QLineEdit* editGoto;
  TDisassemblyView* viewCode;
  QLabel* labelStatus;
  QAction* actionSetPc;
  QAction* actionToggleBreakpoint;
};
