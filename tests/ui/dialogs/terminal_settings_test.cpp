/*
 * Checks the terminal settings dialog, whose three checkboxes map to UseCRLF, LocalEcho and Loggin
 * in the "Terminal" section. A key is written only when its box differs at closing from its value
 * at opening. changedSettings() reports a mask of the options written, and it stays readable after
 * a modal exec() returns. The dialog's position is restored from and saved to the form state
 * stored under "TerminalSettings".
 */
#include "dialogs/terminal_settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTimer>

#include "dialog_test_support.h"

namespace {

class TerminalSettingsTest : public ::testing::Test, protected TDialogTest {
 protected:
  std::unique_ptr<TTerminalSettings> Make() {
    // The dialog reads and writes the shared Settings; it is shown before it is returned.
    auto dialog = std::make_unique<TTerminalSettings>(*Settings);
    Open(*dialog);
    return dialog;
  }
  // A missing box fails the test with its name in the message.
  static QCheckBox* Box(TTerminalSettings& dialog, const char* name) {
    auto* box = dialog.findChild<QCheckBox*>(name);
    EXPECT_NE(box, nullptr) << name;
    return box;
  }
};

TEST_F(TerminalSettingsTest, ComponentsCarryTheirNamesAndCaptions) {
  auto dialog = Make();
  EXPECT_EQ(dialog->objectName(), "TerminalSettings");
  EXPECT_EQ(dialog->windowTitle(), "System-Terminal Settings");
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(Box(*dialog, "checkboxEnableCrLf")->text(), "benutze 'CRLF' anstatt 'CR'");
  EXPECT_EQ(Box(*dialog, "checkboxEnableLocalEcho")->text(), "Lokales Terminal-Echo ein");
  EXPECT_EQ(Box(*dialog, "checkboxEnableLogging")->text(), "Terminal Ausgabe in Textdatei Schreiben");
  for (const char* group : {"groupboxCrLf", "groupboxLocalEcho", "groupboxLogging"})
    EXPECT_EQ(dialog->findChild<QWidget*>(group)->property("title").toString(), "") << group;
  Close(*dialog);
}

TEST_F(TerminalSettingsTest, WithoutStoredKeysAllUntickedAndClosingUnchangedWritesNothing) {
  {
    auto dialog = Make();
    for (const char* name : {"checkboxEnableCrLf", "checkboxEnableLocalEcho", "checkboxEnableLogging"})
      EXPECT_FALSE(Box(*dialog, name)->isChecked()) << name;
    // Ticked and unticked again is no change.
    Box(*dialog, "checkboxEnableCrLf")->click();
    // The second click restores the opening value, so this pair counts as no change.
    Box(*dialog, "checkboxEnableCrLf")->click();
    Close(*dialog);
    EXPECT_EQ(dialog->changedSettings(), 0);
  }
  for (const char* key : {"UseCRLF", "LocalEcho", "Loggin"})
    EXPECT_EQ(Stored("Terminal", key), "<none>") << key;

  ASSERT_TRUE(Settings->Save());
  auto again = Make();
  Close(*again);
  // A second opening writes nothing, not even its saved position, once the file has been saved.
  EXPECT_EQ(again->changedSettings(), 0);
  EXPECT_FALSE(Settings->Changed());
}

TEST_F(TerminalSettingsTest, MaskNamesExactlyTheOptionsWritten) {
  // Stored as False, so the click below ticks it and a write of True follows.
  Store("Terminal", "Loggin", "False");
  Store("Terminal", "LocalEcho", "True");
  auto dialog = Make();
  EXPECT_TRUE(Box(*dialog, "checkboxEnableLocalEcho")->isChecked());
  Box(*dialog, "checkboxEnableLogging")->click();
  Box(*dialog, "checkboxEnableLocalEcho")->click();
  Close(*dialog);
  // The mask covers exactly the two keys written below, while UseCRLF, never touched, stays
  // unwritten.
  EXPECT_EQ(dialog->changedSettings(), 6);
  EXPECT_EQ(Stored("Terminal", "Loggin"), "True");
  EXPECT_EQ(Stored("Terminal", "LocalEcho"), "False");
  EXPECT_EQ(Stored("Terminal", "UseCRLF"), "<none>");
}

TEST_F(TerminalSettingsTest, MaskIsReadableAfterTheModalRun) {
  TTerminalSettings dialog(*Settings);
  // A zero-delay timer fires only once exec() runs its event loop; it ticks a box and closes the
  // dialog so exec() returns.
  QTimer::singleShot(0, &dialog, [&] {
    Box(dialog, "checkboxEnableCrLf")->click();
    dialog.close();
  });
  dialog.exec();
  // The mask is still available after exec() returns.
  EXPECT_EQ(dialog.changedSettings(), TTerminalSettings::ChangedUseCRLF);
  EXPECT_EQ(Stored("Terminal", "UseCRLF"), "True");
}

TEST_F(TerminalSettingsTest, PositionIsRestoredAtOpeningAndSavedAtClosing) {
  TWindowState stored;
  // Only left and top matter here; the saved bounds below take the dialog's own size.
  stored.Bounds = {100, 50, 1, 1};
  Settings->SaveFormState("TerminalSettings", stored);
  auto dialog = Make();
  EXPECT_EQ(dialog->pos(), QPoint(100, 50));
  dialog->move(120, 70);
  Close(*dialog);
  const TWindowState saved = Settings->RestoreFormState("TerminalSettings");
  // The saved size is the dialog's real width and height, not the stored 1 by 1.
  EXPECT_EQ(saved.Bounds, (TWindowBounds{120, 70, dialog->width(), dialog->height()}));
  EXPECT_EQ(saved.ShowState, TWindowShowState::Normal);
}

}  // namespace
