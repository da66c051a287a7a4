/*
 * Holds the hard disk image rules and the two dialogs that use them. CheckHddImage opens a path
 * the way the drive would and classifies it. HddSizeText, HddDrivesText and HddImageStateText turn
 * that result into the texts the settings dialog shows, and updateImageInfo refreshes them
 * whenever the file name changes. FormShow reads the enabled switch and image name into
 * savedEnabled and savedImageFile; FormClose writes, and hands to THddDriveSetup, only what
 * differs from them and collects a refused image into one report. The new-image button chains
 * askNewImage, chooseSaveFile, confirmReplace and CreateHddImage, and each of the first three
 * defers to its stored function when one is set.
 */
#include "dialogs/hdd_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "dialogs/file_name_edit.h"
#include "fdc/image_file.h"
#include "german_number.h"
#include "hdd/hdd_image.h"
#include "hdd/hdd_settings.h"
#include "hdd/system_hdd.h"
#include "settings/system_settings.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QString& text) { return text.toStdString(); }

// Sizes in MB offered by the new-image dialog; DefaultNewImageIndex picks 32 among them.
constexpr std::array<int, 4> NewImageSizes{8, 16, 32, 64};
constexpr int DefaultNewImageIndex = 2;  // 32 MB: C: to F:

// Pipe form, used both by the image field and by the save chooser.
constexpr const char* ImageFilter =
    "Festplatten Image Dateien (*.hdd , *.img)|*.hdd;*.HDD;*.img;*.IMG|Alle Dateien (*.*)|*.*";

// Letter of the CP/M drive at an index counted from C, e.g. index 3 gives "F:".
QString DriveLetter(int index) { return QString(QChar(u'C' + index)) + QLatin1Char(':'); }

// The same file under two spellings counts as one.
bool SameFile(const std::string& a, const std::string& b) {
  // An empty name never matches, so an empty saved image blocks no new file.
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  // Equal text is enough; otherwise equivalent compares the files themselves, and the error_code
  // overload yields false instead of throwing when a path cannot be checked, such as a file not
  // yet created.
  return a == b || std::filesystem::equivalent(a, b, error);
}

}  // namespace

// --- Rules and texts ------------------------------------------------------------

int HddCpmDriveCount(int64_t bytes) {
  if (bytes <= 0) return 0;
  // One drive per whole slice, capped at HddMaxCpmDrives; a remainder smaller than a slice adds no
  // drive.
  return static_cast<int>(std::min<int64_t>(bytes / HddSliceBytes, HddMaxCpmDrives));
}

QString HddSizeText(int64_t bytes) {
  constexpr int64_t Mb = int64_t(1) << 20;
  // Whole megabytes read "N MB"; anything else, including sizes under 1 MB and negative ones
  // clamped to 0, is the GermanNumber text followed by " Bytes".
  if (bytes >= Mb && bytes % Mb == 0) return QString::number(bytes / Mb) + QStringLiteral(" MB");
  return Text(GermanNumber(static_cast<uint64_t>(std::max<int64_t>(bytes, 0)))) + QStringLiteral(" Bytes");
}

QString HddDrivesText(int64_t bytes, bool ramAbove64Kb) {
  const int drives = HddCpmDriveCount(bytes);
  if (drives == 0) return QStringLiteral("kein CP/M-Laufwerk (kleiner als 8 MB)");
  QString text =
      drives == 1 ? QStringLiteral("1 CP/M-Laufwerk: C:")
                  : QStringLiteral("%1 CP/M-Laufwerke: C: bis %2").arg(drives).arg(DriveLetter(drives - 1));
  // Bytes past the used slices get a note: at the cap they lie beyond the last drive, below it
  // they are a remainder smaller than one slice.
  if (bytes > drives * HddSliceBytes)
    text += drives == HddMaxCpmDrives ? QStringLiteral(" (was über 112 MB liegt, bleibt ungenutzt)")
                                      : QStringLiteral(" (der Rest unter 8 MB bleibt ungenutzt)");
  // The RAM note is added only when more than one drive would exist.
  if (drives > 1 && !ramAbove64Kb) text += QStringLiteral(", mit 64 KB Arbeitsspeicher nur C:");
  return text;
}

THddImageCheck CheckHddImage(const std::string& path) {
  using TState = THddImageCheck::TState;
  THddImageCheck check;
  // An empty path is no image: the check is returned as default-constructed.
  if (path.empty()) return check;
  if (PathIsMissing(path)) {
    check.State = TState::Missing;
    check.Reason = "die Datei gibt es nicht";
    return check;
  }
  // Opened as the drive opens it, so the verdict is the drive's.
  TImageFile file;
  bool readOnly = false;
  if (!file.Open(path, TImageFile::TAccess::ReadWrite)) {
    // A file refused only for writing but readable counts as read-only; any other open failure, or
    // a failed read open, makes it Unusable with the file's error text.
    if (file.WriteRefused() && file.Open(path, TImageFile::TAccess::Read)) {
      readOnly = true;
    } else {
      check.State = TState::Unusable;
      // One known error text is given in German; others pass through as the file reports them.
      check.Reason = file.ErrorText() == "not a regular file" ? "keine gewöhnliche Datei" : file.ErrorText();
      return check;
    }
  }
  check.Bytes = file.Size();
  // Unusable until every size rule passes, checked in order: unknown size, empty, not a whole
  // number of sectors, more than MaxSectors sectors; the first that applies gives the reason.
  check.State = TState::Unusable;
  if (check.Bytes < 0)
    check.Reason = "ihre Größe lässt sich nicht feststellen";
  else if (check.Bytes == 0)
    check.Reason = "die Datei ist leer";
  else if (check.Bytes % TSystemHdd::SectorBytes != 0)
    check.Reason = "ihre Größe von " + GermanNumber(static_cast<uint64_t>(check.Bytes)) +
                   " Bytes ist kein Vielfaches von 512 Bytes";
  else if (check.Bytes / TSystemHdd::SectorBytes > TSystemHdd::MaxSectors)
    check.Reason = "sie ist größer als 128 GiB, mehr als eine Karte adressiert";
  else
    check.State = readOnly ? TState::ReadOnly : TState::Usable;
  return check;
}

QString HddImageStateText(const QString& path, const THddImageCheck& check) {
  using TState = THddImageCheck::TState;
  switch (check.State) {
    case TState::None:
    // No message for no image or a usable one, so the label is cleared.
    case TState::Usable: return {};
    case TState::Missing: return QStringLiteral("„%1“ gibt es nicht.").arg(path);
    case TState::Unusable:
      return QStringLiteral("„%1“ ist als Festplatte nicht verwendbar: %2.")
          .arg(path, QString::fromLocal8Bit(check.Reason.c_str()));
    case TState::ReadOnly:
      return QStringLiteral("„%1“ kann nur gelesen werden: die Festplatte ist schreibgeschützt.").arg(path);
  }
  return {};
}

QString HddImageProblemText(const QString& imageFile, const std::string& reason) {
  return QStringLiteral("Festplatten Laufwerk: „%1“ kann nicht als Image benutzt werden (%2).")
      .arg(imageFile, QString::fromLocal8Bit(reason.c_str()));
}

std::string HddRefusedReason(const std::string& path, const std::string& driveReason) {
  const THddImageCheck check = CheckHddImage(path);
  // Used to explain a refusal: the image check's own reason wins when it finds the file unusable,
  // else the drive's reason, and a blank one becomes a generic text.
  if (check.State == THddImageCheck::TState::Unusable && !check.Reason.empty()) return check.Reason;
  return driveReason.empty() ? "unbekannter Fehler" : driveReason;
}

// --- New image ------------------------------------------------------------------

THddNewImageDialog::THddNewImageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("HddNewImage");
  setWindowTitle(QStringLiteral("Neue Festplatte anlegen"));
  setModal(true);

  auto* sizeLabel = new QLabel(QStringLiteral(" Größe: "), this);
  comboboxSize = new QComboBox(this);
  comboboxSize->setObjectName("comboboxHddNewSize");
  for (int sizeMb : NewImageSizes) {
    const int64_t bytes = int64_t{sizeMb} << 20;
    // Each item carries its size in MB as data, which choice() returns; the text shows the size
    // and the CP/M drives it would give.
    comboboxSize->addItem(HddSizeText(bytes) + QStringLiteral(" – ") + HddDrivesText(bytes), sizeMb);
  }
  comboboxSize->setCurrentIndex(DefaultNewImageIndex);
  sizeLabel->setBuddy(comboboxSize);
  checkboxFileSystem = new QCheckBox(QStringLiteral("mit leerem CP/M-Dateisystem"), this);
  checkboxFileSystem->setObjectName("checkboxHddNewFileSystem");
  checkboxFileSystem->setChecked(true);
  checkboxFileSystem->setToolTip(
      QStringLiteral("Jedes 8 MB große Stück bekommt ein leeres Verzeichnis und ist sofort als Laufwerk "
                     "benutzbar; ohne bleibt das Image leer (lauter Nullen)."));

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("buttonsHddNewImage");
  buttons->addButton(QStringLiteral("Anlegen…"), QDialogButtonBox::AcceptRole)
      ->setObjectName("buttonHddNewCreate");
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* row = new QHBoxLayout;
  row->addWidget(sizeLabel);
  row->addWidget(comboboxSize, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(checkboxFileSystem);
  layout->addWidget(buttons);
  // The dialog keeps the size of its layout and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

THddNewImage THddNewImageDialog::choice() const {
  // Meaningful once the dialog was accepted; askNewImage reads it only then.
  return {comboboxSize->currentData().toInt(), checkboxFileSystem->isChecked()};
}

// --- The dialog -----------------------------------------------------------------

THddSettingsDialog::THddSettingsDialog(TSystemSettings& settings, THddDriveSetup& drive, QWidget* parent)
    : TSettingsDialog(settings, QStringLiteral("HddSettings"), QStringLiteral("Festplatten Laufwerk"),
                      parent),
      Drive(drive) {
  auto* groupbox = new QGroupBox(QStringLiteral(" Festplatten Laufwerk "), this);
  groupbox->setObjectName("groupboxHdd");
  checkboxHddEnabled = new QCheckBox(QStringLiteral("Festplatte eingeschaltet"), groupbox);
  checkboxHddEnabled->setObjectName("checkboxHddEnabled");
  checkboxHddEnabled->setToolTip(
      QStringLiteral("Ausgeschaltet antworten die Ports 60h–67h nicht, wie ohne Festplatte."));

  auto* image = new QGroupBox(QStringLiteral(" Image Datei "), groupbox);
  image->setObjectName("groupboxHddImage");
  editHddImageFile = new TFileNameEdit(image);
  editHddImageFile->setObjectName("editHddImageFile");
  editHddImageFile->setDialogTitle(QStringLiteral("Lade Festplatten Image"));
  editHddImageFile->setFilter(QString::fromUtf8(ImageFilter));
  // Room for a path of some length; the dialog's size is fixed once shown.
  editHddImageFile->setMinimumWidth(editHddImageFile->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);

  auto* sizeLabel = new QLabel(QStringLiteral(" Größe: "), image);
  sizeLabel->setObjectName("labelHddSize");
  editHddSize = new QLineEdit(image);
  editHddSize->setObjectName("editHddSize");
  editHddSize->setReadOnly(true);
  editHddSize->setFocusPolicy(Qt::NoFocus);
  editHddSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Wide enough for a nine-digit byte count in the grouped form, plus margin.
  editHddSize->setFixedWidth(
      editHddSize->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000 Bytes")) + 12);
  QPalette face = editHddSize->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Midlight));
  editHddSize->setPalette(face);
  sizeLabel->setBuddy(editHddSize);
  labelHddDrives = new QLabel(image);
  labelHddDrives->setObjectName("labelHddDrives");
  labelHddDrives->setTextFormat(Qt::PlainText);
  // Room for the longest text, since the dialog's size is fixed before it is read.
  labelHddDrives->setMinimumWidth(
      labelHddDrives->fontMetrics().horizontalAdvance(HddDrivesText(int64_t(112) << 20, false)));
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(sizeLabel);
  sizeRow->addWidget(editHddSize);
  sizeRow->addSpacing(8);
  sizeRow->addWidget(labelHddDrives, 1);

  labelHddImageState = new QLabel(image);
  labelHddImageState->setObjectName("labelHddImageState");
  labelHddImageState->setTextFormat(Qt::PlainText);
  labelHddImageState->setWordWrap(true);
  // Three lines kept free, so a message with a long path does not need a
  // larger dialog.
  labelHddImageState->setMinimumHeight(labelHddImageState->fontMetrics().lineSpacing() * 3 + 4);
  labelHddImageState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Ignored horizontally so a long message wraps instead of widening the dialog.
  labelHddImageState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto* imageColumn = new QVBoxLayout(image);
  imageColumn->addWidget(editHddImageFile);
  imageColumn->addLayout(sizeRow);
  imageColumn->addWidget(labelHddImageState);

  buttonHddNewImage = new QPushButton(QStringLiteral("Neue Festplatte anlegen…"), groupbox);
  buttonHddNewImage->setObjectName("buttonHddNewImage");
  buttonHddNewImage->setAutoDefault(false);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(buttonHddNewImage);

  auto* column = new QVBoxLayout(groupbox);
  column->addWidget(checkboxHddEnabled);
  column->addWidget(image);
  column->addLayout(buttonRow);
  (new QVBoxLayout(this))->addWidget(groupbox);

  // Every change of the name, typed, browsed or set by createNewImage, rechecks the file and
  // refreshes size, drives and state.
  connect(editHddImageFile->lineEdit(), &QLineEdit::textChanged, this, &THddSettingsDialog::updateImageInfo);
  connect(buttonHddNewImage, &QPushButton::clicked, this, &THddSettingsDialog::createNewImage);
}

void THddSettingsDialog::FormShow() {
  // An absent key means the disk is off and, below, no image.
  savedEnabled = Settings.ReadBoolean(HddSection, "Enabled", false);
  checkboxHddEnabled->setChecked(savedEnabled);
  editHddImageFile->setInitialDirectory(QDir::homePath());
  savedImageFile = Settings.ReadString(HddSection, "ImageFile", "");
  editHddImageFile->setFileName(Text(savedImageFile));
  // Called directly, since the name may equal the field's text and then raise no signal, and the
  // RAM size behind the drives note may have changed.
  updateImageInfo();
}

void THddSettingsDialog::updateImageInfo() {
  const QString path = editHddImageFile->fileName();
  const THddImageCheck check = CheckHddImage(Text(path));
  // A file judged unusable gets no size or drive text, even when its size was read.
  const bool measured = check.Bytes >= 0 && check.State != THddImageCheck::TState::Unusable;
  editHddSize->setText(measured ? HddSizeText(check.Bytes) : QString());
  // Any size the memory does not offer counts as its default, 64 KB.
  const QString ram = Text(Settings.ReadString("Memory", "RamSize", "64KB")).trimmed();
  // Compared as text after trimming, so a differently spelled size such as "128 KB" counts as 64
  // KB.
  const bool ramAbove64Kb = QStringList{"128KB", "256KB", "512KB", "1024KB"}.contains(ram);
  labelHddDrives->setText(measured ? HddDrivesText(check.Bytes, ramAbove64Kb) : QString());
  labelHddImageState->setText(HddImageStateText(path, check));
  // Refused red, write-protected in the colour of a warning.
  QPalette palette = labelHddImageState->palette();
  palette.setColor(QPalette::WindowText, check.State == THddImageCheck::TState::ReadOnly
                                             ? QColor(0x9a, 0x5b, 0x00)
                                             : QColor(0xb0, 0x00, 0x20));
  labelHddImageState->setPalette(palette);
}

void THddSettingsDialog::FormClose() {
  QStringList problems;
  // The switch first: the drive shows its panel anew then, and a refused
  // image's problem, told last, stays on it.
  if (checkboxHddEnabled->isChecked() != savedEnabled) {
    Settings.WriteBoolean(HddSection, "Enabled", checkboxHddEnabled->isChecked());
    Drive.SetEnabled(checkboxHddEnabled->isChecked());
  }
  const QString imageFile = editHddImageFile->fileName();
  // Compared as text: the same file under another spelling counts as a change and is handed to the
  // drive again.
  if (Text(imageFile) != savedImageFile) {
    // A name with nothing behind it would leave the drive empty and be
    // forgotten at the next start: the drive keeps its image instead.
    std::string refused;
    // An empty name still goes to the drive; only a non-empty name without a file is refused here,
    // without asking the drive.
    if (!imageFile.isEmpty() && PathIsMissing(Text(imageFile)))
      refused = "die Datei gibt es nicht";
    else
      refused = Drive.SetImageFile(Text(imageFile));
    // Only an image the drive took is remembered; a refused one would come
    // back at every start.
    if (refused.empty())
      Settings.WriteString(HddSection, "ImageFile", Text(imageFile));
    else
      problems << HddImageProblemText(imageFile, refused) +
                      QStringLiteral(" Das Laufwerk bleibt, wie es war.");
  }
  if (!problems.isEmpty()) reportError(problems.join(QStringLiteral("\n\n")));
}

// --- Neue Festplatte anlegen… -------------------------------------------------

std::optional<THddNewImage> THddSettingsDialog::askNewImage() {
  // A stored function, when set, replaces the modal dialog; chooseSaveFile and confirmReplace do
  // the same.
  if (AskNewImage_) return AskNewImage_();
  THddNewImageDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.choice();
}

QString THddSettingsDialog::chooseSaveFile() {
  if (ChooseSaveFile_) return ChooseSaveFile_();
  QFileDialog chooser(this, QStringLiteral("Neue Festplatte speichern unter"), QDir::homePath());
  chooser.setObjectName("FileSaveDialog");
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setFileMode(QFileDialog::AnyFile);
  chooser.setViewMode(QFileDialog::Detail);
  // Replacing is asked for below, once, for every road to the name.
  chooser.setOption(QFileDialog::DontConfirmOverwrite);
  chooser.setNameFilters(QtNameFilters(QString::fromUtf8(ImageFilter)));
  // A name typed without a suffix gets ".hdd".
  chooser.setDefaultSuffix(QStringLiteral("hdd"));
  // Cancelling yields an empty name, which makes createNewImage stop.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
  return chooser.selectedFiles().first();
}

bool THddSettingsDialog::confirmReplace(const QString& path) {
  if (ConfirmReplace_) return ConfirmReplace_(path);
  // No is the default button, so pressing Enter keeps the old file.
  return QMessageBox::question(this, QStringLiteral("Neue Festplatte anlegen"),
                               QStringLiteral("„%1“ gibt es schon. Soll die Datei durch die neue, leere "
                                              "Festplatte ersetzt werden? Ihr Inhalt geht dabei verloren.")
                                   .arg(path),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// Stops silently when any of the three questions is cancelled; a creation error is reported and
// leaves the file name as it was.
void THddSettingsDialog::createNewImage() {
  const std::optional<THddNewImage> choice = askNewImage();
  if (!choice) return;
  const QString path = chooseSaveFile();
  if (path.isEmpty()) return;
  const std::string file = Text(path);
  // The drive's own image is open in the machine: made anew under it, the
  // running program would find another disk under its feet.
  if (SameFile(file, savedImageFile)) {
    reportError(
        QStringLiteral("„%1“ ist das Image im Festplatten Laufwerk und wird nicht ersetzt. Bitte einen "
                       "anderen Namen wählen.")
            .arg(path));
    return;
  }
  // Passed on, so CreateHddImage knows it is replacing a file the user agreed to lose.
  const bool exists = !PathIsMissing(file);
  if (exists && !confirmReplace(path)) return;
  const THddImageResult made = CreateHddImage(file, choice->SizeMb, choice->CpmFileSystem, exists);
  if (!made.Ok()) {
    reportError(Text(HddImageErrorGerman(made, file)));
    return;
  }
  // Only the field changes; the new file goes to the drive when FormClose runs, and setting the
  // name triggers updateImageInfo.
  editHddImageFile->setFileName(path);
}
