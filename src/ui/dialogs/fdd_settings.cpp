#include "dialogs/fdd_settings.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdint>

#include "dialogs/file_name_edit.h"
#include "settings/system_settings.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QString& text) { return text.toStdString(); }

std::string Section(int drive) { return "Fdd" + std::to_string(drive); }

// One geometry value: its panel's name part, caption, items and the item
// selected when the stored text is none of them.
struct TGeometryField {
  const char* Name;
  const char* Caption;
  QStringList Items;
  int Fallback;
  const char* Key;
  const char* Default;
};

const std::array<TGeometryField, 4>& GeometryFields() {
  static const std::array<TGeometryField, 4> fields{{
      {"Sides", " Seiten: ", {"1", "2"}, 1, "Sides", "2"},
      {"Tracks", " Spuren: ", {"40", "80"}, 1, "Tracks", "80"},
      {"Sectors", " Sektoren: ", {"8", "9", "15", "18"}, 1, "Sectors", "9"},
      {"SectorBytes", " Bytes/Sektor: ", {"128", "256", "512"}, 2, "SectorBytes", "512"},
  }};
  return fields;
}

QString Name(const char* kind, int drive, const char* role) {
  return QStringLiteral("%1Fdd%2%3").arg(QLatin1String(kind)).arg(drive).arg(QLatin1String(role));
}

}  // namespace

QString FddCapacityText(int tracks, int sectors, int sectorBytes, int sides) {
  const int64_t bytes = int64_t{tracks} * sectors * sectorBytes * sides;
  return QString::number(bytes / 1024) + QStringLiteral("KB");
}

TFddSettings::TFddSettings(TSystemSettings& settings, TFddDriveSetup& drives, QWidget* parent)
    : TSettingsDialog(settings, QStringLiteral("FddSettings"), QStringLiteral("Disketten Laufwerke"), parent),
      Drives(drives) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(createDrive(0));
  layout->addWidget(createDrive(1));
}

QWidget* TFddSettings::createDrive(int drive) {
  TDrive& fdd = Fdd[drive];
  auto* groupbox = new QGroupBox(QStringLiteral(" Disketten Laufwerk %1 ").arg(drive), this);
  groupbox->setObjectName(Name("groupbox", drive, ""));

  auto* geometry = new QGroupBox(QStringLiteral(" Geometrie "), groupbox);
  geometry->setObjectName(Name("groupbox", drive, "Geometrie"));
  auto* panels = new QHBoxLayout(geometry);
  auto addPanel = [&](const char* role, const char* caption, QWidget* control) {
    auto* panel = new QWidget(geometry);
    panel->setObjectName(Name("panel", drive, role));
    auto* label = new QLabel(QString::fromUtf8(caption), panel);
    label->setObjectName(Name("label", drive, role));
    control->setParent(panel);
    label->setBuddy(control);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(label);
    row->addWidget(control);
    panels->addWidget(panel);
  };

  std::array<QComboBox**, 4> lists{&fdd.comboboxSides, &fdd.comboboxTracks, &fdd.comboboxSectors,
                                   &fdd.comboboxSectorBytes};
  for (size_t i = 0; i < lists.size(); ++i) {
    const TGeometryField& field = GeometryFields()[i];
    auto* list = new QComboBox();
    list->setObjectName(Name("combobox", drive, field.Name));
    list->setEditable(false);
    list->addItems(field.Items);
    addPanel(field.Name, field.Caption, list);
    *lists[i] = list;
    connect(list, &QComboBox::currentIndexChanged, this,
            drive == 0 ? &TFddSettings::onFdd0GeometryChange : &TFddSettings::onFdd1GeometryChange);
  }

  fdd.editSize = new QLineEdit();
  fdd.editSize->setObjectName(Name("edit", drive, "Size"));
  fdd.editSize->setReadOnly(true);
  fdd.editSize->setFocusPolicy(Qt::NoFocus);
  fdd.editSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for the largest capacity, "1440KB", and no more.
  fdd.editSize->setFixedWidth(fdd.editSize->fontMetrics().horizontalAdvance(QStringLiteral("00000KB")) + 12);
  QPalette face = fdd.editSize->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Midlight));
  fdd.editSize->setPalette(face);
  addPanel("Size", " Größe: ", fdd.editSize);

  auto* image = new QGroupBox(QStringLiteral(" Image Datei "), groupbox);
  image->setObjectName(Name("groupbox", drive, "Image"));
  fdd.editImageFile = new TFileNameEdit(image);
  fdd.editImageFile->setObjectName(Name("edit", drive, "ImageFile"));
  fdd.editImageFile->setDialogTitle(QStringLiteral("Lade Disketten Image"));
  fdd.editImageFile->setFilter(QStringLiteral(
      "Disketten Image Dateien (*.fdd , *.img)|*.fdd;*.FDD;*.img;*.IMG|Alle Dateien (*.*)|*.*"));
  (new QVBoxLayout(image))->addWidget(fdd.editImageFile);

  auto* column = new QVBoxLayout(groupbox);
  column->addWidget(geometry);
  column->addWidget(image);
  return groupbox;
}

void TFddSettings::FormShow() {
  readDrive(0);
  readDrive(1);
}

void TFddSettings::readDrive(int drive) {
  TDrive& fdd = Fdd[drive];
  const std::string section = Section(drive);
  const std::array<QComboBox*, 4> lists{fdd.comboboxSides, fdd.comboboxTracks, fdd.comboboxSectors,
                                        fdd.comboboxSectorBytes};
  const std::array<std::string*, 4> saved{&fdd.savedSides, &fdd.savedTracks, &fdd.savedSectors,
                                          &fdd.savedSectorBytes};
  for (size_t i = 0; i < lists.size(); ++i) {
    const TGeometryField& field = GeometryFields()[i];
    *saved[i] = Settings.ReadString(section, field.Key, field.Default);
    const int index = lists[i]->findText(Text(*saved[i]), Qt::MatchExactly | Qt::MatchCaseSensitive);
    lists[i]->setCurrentIndex(index >= 0 ? index : field.Fallback);
  }
  fdd.editImageFile->setInitialDirectory(QDir::homePath());
  fdd.savedImageFile = Settings.ReadString(section, "ImageFile", "");
  fdd.editImageFile->setFileName(Text(fdd.savedImageFile));
  updateCapacity(drive);
}

void TFddSettings::updateCapacity(int drive) {
  const TDrive& fdd = Fdd[drive];
  fdd.editSize->setText(FddCapacityText(
      fdd.comboboxTracks->currentText().toInt(), fdd.comboboxSectors->currentText().toInt(),
      fdd.comboboxSectorBytes->currentText().toInt(), fdd.comboboxSides->currentText().toInt()));
}

void TFddSettings::FormClose() {
  applyDrive(0);
  applyDrive(1);
}

void TFddSettings::applyDrive(int drive) {
  const TDrive& fdd = Fdd[drive];
  const std::string section = Section(drive);
  auto apply = [&](const QComboBox* list, const std::string& saved, const char* key,
                   void (TFddDriveSetup::*set)(int, int)) {
    const std::string text = Text(list->currentText());
    if (text == saved) return;
    Settings.WriteString(section, key, text);
    (Drives.*set)(drive, list->currentText().toInt());
  };
  apply(fdd.comboboxSides, fdd.savedSides, "Sides", &TFddDriveSetup::SetSides);
  apply(fdd.comboboxTracks, fdd.savedTracks, "Tracks", &TFddDriveSetup::SetTracks);
  apply(fdd.comboboxSectors, fdd.savedSectors, "Sectors", &TFddDriveSetup::SetSectors);
  apply(fdd.comboboxSectorBytes, fdd.savedSectorBytes, "SectorBytes", &TFddDriveSetup::SetSectorBytes);

  const std::string imageFile = Text(fdd.editImageFile->fileName());
  if (imageFile != fdd.savedImageFile) {
    Settings.WriteString(section, "ImageFile", imageFile);
    Drives.SetImageFile(drive, imageFile);
  }
}
