#pragma once
// The "Emulierte Hardware" window: the rows of HardwareRows in a tree, one
// branch per section. It asks for fresh rows when told to and, while shown,
// twice a second, so a running program's MMU changes show up; the tree is
// only rebuilt when a row changed.

#include <QWidget>
#include <functional>
#include <vector>

#include "tools/hardware_info.h"

class QTimer;
class QTreeWidget;
class TSystemSettings;

class THardwareInfoWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int RefreshMs = 500;
  using TRowSource = std::function<std::vector<THardwareRow>()>;
  // A window of its own above `parent`; it frees itself when closed.
  THardwareInfoWindow(TRowSource rows, TSystemSettings& settings, QWidget* parent = nullptr);

  void refresh();
  QTreeWidget* tree() const { return Tree; }
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TRowSource Rows;
  TSystemSettings& Settings;
  QTreeWidget* Tree;
  QTimer* Timer;
  std::vector<THardwareRow> Shown;
  bool Restored = false;
};
