#pragma once
// "CP/M Diskimages erzeugen": format, bootable or not, file name; the image
// is made and checked by MakeCpmImage (cpm_image_tools.h).

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TCpmImageDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TCpmImageDialog(QWidget* parent = nullptr);

  // How the dialog asks and tells; message boxes unless replaced (tests).
  void setFileChooser(std::function<QString()> chooser) { ChooseFile_ = std::move(chooser); }
  void setQuestion(std::function<bool(const QString&)> ask) { Ask_ = std::move(ask); }
  void setReporter(std::function<void(const QString&, bool failed)> report) { Report_ = std::move(report); }

  QComboBox* formatBox() const { return comboFormat; }
  QCheckBox* bootableBox() const { return checkBootable; }
  QLineEdit* fileEdit() const { return editFile; }
  QPushButton* createButton() const { return buttonCreate; }
  QLabel* resultLabel() const { return labelResult; }

  // Makes the image as the fields say. True when it was made.
  bool create();

 private:
  void FormatChanged();
  void Browse();

  QComboBox* comboFormat;
  QCheckBox* checkBootable;
  QLineEdit* editFile;
  QPushButton* buttonBrowse;
  QPushButton* buttonCreate;
  QLabel* labelResult;
  std::function<QString()> ChooseFile_;
  std::function<bool(const QString&)> Ask_;
  std::function<void(const QString&, bool)> Report_;
};
