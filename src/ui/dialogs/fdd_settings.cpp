/*
 * Builds and runs the floppy settings dialog for drives 0 and 1: each drive gets four geometry
 * combo boxes, a read-only capacity field and an image file field, all created once in the
 * constructor through createDrive. FormShow reads each drive's stored texts into the saved fields
 * of its TDrive and selects them in the lists, and any list change recomputes the capacity through
 * updateCapacity. FormClose compares the lists and the file name with those saved texts. It checks
 * a changed geometry with GeometryProblem, writes and hands to TFddDriveSetup only what changed,
 * and gathers every refusal into one error report. Because FormClose compares against the saved
 * texts, FormShow must have run first.
 */
#include "dialogs/fdd_settings.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "dialogs/file_name_edit.h"
#include "settings/setting_text.h"
#include "settings/system_settings.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QString& text) { return text.toStdString(); }

// Configuration section of a drive: drive 1 reads and writes under "Fdd1".
std::string Section(int drive) { return "Fdd" + std::to_string(drive); }

// One geometry value: its panel's name part, caption, items and the item
// selected when the stored text is none of them.
struct TGeometryField {
  // Middle part of the object names of the field's panel, label and combo box, e.g. "Sides" gives
  // "comboboxFdd0Sides" for drive 0.
  const char* Name;
  const char* Caption;
  QStringList Items;
  // Index into Items of the entry equal to Default in each of the four fields, e.g. 1 selects "9"
  // among the sectors.
  int Fallback;
  // Configuration key under the drive's section; Default is the text read when the key is absent,
  // and the value applyDrive assumes for a stored text that is not a number.
  const char* Key;
  const char* Default;
};

// The four fields in the order every loop here relies on (Sides, Tracks, Sectors, SectorBytes),
// matching the arrays in createDrive, readDrive and applyDrive; built once on first call.
const std::array<TGeometryField, 4>& GeometryFields() {
  static const std::array<TGeometryField, 4> fields{{
      {"Sides", " Seiten: ", {"1", "2"}, 1, "Sides", "2"},
      {"Tracks", " Spuren: ", {"40", "80"}, 1, "Tracks", "80"},
      {"Sectors", " Sektoren: ", {"8", "9", "15", "18"}, 1, "Sectors", "9"},
      {"SectorBytes", " Bytes/Sektor: ", {"128", "256", "512"}, 2, "SectorBytes", "512"},
  }};
  return fields;
}

// Object name from a kind, the drive number and a role, e.g. ("label", 1, "Tracks") gives
// "labelFdd1Tracks"; an empty role gives "groupboxFdd0".
QString Name(const char* kind, int drive, const char* role) {
  return QStringLiteral("%1Fdd%2%3").arg(QLatin1String(kind)).arg(drive).arg(QLatin1String(role));
}

}  // namespace

QString FddCapacityText(int tracks, int sectors, int sectorBytes, int sides) {
  // Multiplied in 64 bits and truncated to whole KB: 80 tracks, 9 sectors, 512 bytes, 2 sides give
  // 737280 bytes, "720KB"; 40, 8, 128, 1 give 40960 bytes, "40KB".
  const int64_t bytes = int64_t{tracks} * sectors * sectorBytes * sides;
  return QString::number(bytes / 1024) + QStringLiteral("KB");
}

QString FddGeometryProblemText(int drive, const TDriveGeometry& g) {
  return QStringLiteral(
             "Disketten Laufwerk %1: %2 Seiten, %3 Spuren, %4 Sektoren zu %5 Bytes sind nicht verwendbar "
             "(%6). Das Laufwerk behält seine bisherige Geometrie; nichts davon wurde gespeichert.")
      .arg(drive)
      .arg(g.Sides)
      .arg(g.Tracks)
      .arg(g.Sectors)
      .arg(g.SectorBytes)
      .arg(QString::fromStdString(GeometryProblemGerman(g)));
}

QString FddImageProblemText(int drive, const QString& imageFile, const std::string& reason) {
  // The two-argument arg fills %2 and %3 in one pass, so a path that itself contains "%3" is not
  // substituted again; the reason is decoded from the local 8-bit encoding.
  return QStringLiteral("Disketten Laufwerk %1: „%2“ kann nicht als Image benutzt werden (%3).")
      .arg(drive)
      .arg(imageFile, QString::fromLocal8Bit(reason.c_str()));
}

TFddSettings::TFddSettings(TSystemSettings& settings, TFddDriveSetup& drives, QWidget* parent)
    : TSettingsDialog(settings, QStringLiteral("FddSettings"), QStringLiteral("Disketten Laufwerke"), parent),
      Drives(drives) {
  // The two drive boxes are stacked in one column; no stored value is shown until FormShow runs.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(createDrive(0));
  layout->addWidget(createDrive(1));
}

QWidget* TFddSettings::createDrive(int drive) {
  // Creates one drive's group box and stores its control pointers in Fdd[drive]; the geometry row
  // gets one labelled panel per field, then the capacity field, with the image group below.
  TDrive& fdd = Fdd[drive];
  auto* groupbox = new QGroupBox(QStringLiteral(" Disketten Laufwerk %1 ").arg(drive), this);
  groupbox->setObjectName(Name("groupbox", drive, ""));

  auto* geometry = new QGroupBox(QStringLiteral(" Geometrie "), groupbox);
  geometry->setObjectName(Name("groupbox", drive, "Geometrie"));
  auto* panels = new QHBoxLayout(geometry);
  // Wraps a control in a panel with a buddy label, so the label's mnemonic moves focus to the
  // control, and appends the panel to the geometry row.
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

  // Addresses of the TDrive members, so the loop stores each new combo box in the member of its
  // index.
  std::array<QComboBox**, 4> lists{&fdd.comboboxSides, &fdd.comboboxTracks, &fdd.comboboxSectors,
                                   &fdd.comboboxSectorBytes};
  for (size_t i = 0; i < lists.size(); ++i) {
    const TGeometryField& field = GeometryFields()[i];
    auto* list = new QComboBox();
    list->setObjectName(Name("combobox", drive, field.Name));
    list->setEditable(false);
    list->addItems(field.Items);
    // Room for a value set by hand ("1024"), which joins the list only after
    // the dialog has fixed its size.
    list->setMinimumContentsLength(4);
    addPanel(field.Name, field.Caption, list);
    *lists[i] = list;
    // Each drive needs its own slot because the signal carries no drive number; the slot only
    // refreshes the capacity shown.
    connect(list, &QComboBox::currentIndexChanged, this,
            drive == 0 ? &TFddSettings::onFdd0GeometryChange : &TFddSettings::onFdd1GeometryChange);
  }

  fdd.editSize = new QLineEdit();
  fdd.editSize->setObjectName(Name("edit", drive, "Size"));
  fdd.editSize->setReadOnly(true);
  // Display only: it cannot take focus and is never read back on close.
  fdd.editSize->setFocusPolicy(Qt::NoFocus);
  fdd.editSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for the largest capacity, "1440KB", and no more.
  fdd.editSize->setFixedWidth(fdd.editSize->fontMetrics().horizontalAdvance(QStringLiteral("00000KB")) + 12);
  // Base painted in the Midlight colour so the read-only field looks unlike an editable one.
  QPalette face = fdd.editSize->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Midlight));
  fdd.editSize->setPalette(face);
  addPanel("Size", " Größe: ", fdd.editSize);

  auto* image = new QGroupBox(QStringLiteral(" Image Datei "), groupbox);
  image->setObjectName(Name("groupbox", drive, "Image"));
  fdd.editImageFile = new TFileNameEdit(image);
  fdd.editImageFile->setObjectName(Name("edit", drive, "ImageFile"));
  fdd.editImageFile->setDialogTitle(QStringLiteral("Lade Disketten Image"));
  // Pipe form; QtNameFilters turns it into "Disketten Image Dateien (*.fdd *.FDD *.img *.IMG)" and
  // "Alle Dateien (*)".
  fdd.editImageFile->setFilter(QStringLiteral(
      "Disketten Image Dateien (*.fdd , *.img)|*.fdd;*.FDD;*.img;*.IMG|Alle Dateien (*.*)|*.*"));
  (new QVBoxLayout(image))->addWidget(fdd.editImageFile);

  auto* column = new QVBoxLayout(groupbox);
  column->addWidget(geometry);
  column->addWidget(image);
  return groupbox;
}

void TFddSettings::FormShow() {
  // Reads both drives at every showing, which also renews the saved texts FormClose compares
  // against.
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
    // A number inserted at an earlier showing is found here, so it is not inserted twice.
    int index = lists[i]->findText(Text(*saved[i]), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A number set by hand that the list does not offer is what the drive
    // runs with: show it among the others (by value), so closing keeps it.
    if (const std::optional<int32_t> value = ParseInteger(*saved[i]); index < 0 && value) {
      // Insertion point by value: with "8", "9", "15", "18" and a stored "10", the scan passes 8
      // and 9, stops at "15" (index 2), and "10" goes there.
      index = 0;
      while (index < lists[i]->count() && lists[i]->itemText(index).toInt() < *value) ++index;
      lists[i]->insertItem(index, Text(*saved[i]));
    }
    // A text that is neither an item nor a number selects the Fallback item; that text then
    // differs from the saved one, so closing stores it.
    lists[i]->setCurrentIndex(index >= 0 ? index : field.Fallback);
  }
  fdd.editImageFile->setInitialDirectory(QDir::homePath());
  // An absent key reads as an empty name, meaning no image.
  fdd.savedImageFile = Settings.ReadString(section, "ImageFile", "");
  fdd.editImageFile->setFileName(Text(fdd.savedImageFile));
  // Called directly because setCurrentIndex emits nothing when the index is already current, so no
  // slot would fill the field.
  updateCapacity(drive);
}

void TFddSettings::updateCapacity(int drive) {
  const TDrive& fdd = Fdd[drive];
  // A text that is not a number counts as 0 and shows "0KB".
  fdd.editSize->setText(FddCapacityText(
      fdd.comboboxTracks->currentText().toInt(), fdd.comboboxSectors->currentText().toInt(),
      fdd.comboboxSectorBytes->currentText().toInt(), fdd.comboboxSides->currentText().toInt()));
}

void TFddSettings::FormClose() {
  QStringList problems;
  // Drive 1 is applied even when drive 0 has problems, and all problems end up in one message,
  // separated by blank lines.
  applyDrive(0, problems);
  applyDrive(1, problems);
  if (!problems.isEmpty()) reportError(problems.join(QStringLiteral("\n\n")));
}

void TFddSettings::applyDrive(int drive, QStringList& problems) {
  const TDrive& fdd = Fdd[drive];
  const std::string section = Section(drive);
  // Ties each list to its saved text, configuration key and TFddDriveSetup setter, in
  // GeometryFields order.
  struct TValue {
    const QComboBox* List;
    const std::string& Saved;
    const char* Key;
    void (TFddDriveSetup::*Set)(int, int);
  };
  const std::array<TValue, 4> values{{
      {fdd.comboboxSides, fdd.savedSides, "Sides", &TFddDriveSetup::SetSides},
      {fdd.comboboxTracks, fdd.savedTracks, "Tracks", &TFddDriveSetup::SetTracks},
      {fdd.comboboxSectors, fdd.savedSectors, "Sectors", &TFddDriveSetup::SetSectors},
      {fdd.comboboxSectorBytes, fdd.savedSectorBytes, "SectorBytes", &TFddDriveSetup::SetSectorBytes},
  }};
  // Compared as text against what was read at opening, not as numbers.
  auto changed = [](const TValue& v) { return Text(v.List->currentText()) != v.Saved; };
  // The geometry is checked as a whole: if any value changed and the new four are refused, none of
  // them is written or applied.
  if (std::any_of(values.begin(), values.end(), changed)) {
    const TDriveGeometry geometry{
        values[0].List->currentText().toInt(), values[1].List->currentText().toInt(),
        values[2].List->currentText().toInt(), values[3].List->currentText().toInt()};
    if (!GeometryProblem(geometry).empty()) {
      problems << FddGeometryProblemText(drive, geometry);
    } else {
      // A stored geometry the rule refuses was not given to the drive at
      // start-up: hand over the whole new one, not just what changed.
      auto asRead = [&](size_t i) {
        // A saved text that is not a number counts as the field's Default, e.g. a stored "abc" for
        // Sectors reads as 9.
        return ParseInteger(values[i].Saved).value_or(std::stoi(GeometryFields()[i].Default));
      };
      // True when the geometry as read would be refused; then every setter is called, so the drive
      // gets a full geometry rather than changes on top of one it never took.
      const bool wholeGeometry = !GeometryProblem({asRead(0), asRead(1), asRead(2), asRead(3)}).empty();
      for (const TValue& value : values) {
        // Only changed values are written, so an unchanged value set by hand stays in the
        // configuration as it was.
        if (changed(value)) Settings.WriteString(section, value.Key, Text(value.List->currentText()));
        if (changed(value) || wholeGeometry) (Drives.*value.Set)(drive, value.List->currentText().toInt());
      }
    }
  }

  const QString imageFile = fdd.editImageFile->fileName();
  // Compared as text: the same file under another spelling counts as a change and is handed to the
  // drive again.
  if (Text(imageFile) != fdd.savedImageFile) {
    // Only a file the drive took is remembered; a refused one would come
    // back at every start.
    const std::string refused = Drives.SetImageFile(drive, Text(imageFile));
    if (refused.empty())
      Settings.WriteString(section, "ImageFile", Text(imageFile));
    else
      problems << FddImageProblemText(drive, imageFile, refused) +
                      QStringLiteral(" Das Laufwerk bleibt, wie es war.");
  }
}
