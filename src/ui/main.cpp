#include <QApplication>
#include <QTimer>
#include <clocale>

#include "front_panel/main_window.h"
#include "front_panel/settings_report.h"
#include "host/qt_translations.h"
#include "settings/system_settings.h"

int main(int argc, char* argv[]) {
  // The system's reasons in error texts (strerror) speak the user's language.
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  installQtGermanTexts(app);
  // The store outlives the window, which reads and writes it up to its close.
  TSystemSettings settings;
  TMainWindow window(settings);
  window.show();
  // Told over the main window, once it is up.
  QTimer::singleShot(0, &window, [&] { showSettingsLoadProblem(&window, settings); });
  const int result = app.exec();
  saveSettingsAtExit(settings, askAfterFailedSave);
  return result;
}
