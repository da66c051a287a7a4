#pragma once
// The frame of the debugger windows (disassembler, breakpoints, history): a
// window of its own above the main window that frees itself when closed,
// takes its stored frame (position and size: these windows can be resized)
// before it is first shown and stores it when closed.

#include <QWidget>

class TSystemSettings;

class TDebugWindow : public QWidget {
  Q_OBJECT

 public:
  // Reloads what the window shows from the machine.
  virtual void updateView() = 0;
  void setVisible(bool visible) override;

 protected:
  TDebugWindow(TSystemSettings& settings, const char* name, const QString& title, QSize designSize,
               QWidget* parent);
  void closeEvent(QCloseEvent* event) override;

 private:
  TSystemSettings& Settings;
  bool formShown = false;
};
