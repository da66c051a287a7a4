#include "front_panel/main_window.h"

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainWindow");
  setWindowTitle("Kestrel");
  resize(800, 600);
}
