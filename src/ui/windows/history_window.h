#pragma once
// The history ("Verlauf"): the last instructions the processor ran, oldest
// at the top, each with its clock, address, bytes, the instruction and the
// registers after it. Read after every stop and step; nothing is kept while
// the history is switched off.

#include "windows/debug_window.h"

class QPlainTextEdit;
class TDebugSession;

class THistoryWindow : public TDebugWindow {
  Q_OBJECT

 public:
  THistoryWindow(TDebugSession& session, TSystemSettings& settings, QWidget* parent = nullptr);
  void updateView() override;

 private:
  TDebugSession& Session;
  QPlainTextEdit* textHistory;
};
