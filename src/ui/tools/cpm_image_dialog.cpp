/*
 * Builds and runs the dialog that makes a new CP/M disk image: a format list filled from
 * ImageKinds, a bootable box, and a file field with a browse button. FormatChanged enables the
 * bootable box only for kinds whose CanBoot is set, and Browse fills the field from a replaceable
 * chooser or a save dialog. create reads the fields, asks before replacing an existing file or
 * link, and passes the work to MakeCpmImage, where an empty returned string means success. Every
 * result goes to the label, and then to the replaceable reporter or, for failures only, a warning
 * box.
 */
#include "tools/cpm_image_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "tools/cpm_image_tools.h"

namespace {

// Built once on first call and shared, so combo box index i always names kinds[i]; the constructor
// adds the items in this same order.
const std::vector<TImageKind>& Kinds() {
  static const std::vector<TImageKind> kinds = ImageKinds();
  return kinds;
}

}  // namespace

TCpmImageDialog::TCpmImageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("CpmImageDialog");
  setWindowTitle("CP/M Diskimages erzeugen");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  comboFormat = new QComboBox(this);
  comboFormat->setObjectName("comboFormat");
  for (const TImageKind& kind : Kinds()) comboFormat->addItem(QString::fromStdString(kind.Caption));
  form->addRow("Format:", comboFormat);

  checkBootable = new QCheckBox("Bootfähig: Systemspuren mit Kestrel CP/M", this);
  checkBootable->setObjectName("checkBootable");
  form->addRow("", checkBootable);

  auto* fileRow = new QHBoxLayout;
  editFile = new QLineEdit(this);
  editFile->setObjectName("editFile");
  editFile->setMinimumWidth(360);
  buttonBrowse = new QPushButton("Durchsuchen…", this);
  buttonBrowse->setObjectName("buttonBrowse");
  fileRow->addWidget(editFile, 1);
  fileRow->addWidget(buttonBrowse);
  form->addRow("Datei:", fileRow);

  labelResult = new QLabel(this);
  labelResult->setObjectName("labelResult");
  labelResult->setWordWrap(true);
  labelResult->setTextFormat(Qt::PlainText);
  layout->addWidget(labelResult);

  auto* buttons = new QDialogButtonBox(this);
  buttonCreate = buttons->addButton("Erzeugen", QDialogButtonBox::ActionRole);
  buttonCreate->setObjectName("buttonCreate");
  buttonCreate->setDefault(true);
  buttons->addButton(QDialogButtonBox::Close);
  layout->addWidget(buttons);

  connect(comboFormat, &QComboBox::currentIndexChanged, this, &TCpmImageDialog::FormatChanged);
  connect(buttonBrowse, &QPushButton::clicked, this, &TCpmImageDialog::Browse);
  connect(buttonCreate, &QPushButton::clicked, this, [this] { create(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The box starts checked. FormatChanged is called by hand because the items were added before
  // the connection, so no change signal set the box for the first format.
  checkBootable->setChecked(true);
  FormatChanged();
}

void TCpmImageDialog::FormatChanged() {
  const int index = comboFormat->currentIndex();
  // The index is -1 when the list is empty, and then the box stays disabled.
  const bool canBoot = index >= 0 && Kinds()[size_t(index)].CanBoot;
  checkBootable->setEnabled(canBoot);
  checkBootable->setToolTip(canBoot ? QString()
                                    : QStringLiteral("Kestrel CP/M startet von 720-KB-Disketten."));
}

void TCpmImageDialog::Browse() {
  QString path;
  if (ChooseFile_) {
    path = ChooseFile_();
  } else {
    QFileDialog dialog(this, "Neues CP/M Diskimage",
                       editFile->text().isEmpty() ? QDir::homePath() : editFile->text());
    dialog.setObjectName("FileSaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The question about an existing file comes when the image is made.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({"Diskimages (*.img *.dsk)", "Alle Dateien (*)"});
    dialog.setDefaultSuffix("img");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = dialog.selectedFiles().first();
  }
  // An empty path from a cancelled chooser leaves the field as it was.
  if (!path.isEmpty()) editFile->setText(path);
}

bool TCpmImageDialog::create() {
  // The label always shows the text. A set reporter replaces the warning box, and successes get no
  // box at all.
  auto report = [this](const QString& text, bool failed) {
    labelResult->setText(text);
    if (Report_)
      Report_(text, failed);
    else if (failed)
      QMessageBox::warning(this, windowTitle(), text);
  };
  const QString path = editFile->text().trimmed();
  const int index = comboFormat->currentIndex();
  if (path.isEmpty() || index < 0) {
    report("Bitte einen Dateinamen für das Image angeben.", true);
    return false;
  }
  const TImageKind& kind = Kinds()[size_t(index)];
  // A disabled box counts as not bootable even if it is still checked, so a format without CanBoot
  // never gets system tracks.
  const bool bootable = checkBootable->isEnabled() && checkBootable->isChecked();
  bool replace = false;
  // exists() follows links and is false for a dangling one, so isSymLink makes such a link count
  // as existing too.
  if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
    const QString question = QString("Die Datei „%1“ gibt es schon. Ersetzen?").arg(path);
    replace = Ask_ ? Ask_(question)
                   : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                           QMessageBox::No) == QMessageBox::Yes;
    // Declining returns false with no report and leaves the label unchanged.
    if (!replace) return false;
  }
  std::string problem;
  try {
    // replace is true only after the user agreed, and false when nothing was at the path.
    problem = MakeCpmImage(path.toStdString(), kind, bootable, replace);
  } catch (const std::exception& error) {
    // An exception becomes a problem string like any other, so both failures end in the same
    // report below.
    problem = std::string("Das Image ließ sich nicht anlegen: ") + error.what();
  }
  if (!problem.empty()) {
    report(QString::fromStdString(problem), true);
    return false;
  }
  report(QString("Das Image „%1“ (%2%3) wurde erzeugt und geprüft.")
             .arg(path, QString::fromStdString(kind.Caption), bootable ? ", bootfähig" : ""),
         false);
  return true;
}
