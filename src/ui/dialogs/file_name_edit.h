#pragma once
// A file name field: a single-line edit with a browse button that opens a
// file chooser for existing files only.

#include <QString>
#include <QStringList>
#include <QWidget>

class QFileDialog;
class QLineEdit;
class QToolButton;

// Turns a filter in the "Description|*.a;*.b|Description|*.*" form into Qt's
// name filters, one per pair: "Description (*.a *.b)". A parenthesised
// pattern list already closing the description is replaced by the real one,
// and "*.*" becomes "*", which on this system also matches names without a dot.
QStringList QtNameFilters(const QString& pipeFilter);

class TFileNameEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TFileNameEdit(QWidget* parent = nullptr);

  QString fileName() const;
  void setFileName(const QString& name);
  QLineEdit* lineEdit() const { return Edit_; }
  QToolButton* browseButton() const { return Browse_; }

  void setDialogTitle(const QString& title) { DialogTitle_ = title; }
  // The chooser's filters in the pipe form; the first one is selected.
  void setFilter(const QString& pipeFilter) { Filter_ = pipeFilter; }
  void setInitialDirectory(const QString& directory) { InitialDirectory_ = directory; }
  QString initialDirectory() const { return InitialDirectory_; }

  // The chooser as the browse button opens it, ready to run.
  QFileDialog* createChooser();

 private:
  void browse();

  QLineEdit* Edit_;
  QToolButton* Browse_;
  QString DialogTitle_;
  QString Filter_;
  QString InitialDirectory_;
};
