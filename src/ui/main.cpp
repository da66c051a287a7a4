#include <QApplication>

#include "front_panel/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TMainWindow window;
  window.show();
  return app.exec();
}
