/*
 * Checks that pipe-separated filter strings become Qt name filters, and that the file name field's
 * chooser opens existing files with the configured title, filter and folder.
 */
#include "dialogs/file_name_edit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <memory>

namespace {

TEST(QtNameFilters, PipeFiltersBecomeQtFilters) {
  // Each description|patterns pair gives one filter. The semicolon list replaces the bracket text
  // and *.* becomes *. A description without brackets gets the patterns appended in brackets, and
  // an empty string gives no filters.
  EXPECT_EQ(QtNameFilters("Binär Dateien (*.bin)|*.bin;*.BIN|Alle Dateien (*.*)|*.*"),
            QStringList({"Binär Dateien (*.bin *.BIN)", "Alle Dateien (*)"}));
  EXPECT_EQ(
      QtNameFilters("Disketten Image Dateien (*.fdd , *.img)|*.fdd;*.FDD;*.img;*.IMG|Alle Dateien (*.*)|*.*"),
      QStringList({"Disketten Image Dateien (*.fdd *.FDD *.img *.IMG)", "Alle Dateien (*)"}));
  EXPECT_EQ(QtNameFilters("Texte|*.txt"), QStringList({"Texte (*.txt)"}));
  EXPECT_EQ(QtNameFilters(""), QStringList());
}

TEST(FileNameEdit, ChooserOpensExistingFilesInTheInitialFolderInDetailView) {
  TFileNameEdit edit;
  edit.setDialogTitle("Lade Boot-ROM Image");
  edit.setFilter("Binär Dateien (*.bin)|*.bin;*.BIN|Alle Dateien (*.*)|*.*");
  edit.setInitialDirectory(QDir::tempPath());
  std::unique_ptr<QFileDialog> chooser(edit.createChooser());
  EXPECT_EQ(chooser->windowTitle(), "Lade Boot-ROM Image");
  EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(chooser->viewMode(), QFileDialog::Detail);
  EXPECT_TRUE(chooser->isSizeGripEnabled());
  EXPECT_EQ(chooser->selectedNameFilter(), "Binär Dateien (*.bin *.BIN)");
  // Compared as canonical paths, since the temp folder may be reached through a symbolic link.
  EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
}

}  // namespace
