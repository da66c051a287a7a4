#include <QApplication>

#include "front_panel/main_window.h"
#include "settings/system_settings.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The store outlives the window, which reads and writes it up to its close;
  // it writes "Kestrel.xml" when it goes, after the window.
  TSystemSettings settings;
  TMainWindow window(settings);
  window.show();
  return app.exec();
}
