#pragma once
// The list of breakpoints and watchpoints ("Haltepunkte"): each with its
// kind, place, access, hit count, the hit it stops from ("Halt ab
// Treffer", editable in place: double click or F2) and an enable box; a row
// of fields to add one (an address, symbol or range typed), and buttons to
// remove the chosen ones and to reset the hit counts.

#include "windows/debug_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class TDebugSession;

class TBreakpointWindow : public TDebugWindow {
  Q_OBJECT

 public:
  enum TColumn {
    ColumnEnabled,
    ColumnKind,
    ColumnWhere,
    ColumnAccess,
    ColumnHits,
    ColumnStopAt,
    ColumnCount
  };

  TBreakpointWindow(TDebugSession& session, TSystemSettings& settings, QWidget* parent = nullptr);

  // The list as the debugger has it now (hit counts included).
  void updateView() override;

 signals:
  void breakpointsChanged();

 protected:
  // F2 on the list opens the current row's "Halt ab Treffer" editor.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddTyped();
  void RemoveChosen();
  void ResetHits();
  void ItemChanged(QTableWidgetItem* item);
  void KindChosen();

  TDebugSession& Session;
  QTableWidget* tableBreakpoints;
  QComboBox* comboKind;
  QLineEdit* editWhere;
  QComboBox* comboAccess;
  QSpinBox* spinStopAt;
  QLabel* labelProblem;
  bool filling = false;
};
