#pragma once
// The About window: the program's name, its picture, the file version, the
// rights notice and the build environment. Modal, made for one opening.

#include <QDialog>
#include <QPoint>
#include <QSize>

#include "settings/system_settings.h"

class QLabel;
class QPushButton;

// Where a picture sits centred in its panel (integer halves of the spare room).
QPoint centredPictureOrigin(QSize panel, QSize picture);

class TAboutWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int MinimumWidth = 320;
  static constexpr int PictureSize = 180;  // the picture is drawn at most this wide and high
  static constexpr const char* PicturePath = ":/about/kestrel.png";

  explicit TAboutWindow(TSystemSettings& settings, QWidget* parent = nullptr);

  void done(int result) override;
  // Restores the stored position before the native window exists (see
  // form_state.h).
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FormClose();
  void buttonCloseClick();
  void panelAboutImageResize();

  TSystemSettings& settings;
  bool shownOnce = false;

  QLabel* labelAboutAppName = nullptr;
  QWidget* panelAboutImage = nullptr;
  QLabel* imageAbout = nullptr;
  QLabel* labelVersion = nullptr;
  QLabel* labelCopyright = nullptr;
  QLabel* labelProgSystem = nullptr;
  QWidget* panelClose = nullptr;
  QPushButton* buttonClose = nullptr;
};
