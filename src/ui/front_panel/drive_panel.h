#pragma once
// One floppy drive in the main window's status bar (40 x 24 pixels): the
// drive's picture, with or without an image, the activity light over it and
// the image path as tooltip, marked when the image is write-protected, with
// the reason when the drive refused an image or will not write it. The floppy controller drives it
// through TDriveIndicator.

#include <QString>
#include <QStringList>
#include <QWidget>

#include "host/drive_indicator.h"

// Where the drive panels sit in a status bar `barWidth` pixels wide: drive 1
// at the far right, drive 0 left of it and the hard disk left of both while
// it is shown; and the width left of them for the problem line.
struct TDrivePanelPlaces {
  int Fdd0 = 0;
  int Fdd1 = 0;
  int Hdd = 0;
  int DrivesWidth = 0;
  int TextRoom = 0;
};
TDrivePanelPlaces DrivePanelPlaces(int barWidth, bool hardDiskShown);

// The status bar's line for the drives' problems: a single one as it is,
// several summed up (the tooltip holds them all).
QString DriveProblemsLine(const QStringList& problems, bool hardDiskAmong);

class TDrivePanel : public QWidget, public TDriveIndicator {
  Q_OBJECT

 public:
  static constexpr int PanelWidth = 40;
  static constexpr int PanelHeight = 24;

  // drive 0 or 1: picks the pictures 20/22 or 21/23.
  TDrivePanel(int drive, QWidget* parent = nullptr);
  // The hard disk's panel, "panelHdd", with the pictures 40/41.
  static TDrivePanel* hardDisk(QWidget* parent = nullptr);

  void setEnabled(bool enabled) override;
  void setHint(const std::string& hint) override;
  void showLight(const TDriveLight& light) override;
  void setWriteProtected(bool writeProtected) override;
  bool writeProtected() const { return WriteProtected; }
  // Shown as the panel's problem: a drive that will not write its image
  // says why in the tooltip and the status bar.
  void setWriteProtectNotice(const std::string& notice) override;

  // Why the drive could not take an image, shown in the tooltip under the
  // hint until the controller sets the next one; empty for none.
  void setProblem(const QString& problem);
  const QString& problem() const { return Problem; }

  const TDriveLight& light() const { return Light; }
  // The image-list index drawn now.
  int pictureIndex() const;

 signals:
  void problemChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateToolTip();

  int PictureWithImage;
  int PictureEmpty;
  TDriveLight Light;
  QString Hint;
  bool WriteProtected = false;
  QString Problem;
};
