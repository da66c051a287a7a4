#pragma once
// "CP/M Dateien kopieren": a window on the files of one CP/M image (chosen,
// or the image in a drive or a hard disk slice): user area, the sortable file
// list with sizes and attributes, free space; files added from the host (also
// dropped from a file manager), saved out (also dragged out), deleted,
// renamed, attributes set; a text mode. The rules live in TCpmImageFiles.

#include <QTableWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "tools/cpm_files.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TSystemSettings;

// The list: takes files dropped from the desktop, and hands the chosen ones
// out as files when dragged away.
class TCpmFileTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit TCpmFileTable(QWidget* parent = nullptr);
  // Writes the files for a drag out; returns their host paths.
  std::function<QStringList(const QStringList& names)> ExportForDrag;

 signals:
  void filesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
  Qt::DropActions supportedDropActions() const override;
};

class TCpmFilesWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int RefreshMs = 500;
  static constexpr qint64 MaxHostFileBytes = 8 << 20;  // CP/M 2.2 files stay below
  enum TColumn { ColumnName, ColumnSize, ColumnReadOnly, ColumnSystem, ColumnArchive };

  // `machineImages` lists the images in the machine's drives now.
  TCpmFilesWindow(TCpmFilesHost host, std::function<std::vector<TCpmImageSource>()> machineImages,
                  TSystemSettings& settings, QWidget* parent = nullptr);
  ~TCpmFilesWindow() override;

  // Shows the image (also one not offered in the list). Empty or the reason.
  QString openSource(const TCpmImageSource& source);
  QString openFile(const QString& path);
  // Rereads the drives' images into the choice and the write state.
  void refresh();

  // The commands, as the buttons run them.
  void addFiles(const QStringList& paths);
  void saveSelected();
  void deleteSelected();
  void renameSelected();
  void setFileAttribute(int row, TColumn column, bool on);

  // Replacements for the dialogs (tests).
  std::function<QStringList()> ChooseFilesToAdd;
  std::function<QString(const QString& suggested)> ChooseSaveFile;
  std::function<QString()> ChooseSaveFolder;
  std::function<QString()> ChooseImage;
  std::function<QString(const QString& current)> AskNewName;
  std::function<bool(const QString& question)> Ask;
  std::function<void(const QString& text, bool failed)> Report;

  QTableWidget* table() const { return Table; }
  QComboBox* sourceBox() const { return comboSource; }
  QSpinBox* userBox() const { return spinUser; }
  QCheckBox* textModeBox() const { return checkTextMode; }
  QCheckBox* upperCaseBox() const { return checkUpperCase; }
  QLabel* spaceLabel() const { return labelSpace; }
  QLabel* stateLabel() const { return labelState; }
  QPushButton* addButton() const { return buttonAdd; }
  QPushButton* deleteButton() const { return buttonDelete; }
  QPushButton* renameButton() const { return buttonRename; }
  TCpmImageFiles& files() { return Files; }
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillTable();
  void UpdateState();
  void SourceChosen(int index);
  void OpenImageClicked();
  QStringList SelectedNames() const;
  QStringList ExportToTemporary(const QStringList& names);
  void Tell(const QString& text, bool failed);
  bool Confirm(const QString& question);
  // After a change that went through: the list again, and what CP/M needs.
  void Changed(const std::string& problem, const QString& done);

  TCpmImageFiles Files;
  TCpmFilesHost Host;
  std::vector<TCpmImageSource> Chosen;  // opened by hand
  std::function<std::vector<TCpmImageSource>()> MachineImages;
  std::vector<TCpmImageSource> Sources;  // as in comboSource
  TSystemSettings& Settings;
  std::unique_ptr<QTemporaryDir> DragFolder;
  bool Filling = false;
  bool Restored = false;
  bool Writable = false;  // the attribute boxes may be clicked

  QComboBox* comboSource;
  QPushButton* buttonOpen;
  QSpinBox* spinUser;
  QCheckBox* checkTextMode;
  QCheckBox* checkUpperCase;
  TCpmFileTable* Table;
  QLabel* labelSpace;
  QLabel* labelState;
  QPushButton* buttonAdd;
  QPushButton* buttonSave;
  QPushButton* buttonDelete;
  QPushButton* buttonRename;
  QTimer* Timer;
};
