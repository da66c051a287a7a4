/*
 * Provides a file name field made of a line edit and a browse button, and the conversion of
 * pipe-form filters into Qt name filters. The button runs the QFileDialog from createChooser
 * modally and, on acceptance, puts the first chosen path into the edit; fileName and setFileName
 * work on that edit directly. Title, filter and initial directory are only stored by their setters
 * and read when the chooser is built, so a change takes effect at the next browse.
 */
#include "dialogs/file_name_edit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <memory>

QStringList QtNameFilters(const QString& pipeFilter) {
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  QStringList result;
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  // Walks the parts two at a time; an unpaired last part is dropped, e.g. "A|*.x|B" gives only "A
  // (*.x)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(trailingPatterns);
    QStringList patterns;
    for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
      // Empty patterns and repeats are skipped, so "*.a; *.a" yields "*.a" once.
      if (!pattern.isEmpty() && !patterns.contains(pattern)) patterns << pattern;
    }
    result << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.join(QLatin1Char(' ')));
  }
  return result;
}

TFileNameEdit::TFileNameEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  Edit_ = new QLineEdit(this);
  Browse_ = new QToolButton(this);
  Browse_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  Browse_->setToolTip(QStringLiteral("Datei auswählen"));
  layout->addWidget(Edit_, 1);
  layout->addWidget(Browse_);
  setFocusProxy(Edit_);
  connect(Browse_, &QToolButton::clicked, this, &TFileNameEdit::browse);
}

QString TFileNameEdit::fileName() const { return Edit_->text(); }

void TFileNameEdit::setFileName(const QString& name) { Edit_->setText(name); }

QFileDialog* TFileNameEdit::createChooser() {
  // Parented to this widget, so it opens over it; browse deletes it afterwards.
  auto* chooser = new QFileDialog(this, DialogTitle_, InitialDirectory_);
  chooser->setAcceptMode(QFileDialog::AcceptOpen);
  chooser->setFileMode(QFileDialog::ExistingFile);
  chooser->setViewMode(QFileDialog::Detail);
  chooser->setSizeGripEnabled(true);
  const QStringList filters = QtNameFilters(Filter_);
  chooser->setNameFilters(filters);
  if (!filters.isEmpty()) chooser->selectNameFilter(filters.first());
  return chooser;
}

void TFileNameEdit::browse() {
  // The chooser is deleted when browse returns, whatever exec returned.
  std::unique_ptr<QFileDialog> chooser(createChooser());
  if (chooser->exec() == QDialog::Accepted && !chooser->selectedFiles().isEmpty())
    Edit_->setText(chooser->selectedFiles().first());
}
