// The main window's tools: "Emulierte Hardware" and the "Werkzeuge" menu.

#include <QAction>
#include <QMenu>
#include <filesystem>
#include <system_error>

#include "front_panel/main_window.h"
#include "front_panel/viewer_toggle.h"
#include "tools/cpm_files_window.h"
#include "tools/cpm_image_dialog.h"
#include "tools/hardware_info_window.h"

namespace {

// An empty path never matches. The error_code overload of equivalent does not throw; when it
// fails, for example because a file is missing, plain string equality decides. So two identical
// names of a missing file still match.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) || a == b;
}

}  // namespace

THardwareInfoWindow* TMainWindow::hardwareInfoWindow() const { return HardwareInfoWindow.data(); }
TCpmFilesWindow* TMainWindow::cpmFilesWindow() const { return CpmFilesWindow.data(); }

// Each action is stored in its member and connected with this as context, so the connection ends
// with the window. Each runs its command through Guarded.
void TMainWindow::CreateToolsMenu(QMenu& tools) {
  actionCpmImages = tools.addAction("CP/M Diskimages erzeugen");
  actionCpmImages->setObjectName("actionCpmImages");
  actionCpmImages->setStatusTip("Erzeugt ein leeres oder bootfähiges CP/M Diskimage.");
  connect(actionCpmImages, &QAction::triggered, this,
          [this] { Guarded([this] { actionCpmImagesExecute(); }); });
  actionCpmFiles = tools.addAction("CP/M Dateien kopieren");
  actionCpmFiles->setObjectName("actionCpmFiles");
  actionCpmFiles->setStatusTip("Kopiert Dateien zwischen dem Rechner und einem CP/M Diskimage.");
  connect(actionCpmFiles, &QAction::triggered, this,
          [this] { Guarded([this] { actionCpmFilesExecute(); }); });
}

// The row function runs whenever the window asks for rows, and gives none if the machine is gone
// by then.
void TMainWindow::actionHardwareInfoExecute() {
  if (!Machine) return;
  ToggleViewer(HardwareInfoWindow, [this] {
    return new THardwareInfoWindow(
        [this] { return Machine ? HardwareRows(HardwareFactsOf(*Machine)) : std::vector<THardwareRow>{}; },
        Settings, this);
  });
}

// Needs no machine.
void TMainWindow::actionCpmImagesExecute() {
  TCpmImageDialog dialog(this);
  dialog.exec();
}

// Lists the drives holding the image at path, separated by ", ". For example, an image in floppy
// drive 1 and the hard disk gives "Diskettenlaufwerk 1, Festplatte". A path in no drive, or no
// machine, gives an empty string. char('0' + drive) is valid because drive is 0 or 1.
std::string TMainWindow::ImageDrives(const std::string& path) const {
  std::string drives;
  if (!Machine) return drives;
  for (int drive = 0; drive < 2; ++drive)
    if (SameFile(Machine->Fdc().Drive(drive).ImageName, path))
      drives += (drives.empty() ? "" : ", ") + std::string("Diskettenlaufwerk ") + char('0' + drive);
  if (SameFile(Machine->Hdd().ImageName(), path))
    drives += (drives.empty() ? "" : ", ") + std::string("Festplatte");
  return drives;
}

void TMainWindow::actionCpmFilesExecute() {
  if (!Machine) return;
  // A window that already exists is restored from minimized and raised; host and image list are
  // not built again.
  if (CpmFilesWindow) {
    CpmFilesWindow->setWindowState(CpmFilesWindow->windowState() & ~Qt::WindowMinimized);
    CpmFilesWindow->show();
    CpmFilesWindow->raise();
    return;
  }
  TCpmFilesHost host;
  // True when any drive, floppy or hard disk, holds the image.
  host.InDrive = [this](const std::string& path) { return !ImageDrives(path).empty(); };
  // Empty means writing is allowed: the machine is stopped, or no drive holds the image.
  host.WriteRefusal = [this](const std::string& path) -> std::string {
    if (RunMode == TRunMode::Stopped) return {};
    const std::string drives = ImageDrives(path);
    if (drives.empty()) return {};
    return "Die Emulation läuft und das Image liegt in: " + drives +
           ". CP/M hält das Verzeichnis im Speicher und würde Änderungen überschreiben: das Fenster liest "
           "nur. "
           "Zum Schreiben die Emulation anhalten (Stop).";
  };
  // Stopped, the drives still hold the image open and locked: it leaves them
  // for the change and comes back as a disk change.
  host.Lend = [this](const std::string& path) -> std::function<void()> {
    // Detaches the image from every drive holding it by setting an empty name. It returns a
    // function that reattaches each drive with the name it had, or an empty function without a
    // machine. If no drive holds the image, the returned function does nothing.
    if (!Machine) return {};
    std::vector<int> floppies;
    for (int drive = 0; drive < 2; ++drive)
      if (SameFile(Machine->Fdc().Drive(drive).ImageName, path)) floppies.push_back(drive);
    // Keeps the controller's own name for the reattachment, not path.
    std::string hdd = SameFile(Machine->Hdd().ImageName(), path) ? Machine->Hdd().ImageName() : std::string();
    std::vector<std::string> names;
    for (const int drive : floppies) {
      names.push_back(Machine->Fdc().Drive(drive).ImageName);
      Machine->Fdc().SetImageFile(drive, "");
    }
    if (!hdd.empty()) Machine->Hdd().SetImageFile("");
    // Captures by value, so the restore works after Lend has returned; it checks the machine again
    // when it runs.
    return [this, floppies, names, hdd] {
      if (!Machine) return;
      for (size_t i = 0; i < floppies.size(); ++i) Machine->Fdc().SetImageFile(floppies[i], names[i]);
      if (!hdd.empty()) Machine->Hdd().SetImageFile(hdd);
    };
  };
  // Rebuilt on each call from the drives' current images. Floppy sources are labelled "Laufwerk N:
  // ", hard disk sources are not, and one image may yield several sources.
  auto images = [this] {
    std::vector<TCpmImageSource> sources;
    if (!Machine) return sources;
    for (int drive = 0; drive < 2; ++drive) {
      const std::string& name = Machine->Fdc().Drive(drive).ImageName;
      if (name.empty()) continue;
      for (TCpmImageSource& source : SourcesForImage(name, "Laufwerk " + std::to_string(drive) + ": "))
        sources.push_back(std::move(source));
    }
    if (!Machine->Hdd().ImageName().empty())
      for (TCpmImageSource& source : SourcesForImage(Machine->Hdd().ImageName()))
        sources.push_back(std::move(source));
    return sources;
  };
  // The host is moved into the window; keeping the pointer lets the next command reuse the window.
  CpmFilesWindow = new TCpmFilesWindow(std::move(host), images, Settings, this);
  CpmFilesWindow->show();
  CpmFilesWindow->raise();
}
