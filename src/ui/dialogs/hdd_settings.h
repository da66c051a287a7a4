#pragma once
// The hard disk settings dialog ("Festplatten Laufwerk"): the drive switched
// on or off and its image file, with the image's size, the CP/M drives its
// 8 MB slices give and what is wrong with it; "Neue Festplatte anlegen…"
// makes a new image and puts it into the field. As in the other settings
// dialogs, what differs from the values read at opening is written to the
// configuration and handed to the drive when it closes; an image the drive
// cannot use is reported and neither stored nor applied.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFileNameEdit;

// The drive as the dialog changes it. The main window implements it over
// the hard disk controller.
class THddDriveSetup {
 public:
  virtual ~THddDriveSetup() = default;
  virtual void SetEnabled(bool enabled) = 0;
  // Puts the image into the drive (an empty path empties it). Returns an
  // empty text when the drive took it, else the reason it could not; the
  // drive then keeps what it had.
  virtual std::string SetImageFile(const std::string& path) = 0;
};

// --- Rules and texts, without a window ----------------------------------------

// The CP/M drives C: to P: that an image of `bytes` gives: one per whole
// 8 MB slice, at most 14.
inline constexpr int HddMaxCpmDrives = 14;
int HddCpmDriveCount(int64_t bytes);
// "32 MB" for whole megabytes, else the bytes ("1.536 Bytes").
QString HddSizeText(int64_t bytes);
// "4 CP/M-Laufwerke: C: bis F:", "1 CP/M-Laufwerk: C:", with what stays
// unused; "kein CP/M-Laufwerk (kleiner als 8 MB)" below one slice. Our CP/M
// keeps the further drives' tables above the first 64 KB of RAM: with no
// more RAM than that, it says so.
QString HddDrivesText(int64_t bytes, bool ramAbove64Kb = true);

// What an image file is to the drive, as far as the dialog can tell before
// handing it over.
struct THddImageCheck {
  enum class TState {
    None,      // no file name
    Missing,   // nothing at the path
    Unusable,  // cannot serve as a card (Reason says why, in German)
    ReadOnly,  // usable, but may only be read: a write-protected card
    Usable,
  };
  TState State = TState::None;
  int64_t Bytes = -1;  // the file's size when it could be measured
  std::string Reason;
};
THddImageCheck CheckHddImage(const std::string& path);
// The sentence under the file name ("" for a usable image or none).
QString HddImageStateText(const QString& path, const THddImageCheck& check);

// What the user is told about an image the drive refused (reason as the
// system gives it).
QString HddImageProblemText(const QString& imageFile, const std::string& reason);
// Why the drive refused `path`: in German where the check above tells,
// else the drive's own reason.
std::string HddRefusedReason(const std::string& path, const std::string& driveReason);

// The size and file system a new image is made with.
struct THddNewImage {
  int SizeMb = 32;
  bool CpmFileSystem = true;
};

// The first step of "Neue Festplatte anlegen…": size and file system.
class THddNewImageDialog : public QDialog {
  Q_OBJECT

 public:
  explicit THddNewImageDialog(QWidget* parent = nullptr);
  THddNewImage choice() const;

 private:
  QComboBox* comboboxSize;
  QCheckBox* checkboxFileSystem;
};

class THddSettingsDialog : public TSettingsDialog {
  Q_OBJECT

 public:
  THddSettingsDialog(TSystemSettings& settings, THddDriveSetup& drive, QWidget* parent = nullptr);

  // The steps of "Neue Festplatte anlegen…", each a dialog unless replaced:
  // size and file system (none: cancelled), the new file's name (empty:
  // cancelled) and whether an existing file may be replaced.
  void setNewImageAsker(std::function<std::optional<THddNewImage>()> asker) {
    AskNewImage_ = std::move(asker);
  }
  void setSaveFileChooser(std::function<QString()> chooser) { ChooseSaveFile_ = std::move(chooser); }
  void setReplaceConfirmer(std::function<bool(const QString&)> confirmer) {
    ConfirmReplace_ = std::move(confirmer);
  }

  // Runs "Neue Festplatte anlegen…" (the button's command).
  void createNewImage();

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void updateImageInfo();
  std::optional<THddNewImage> askNewImage();
  QString chooseSaveFile();
  bool confirmReplace(const QString& path);

  THddDriveSetup& Drive;
  QCheckBox* checkboxHddEnabled;
  TFileNameEdit* editHddImageFile;
  QLineEdit* editHddSize;
  QLabel* labelHddDrives;
  QLabel* labelHddImageState;
  QPushButton* buttonHddNewImage;
  bool savedEnabled = false;
  std::string savedImageFile;

  std::function<std::optional<THddNewImage>()> AskNewImage_;
  std::function<QString()> ChooseSaveFile_;
  std::function<bool(const QString&)> ConfirmReplace_;
};
