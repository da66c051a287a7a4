#pragma once
// One floppy drive in the main window's status bar (40 x 24 pixels): the
// drive's picture, with or without an image, the activity light over it and
// the image path as tooltip. The floppy controller drives it through
// TDriveIndicator.

#include <QWidget>

#include "host/drive_indicator.h"

class TDrivePanel : public QWidget, public TDriveIndicator {
  Q_OBJECT

 public:
  static constexpr int PanelWidth = 40;
  static constexpr int PanelHeight = 24;

  // drive 0 or 1: picks the pictures 20/22 or 21/23.
  TDrivePanel(int drive, QWidget* parent = nullptr);

  void setEnabled(bool enabled) override;
  void setHint(const std::string& hint) override;
  void showLight(const TDriveLight& light) override;

  const TDriveLight& light() const { return Light; }
  // The image-list index drawn now.
  int pictureIndex() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int Drive;
  TDriveLight Light;
};
