/*
 * Builds the "CP/M Dateien kopieren" window around TCpmImageFiles. While the window is visible, a
 * timer calls refresh. Refresh merges the machine's images with those opened by hand into the
 * source combo, and UpdateState works out again whether changes are allowed. Choosing a source
 * opens it, and FillTable rebuilds the table for the spin box's user area. Buttons, drops and
 * edits of the check boxes call the changes on Files; Changed then refills the table and reports
 * the result. The Filling flag keeps a table rebuild from being taken for user edits, and each
 * optional hook, when set, replaces its message box or file dialog.
 */
#include "tools/cpm_files_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "dialogs/form_state.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Only URLs that name existing local regular files are kept; folders and remote URLs drop out.
QStringList LocalFiles(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

// --- The list -------------------------------------------------------------------

TCpmFileTable::TCpmFileTable(QWidget* parent) : QTableWidget(parent) {
  setAcceptDrops(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
}

void TCpmFileTable::dragEnterEvent(QDragEnterEvent* event) {
  // Drags that start in this table are refused, so dragging files out and back in copies nothing.
  if (event->source() != this && !LocalFiles(event->mimeData()).isEmpty()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  event->ignore();
}

void TCpmFileTable::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() != this && !LocalFiles(event->mimeData()).isEmpty()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  event->ignore();
}

void TCpmFileTable::dropEvent(QDropEvent* event) {
  // The entry test is repeated, since the drop can still come from the table itself.
  const QStringList paths = event->source() == this ? QStringList() : LocalFiles(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // After the drop has ended: adding may ask questions.
  QTimer::singleShot(0, this, [this, paths] { emit filesDropped(paths); });
}

// Drags out of the table carry file URLs only.
QStringList TCpmFileTable::mimeTypes() const { return {"text/uri-list"}; }

// Only items of the name column count, so a full-row selection gives one name per row; without
// ExportForDrag, or when nothing was exported, no drag starts.
QMimeData* TCpmFileTable::mimeData(const QList<QTableWidgetItem*>& items) const {
  QStringList names;
  for (const QTableWidgetItem* item : items)
    if (item->column() == TCpmFilesWindow::ColumnName) names << item->text();
  if (names.isEmpty() || !ExportForDrag) return nullptr;
  const QStringList paths = ExportForDrag(names);
  if (paths.isEmpty()) return nullptr;
  // Qt's drag takes ownership of the QMimeData returned here.
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime->setUrls(urls);
  return mime;
}

Qt::DropActions TCpmFileTable::supportedDropActions() const { return Qt::CopyAction; }

// --- The window -----------------------------------------------------------------

TCpmFilesWindow::TCpmFilesWindow(TCpmFilesHost host,
                                 std::function<std::vector<TCpmImageSource>()> machineImages,
                                 TSystemSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), Files(host), MachineImages(std::move(machineImages)), Settings(settings) {
  // Files got its own copy of host first; this member keeps one for the InDrive checks in
  // UpdateState and Changed.
  Host = std::move(host);
  setObjectName("CpmFilesWindow");
  setWindowTitle("CP/M Dateien kopieren");
  // Closing deletes the window, after closeEvent has saved its form state.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);

  auto* sourceRow = new QHBoxLayout;
  sourceRow->addWidget(new QLabel("Image:", this));
  comboSource = new QComboBox(this);
  comboSource->setObjectName("comboSource");
  comboSource->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  comboSource->setMinimumContentsLength(40);
  sourceRow->addWidget(comboSource, 1);
  buttonOpen = new QPushButton("Image öffnen…", this);
  buttonOpen->setObjectName("buttonOpen");
  sourceRow->addWidget(buttonOpen);
  layout->addLayout(sourceRow);

  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(new QLabel("Benutzerbereich:", this));
  spinUser = new QSpinBox(this);
  spinUser->setObjectName("spinUser");
  // CP/M user areas run from 0 to 15.
  spinUser->setRange(0, 15);
  optionRow->addWidget(spinUser);
  optionRow->addSpacing(16);
  checkTextMode = new QCheckBox("Textmodus (LF ↔ CR LF, ^Z am Ende)", this);
  checkTextMode->setObjectName("checkTextMode");
  checkTextMode->setToolTip(
      "Beim Hinzufügen wird jedes LF zu CR LF und ein ^Z ans Ende gesetzt; beim Speichern endet die Datei "
      "am ersten ^Z und CR LF wird wieder LF.");
  optionRow->addWidget(checkTextMode);
  checkUpperCase = new QCheckBox("Namen in Großbuchstaben", this);
  checkUpperCase->setObjectName("checkUpperCase");
  checkUpperCase->setToolTip(
      "Kleinbuchstaben in Dateinamen beim Hinzufügen groß schreiben (hello.c wird HELLO.C). Ohne diese Wahl "
      "werden solche Namen abgelehnt.");
  // Upper-casing is on by default, so lower-case host names are accepted as upper-case CP/M names.
  checkUpperCase->setChecked(true);
  optionRow->addWidget(checkUpperCase);
  optionRow->addStretch(1);
  layout->addLayout(optionRow);

  Table = new TCpmFileTable(this);
  Table->setObjectName("tableFiles");
  Table->setColumnCount(5);
  Table->setHorizontalHeaderLabels({"Name", "Größe (Bytes)", "R/O", "SYS", "Archiv"});
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setStretchLastSection(false);
  // Only the name column stretches; the other columns keep their own widths.
  Table->horizontalHeader()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
  Table->setSortingEnabled(true);
  Table->sortByColumn(ColumnName, Qt::AscendingOrder);
  // Dragging files out exports them with this window's user area and text mode.
  Table->ExportForDrag = [this](const QStringList& names) { return ExportToTemporary(names); };
  layout->addWidget(Table, 1);

  labelSpace = new QLabel(this);
  labelSpace->setObjectName("labelSpace");
  layout->addWidget(labelSpace);
  labelState = new QLabel(this);
  labelState->setObjectName("labelState");
  labelState->setWordWrap(true);
  labelState->setTextFormat(Qt::PlainText);
  layout->addWidget(labelState);

  auto* buttonRow = new QHBoxLayout;
  buttonAdd = new QPushButton("Hinzufügen…", this);
  buttonAdd->setObjectName("buttonAdd");
  buttonSave = new QPushButton("Speichern unter…", this);
  buttonSave->setObjectName("buttonSave");
  buttonDelete = new QPushButton("Löschen", this);
  buttonDelete->setObjectName("buttonDelete");
  buttonRename = new QPushButton("Umbenennen", this);
  buttonRename->setObjectName("buttonRename");
  for (QPushButton* button : {buttonAdd, buttonSave, buttonDelete, buttonRename})
    buttonRow->addWidget(button);
  buttonRow->addStretch(1);
  auto* buttonClose = new QPushButton("Schließen", this);
  buttonRow->addWidget(buttonClose);
  layout->addLayout(buttonRow);
  resize(720, 520);

  connect(comboSource, &QComboBox::activated, this, &TCpmFilesWindow::SourceChosen);
  connect(buttonOpen, &QPushButton::clicked, this, &TCpmFilesWindow::OpenImageClicked);
  // Switching to another user area rebuilds the table.
  connect(spinUser, &QSpinBox::valueChanged, this, &TCpmFilesWindow::FillTable);
  connect(Table, &TCpmFileTable::filesDropped, this, &TCpmFilesWindow::addFiles);
  connect(Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Ignored while the table is being filled, and for the name and size columns; the check boxes
    // start at ColumnReadOnly.
    if (Filling || item->column() < ColumnReadOnly) return;
    // The row is the visible row, and setFileAttribute reads the file name from that same row.
    setFileAttribute(item->row(), TColumn(item->column()), item->checkState() == Qt::Checked);
  });
  connect(Table, &QTableWidget::itemSelectionChanged, this, &TCpmFilesWindow::UpdateState);
  connect(buttonAdd, &QPushButton::clicked, this, [this] {
    QStringList paths;
    if (ChooseFilesToAdd)
      paths = ChooseFilesToAdd();
    else
      paths = QFileDialog::getOpenFileNames(this, "Dateien hinzufügen", QDir::homePath(), "Alle Dateien (*)",
                                            nullptr, QFileDialog::DontUseNativeDialog);
    if (!paths.isEmpty()) addFiles(paths);
  });
  connect(buttonSave, &QPushButton::clicked, this, &TCpmFilesWindow::saveSelected);
  connect(buttonDelete, &QPushButton::clicked, this, &TCpmFilesWindow::deleteSelected);
  connect(buttonRename, &QPushButton::clicked, this, &TCpmFilesWindow::renameSelected);
  connect(buttonClose, &QPushButton::clicked, this, &QWidget::close);

  Timer = new QTimer(this);
  Timer->setInterval(RefreshMs);
  connect(Timer, &QTimer::timeout, this, &TCpmFilesWindow::refresh);
  // refresh fills the combo first; if there are sources, the first one is opened straight away.
  refresh();
  if (!Sources.empty()) SourceChosen(0);
}

TCpmFilesWindow::~TCpmFilesWindow() = default;

void TCpmFilesWindow::setVisible(bool visible) {
  // Form state is restored only on the first showing, so a later hide and show keeps the current
  // geometry.
  if (visible && !Restored) {
    Restored = true;
    restoreFormState(Settings, *this);
  }
  QWidget::setVisible(visible);
  // The refresh timer runs only while the window is visible.
  if (visible)
    Timer->start();
  else
    Timer->stop();
}

void TCpmFilesWindow::closeEvent(QCloseEvent* event) {
  saveFormState(Settings, *this);
  // Closes the image so the file is no longer held open.
  Files.Close();
  QWidget::closeEvent(event);
}

void TCpmFilesWindow::Tell(const QString& text, bool failed) {
  // A Report hook replaces both message boxes; otherwise failures get a warning and everything
  // else an information box.
  if (Report)
    Report(text, failed);
  else if (failed)
    QMessageBox::warning(this, windowTitle(), text);
  else
    QMessageBox::information(this, windowTitle(), text);
}

bool TCpmFilesWindow::Confirm(const QString& question) {
  if (Ask) return Ask(question);
  // No is the default button, so pressing Enter declines.
  return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void TCpmFilesWindow::refresh() {
  // Machine images come first, then the images chosen by hand, in the order they were added.
  std::vector<TCpmImageSource> sources = MachineImages ? MachineImages() : std::vector<TCpmImageSource>{};
  for (const TCpmImageSource& chosen : Chosen) sources.push_back(chosen);
  bool same = sources.size() == Sources.size();
  // A list with the same captions in the same order counts as unchanged, and the combo is left as
  // it is, keeping its selection.
  for (size_t i = 0; same && i < sources.size(); ++i) same = sources[i].Caption == Sources[i].Caption;
  if (!same) {
    Sources = std::move(sources);
    // No combo signals fire while it is rebuilt.
    const QSignalBlocker block(comboSource);
    comboSource->clear();
    int current = -1;
    for (size_t i = 0; i < Sources.size(); ++i) {
      comboSource->addItem(Q(Sources[i].Caption));
      // The open image is found again by path and format; if it is no longer listed, index -1
      // leaves the combo blank.
      if (Files.IsOpen() && Sources[i].Path == Files.Source().Path &&
          Sources[i].Format.Name == Files.Source().Format.Name)
        current = int(i);
    }
    comboSource->setCurrentIndex(current);
  }
  // Runs on every tick, so buttons and state text follow a machine run that starts or stops.
  UpdateState();
}

void TCpmFilesWindow::SourceChosen(int index) {
  // Guards against the -1 an empty combo gives.
  if (index < 0 || size_t(index) >= Sources.size()) return;
  const QString problem = openSource(Sources[size_t(index)]);
  if (!problem.isEmpty()) Tell(problem, true);
}

QString TCpmFilesWindow::openSource(const TCpmImageSource& source) {
  const std::string problem = Files.Open(source);
  // Filled on failure too, so the table shows the state after the attempt.
  FillTable();
  if (!problem.empty()) return Q(problem);
  setWindowTitle("CP/M Dateien kopieren – " + QFileInfo(Q(source.Path)).fileName());
  // Selects the combo entry with the same caption, if it is listed.
  for (size_t i = 0; i < Sources.size(); ++i)
    if (Sources[i].Caption == source.Caption) comboSource->setCurrentIndex(int(i));
  return {};
}

QString TCpmFilesWindow::openFile(const QString& path) {
  const std::vector<TCpmImageSource> sources = SourcesForImage(path.toStdString());
  if (sources.empty())
    return QString(
               "Die Datei „%1“ hat keine Größe, die zu einem CP/M-Format von Kestrel passt (Disketten: 180 "
               "KB, "
               "360 KB, 720 KB, 1,44 MB; Festplatten: 8, 16, 32, 64 MB).")
        .arg(path);
  // The first fitting format or slice is opened, and all of them are listed: a 16 MiB image opens
  // slice C: and also lists D:.
  const QString problem = openSource(sources.front());
  for (const TCpmImageSource& source : sources) {
    bool known = false;
    // Sources are told apart by caption here, so opening the same file again adds nothing twice.
    for (const TCpmImageSource& chosen : Chosen) known |= chosen.Caption == source.Caption;
    if (!known) Chosen.push_back(source);
  }
  // Rebuilds the combo so the new sources show up, with the open one selected.
  refresh();
  return problem;
}

void TCpmFilesWindow::OpenImageClicked() {
  QString path;
  if (ChooseImage)
    path = ChooseImage();
  else
    path = QFileDialog::getOpenFileName(this, "CP/M Image öffnen", QDir::homePath(),
                                        "Diskimages (*.img *.dsk);;Alle Dateien (*)", nullptr,
                                        QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return;
  const QString problem = openFile(path);
  if (!problem.isEmpty()) Tell(problem, true);
}

void TCpmFilesWindow::FillTable() {
  // Set for the whole rebuild, because setItem and setCheckState would otherwise reach the
  // itemChanged handler as user edits.
  Filling = true;
  // The selection is kept by name, since every row is rebuilt.
  const QStringList selected = SelectedNames();
  // Sorting is off while rows are filled; with it on, Qt would re-sort after each setItem and move
  // rows away from the row index being written.
  Table->setSortingEnabled(false);
  Table->clearContents();
  const std::vector<TCpmFileInfo> files = Files.Files(spinUser->value());
  Table->setRowCount(int(files.size()));
  for (int row = 0; row < int(files.size()); ++row) {
    const TCpmFileInfo& file = files[size_t(row)];
    auto* name = new QTableWidgetItem(Q(file.Name));
    name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    Table->setItem(row, ColumnName, name);
    auto* size = new QTableWidgetItem;
    // Stored as a number, so the column sorts by value rather than as text.
    size->setData(Qt::DisplayRole, qlonglong(file.Bytes()));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    Table->setItem(row, ColumnSize, size);
    const bool bits[] = {file.Attributes.ReadOnly, file.Attributes.System, file.Attributes.Archived};
    for (int i = 0; i < 3; ++i) {
      auto* bit = new QTableWidgetItem;
      bit->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                    (Writable ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
      bit->setCheckState(bits[i] ? Qt::Checked : Qt::Unchecked);
      // Sorted by the bit: set ones first when descending.
      bit->setData(Qt::DisplayRole, bits[i] ? "ja" : "");
      Table->setItem(row, ColumnReadOnly + i, bit);
    }
    if (selected.contains(name->text())) Table->selectRow(row);
  }
  // Turning sorting back on sorts the rows again by the current header column.
  Table->setSortingEnabled(true);
  Table->resizeColumnToContents(ColumnSize);
  labelSpace->setText(Q(Files.SpaceText()));
  Filling = false;
  // Updates the buttons for the rebuilt selection.
  UpdateState();
}

void TCpmFilesWindow::UpdateState() {
  const bool open = Files.IsOpen();
  // Asked from Files on every call, so a host refusal that appears during a run disables changes
  // within one timer tick.
  const std::string refusal = open ? Files.WriteRefusal() : std::string("Kein Image geöffnet.");
  const bool writable = refusal.empty();
  const bool chosen = !SelectedNames().isEmpty();
  buttonAdd->setEnabled(writable);
  // Delete needs at least one selected row and Rename exactly one; Save needs only an open image.
  buttonDelete->setEnabled(writable && chosen);
  buttonRename->setEnabled(writable && SelectedNames().size() == 1);
  buttonSave->setEnabled(open && chosen);
  // Drops are accepted only while the image may be written.
  Table->setAcceptDrops(writable);
  QString state;
  if (!writable)
    state = Q(refusal);
  else if (Host.InDrive && Host.InDrive(Files.Source().Path))
    state =
        "Das Image liegt in einem Laufwerk: Änderungen gehen sofort ins Image, CP/M sieht sie nach dem "
        "nächsten "
        "Warmstart (Ctrl-C bei A>).";
  else
    state = "Änderungen gehen sofort ins Image.";
  // Set only when the text differs, so an unchanged state is not written again on every tick.
  if (labelState->text() != state) labelState->setText(state);
  // The attribute boxes follow the same rule.
  if (Table->isEnabled() != open) Table->setEnabled(open);
  // Flags change only when writability flips. setFlags emits itemChanged, so Filling is raised and
  // then restored, because this can run during FillTable.
  if (writable != Writable) {
    Writable = writable;
    const bool filling = Filling;
    Filling = true;
    for (int row = 0; row < Table->rowCount(); ++row)
      for (int column = ColumnReadOnly; column <= ColumnArchive; ++column)
        if (QTableWidgetItem* item = Table->item(row, column)) {
          Qt::ItemFlags flags = item->flags();
          flags.setFlag(Qt::ItemIsUserCheckable, writable);
          item->setFlags(flags);
        }
    Filling = filling;
  }
}

QStringList TCpmFilesWindow::SelectedNames() const {
  QStringList names;
  // selectedRows gives the rows whose every column is selected; with whole-row selection that is
  // each selected row, read in the name column.
  for (const QModelIndex& index : Table->selectionModel()->selectedRows(ColumnName))
    names << index.data().toString();
  return names;
}

void TCpmFilesWindow::Changed(const std::string& problem, const QString& done) {
  // Refilled after success and failure alike, so the table always shows the image: a refused check
  // box click springs back.
  FillTable();
  if (!problem.empty()) {
    Tell(Q(problem), true);
    return;
  }
  if (!done.isEmpty()) {
    QString text = done;
    if (Host.InDrive && Host.InDrive(Files.Source().Path))
      text += " CP/M sieht die Änderung nach dem nächsten Warmstart (Ctrl-C bei A>).";
    // Success is reported in the state label, not in a message box.
    labelState->setText(text);
  }
}

void TCpmFilesWindow::addFiles(const QStringList& paths) {
  // Without an open image, drops and the add button do nothing.
  if (!Files.IsOpen()) return;
  if (const std::string refusal = Files.WriteRefusal(); !refusal.empty()) {
    Tell(Q(refusal) + " Nichts wurde hinzugefügt.", true);
    return;
  }
  std::vector<TCpmHostFile> files;
  QStringList refused;
  std::vector<std::string> names;
  // Every path is checked and read before anything is written; if any is refused, all the reasons
  // are listed and nothing is added.
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const TCpmNameChoice name =
        CpmNameForHostFile(info.fileName().toStdString(), checkUpperCase->isChecked());
    if (!name.Refusal.empty()) {
      refused << Q(name.Refusal);
      continue;
    }
    for (const TCpmHostFile& earlier : files)
      if (earlier.CpmName == name.Name) refused << QString("„%1“ kommt zweimal vor.").arg(Q(name.Name));
    // Files larger than MaxHostFileBytes are refused before they are read.
    if (info.size() > MaxHostFileBytes) {
      refused << QString("„%1“ ist zu groß für eine CP/M-Datei (%2 Bytes).").arg(path).arg(info.size());
      continue;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      refused << QString("„%1“ lässt sich nicht lesen: %2").arg(path, file.errorString());
      continue;
    }
    const QByteArray bytes = file.readAll();
    files.push_back({name.Name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    names.push_back(name.Name);
  }
  if (!refused.isEmpty()) {
    Tell(refused.join("\n") + "\nNichts wurde hinzugefügt.", true);
    return;
  }
  // Only names already present in the current user area need confirming; answering No cancels the
  // whole add.
  const std::vector<std::string> existing = Files.Existing(spinUser->value(), names);
  bool replace = false;
  if (!existing.empty()) {
    QStringList shown;
    for (const std::string& name : existing) shown << Q(name);
    if (!Confirm(QString("Im Benutzerbereich %1 gibt es schon: %2. Ersetzen?")
                     .arg(spinUser->value())
                     .arg(shown.join(", "))))
      return;
    replace = true;
  }
  // replace is true only after the user agreed, and it then covers every existing name.
  const std::string problem = Files.Add(spinUser->value(), files, checkTextMode->isChecked(), replace);
  Changed(problem, files.size() == 1 ? QString("„%1“ hinzugefügt.").arg(Q(files.front().CpmName))
                                     : QString("%1 Dateien hinzugefügt.").arg(files.size()));
}

QStringList TCpmFilesWindow::ExportToTemporary(const QStringList& names) {
  // Each drag gets a new temporary folder; resetting the pointer removes the previous folder and
  // its files.
  DragFolder = std::make_unique<QTemporaryDir>();
  if (!DragFolder->isValid()) return {};
  QStringList paths;
  for (const QString& name : names) {
    std::vector<uint8_t> bytes;
    // Files that cannot be read or opened for writing are left out silently, and the drag carries
    // the rest.
    if (!Files.Read(spinUser->value(), name.toStdString(), checkTextMode->isChecked(), bytes).empty())
      continue;
    QFile file(DragFolder->filePath(name));
    if (!file.open(QIODevice::WriteOnly)) continue;
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    paths << file.fileName();
  }
  return paths;
}

void TCpmFilesWindow::saveSelected() {
  const QStringList names = SelectedNames();
  if (names.isEmpty()) return;
  QStringList targets;
  // One file asks for a target file name; several files ask for a folder and keep their CP/M
  // names.
  if (names.size() == 1) {
    QString path;
    if (ChooseSaveFile)
      path = ChooseSaveFile(names.front());
    else
      path = QFileDialog::getSaveFileName(this, "Speichern unter", QDir::home().filePath(names.front()),
                                          "Alle Dateien (*)", nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    targets << path;
  } else {
    const QString folder =
        ChooseSaveFolder
            ? ChooseSaveFolder()
            : QFileDialog::getExistingDirectory(this, "Speichern in Ordner", QDir::homePath(),
                                                QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty()) return;
    QStringList existing;
    for (const QString& name : names) {
      targets << QDir(folder).filePath(name);
      if (QFileInfo::exists(targets.back())) existing << name;
    }
    // One question covers every existing target, and No saves nothing.
    if (!existing.isEmpty() &&
        !Confirm(QString("Im Ordner „%1“ gibt es schon: %2. Ersetzen?").arg(folder, existing.join(", "))))
      return;
  }
  // Stops at the first read or write failure; files written before it stay.
  for (int i = 0; i < names.size(); ++i) {
    std::vector<uint8_t> bytes;
    const std::string problem =
        Files.Read(spinUser->value(), names[i].toStdString(), checkTextMode->isChecked(), bytes);
    if (!problem.empty()) {
      Tell(Q(problem), true);
      return;
    }
    QFile file(targets[i]);
    // Truncate makes a shorter file fully replace an older, longer one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size())) {
      Tell(QString("„%1“ ließ sich nicht schreiben: %2").arg(targets[i], file.errorString()), true);
      return;
    }
  }
  labelState->setText(names.size() == 1
                          ? QString("„%1“ gespeichert als „%2“.").arg(names.front(), targets.front())
                          : QString("%1 Dateien gespeichert.").arg(names.size()));
}

void TCpmFilesWindow::deleteSelected() {
  const QStringList names = SelectedNames();
  if (names.isEmpty()) return;
  // One question names every file.
  if (!Confirm(QString("%1 löschen?").arg(names.join(", ")))) return;
  std::vector<std::string> list;
  for (const QString& name : names) list.push_back(name.toStdString());
  // Delete refuses the whole batch if any name is missing or read-only.
  Changed(Files.Delete(spinUser->value(), list), QString("%1 gelöscht.").arg(names.join(", ")));
}

void TCpmFilesWindow::renameSelected() {
  const QStringList names = SelectedNames();
  if (names.size() != 1) return;
  QString to;
  if (AskNewName) {
    to = AskNewName(names.front());
  } else {
    bool ok = false;
    to = QInputDialog::getText(this, "Umbenennen", QString("Neuer Name für „%1“:").arg(names.front()),
                               QLineEdit::Normal, names.front(), &ok);
    if (!ok) return;
  }
  // Surrounding blanks are dropped; an empty or unchanged name does nothing.
  to = to.trimmed();
  if (to.isEmpty() || to == names.front()) return;
  Changed(Files.Rename(spinUser->value(), names.front().toStdString(), to.toStdString()),
          QString("„%1“ heißt jetzt „%2“.").arg(names.front(), to));
}

void TCpmFilesWindow::setFileAttribute(int row, TColumn column, bool on) {
  const QTableWidgetItem* nameItem = Table->item(row, ColumnName);
  if (!nameItem) return;
  const std::string name = nameItem->text().toStdString();
  // Starts from the file's current attributes so the other two bits are kept; if the file is not
  // found, default attributes are used.
  TCpmAttributes attributes;
  for (const TCpmFileInfo& file : Files.Files(spinUser->value()))
    if (file.Name == name) attributes = file.Attributes;
  if (column == ColumnReadOnly) attributes.ReadOnly = on;
  if (column == ColumnSystem) attributes.System = on;
  if (column == ColumnArchive) attributes.Archived = on;
  // Changed refills the table, so a refused change shows the check box as it is stored.
  Changed(Files.SetAttributes(spinUser->value(), name, attributes),
          QString("Attribute von „%1“ gesetzt.").arg(nameItem->text()));
}
