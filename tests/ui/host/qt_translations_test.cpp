#include "host/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

// Qt's own dialogs speak German once its translations are installed.
TEST(QtGermanTexts, FileDialogAndButtonsSpeakGerman) {
  ASSERT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
  QTranslator* translator = installQtGermanTexts(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr) << "Qt's German translations (qt6-translations-l10n) are missing";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Suchen in:");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
  delete translator;  // the other tests see Qt's own texts
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}
