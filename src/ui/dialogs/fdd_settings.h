#pragma once
// The floppy drive settings dialog ("Disketten Laufwerke"): geometry and
// image file of both drives, with the capacity the geometry gives. What
// differs from the values read at opening is written to the configuration
// and handed to the drives when it closes. A stored value the lists do not
// offer is shown and kept; a geometry the drive rule refuses, or an image
// the drive cannot use, is reported and neither stored nor applied.

#include <QString>
#include <QStringList>
#include <array>
#include <string>

#include "dialogs/settings_dialog.h"
#include "fdc/system_fdc.h"

class QComboBox;
class QLineEdit;
class TFileNameEdit;

// The drives as the dialog changes them (drive 0 or 1). The main window
// implements it over the floppy controller.
class TFddDriveSetup {
 public:
  virtual ~TFddDriveSetup() = default;
  virtual void SetSides(int drive, int value) = 0;
  virtual void SetTracks(int drive, int value) = 0;
  virtual void SetSectors(int drive, int value) = 0;
  virtual void SetSectorBytes(int drive, int value) = 0;
  // Puts the image into the drive (an empty path or a missing file empties
  // it). Returns an empty text when the drive took it, else the reason it
  // could not; the drive then keeps what it had.
  virtual std::string SetImageFile(int drive, const std::string& path) = 0;
};

// The capacity in whole KB followed by "KB", e.g. "720KB".
QString FddCapacityText(int tracks, int sectors, int sectorBytes, int sides);

// What the user is told about a geometry the rule refuses, and about an
// image file a drive refused (reason as the system gives it).
QString FddGeometryProblemText(int drive, const TDriveGeometry& geometry);
QString FddImageProblemText(int drive, const QString& imageFile, const std::string& reason);

class TFddSettings : public TSettingsDialog {
  Q_OBJECT

 public:
  TFddSettings(TSystemSettings& settings, TFddDriveSetup& drives, QWidget* parent = nullptr);

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  // The controls of one drive and its values as read at opening.
  struct TDrive {
    QComboBox* comboboxSides;
    QComboBox* comboboxTracks;
    QComboBox* comboboxSectors;
    QComboBox* comboboxSectorBytes;
    QLineEdit* editSize;
    TFileNameEdit* editImageFile;
    std::string savedSides;
    std::string savedTracks;
    std::string savedSectors;
    std::string savedSectorBytes;
    std::string savedImageFile;
  };

  QWidget* createDrive(int drive);
  void readDrive(int drive);
  // Applies one drive's changes; what could not be applied is added to
  // `problems` for one report.
  void applyDrive(int drive, QStringList& problems);
  void updateCapacity(int drive);
  void onFdd0GeometryChange() { updateCapacity(0); }
  void onFdd1GeometryChange() { updateCapacity(1); }

  TFddDriveSetup& Drives;
  std::array<TDrive, 2> Fdd{};
};
