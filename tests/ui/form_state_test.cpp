/*
 * Checks saveFormState and restoreFormState, which keep a window's bounds and show state in
 * TSystemSettings under its object name. A restored window returns to its saved frame, and
 * PositionOnly keeps the window's own size. A maximized window returns to its separate restored
 * bounds. A frame on no screen is moved to the primary screen's available top-left corner, and
 * that corrected place is what gets saved back.
 */
#include "dialogs/form_state.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include "scratch_folder.h"
#include "settings/system_settings.h"

namespace {

class FormStateTest : public ::testing::Test {
 protected:
  // Gives each test its own settings file, so nothing is stored at the start.
  TScratchFolder folder;
  TSystemSettings settings{folder.File("Kestrel.xml")};
};

}  // namespace

TEST_F(FormStateTest, WindowComesBackWhereItWasClosed) {
  QWidget window;
  window.setObjectName("SomeWindow");
  window.show();
  window.setGeometry(100, 50, 640, 480);
  saveFormState(settings, window);
  const TWindowState stored = settings.RestoreFormState("SomeWindow");
  // Left and top are compared with where the window actually is, since the window system may shift
  // it; the size must match exactly.
  EXPECT_EQ(stored.Bounds, (TWindowBounds{window.x(), window.y(), 640, 480}));
  EXPECT_EQ(stored.ShowState, TWindowShowState::Normal);

  // The frame goes back to where it was, with the client area inside it.
  QWidget again;
  again.setObjectName("SomeWindow");
  // Restoring comes before show(), so the window opens in its saved place.
  restoreFormState(settings, again, TFormRestore::Everything);
  again.show();
  EXPECT_EQ(again.pos(), window.pos());
  EXPECT_EQ(again.geometry(), window.geometry());
}

TEST_F(FormStateTest, PositionOnlyKeepsTheWindowsSize) {
  TWindowState state;
  // The large size is stored only to show that PositionOnly ignores it.
  state.Bounds = state.RestoredBounds = {30, 40, 999, 888};
  settings.SaveFormState("SomeWindow", state);
  QWidget window;
  window.setObjectName("SomeWindow");
  window.resize(200, 100);
  restoreFormState(settings, window, TFormRestore::PositionOnly);
  EXPECT_EQ(window.pos(), QPoint(30, 40));
  EXPECT_EQ(window.size(), QSize(200, 100));
}

TEST_F(FormStateTest, MaximizedWindowReturnsToItsRestoredBounds) {
  TWindowState state;
  // Bounds is the maximized frame; RestoredBounds is where showNormal() must put the window.
  state.Bounds = {0, 0, 1920, 1080};
  state.RestoredBounds = {120, 80, 500, 300};
  state.ShowState = TWindowShowState::Maximized;
  settings.SaveFormState("SomeWindow", state);
  QWidget window;
  window.setObjectName("SomeWindow");
  restoreFormState(settings, window, TFormRestore::Everything);
  window.show();
  EXPECT_TRUE(window.isMaximized());
  window.showNormal();
  EXPECT_EQ(window.pos(), QPoint(120, 80));
  EXPECT_EQ(window.size(), QSize(500, 300));
}

// A record far off every screen (a screen unplugged, a damaged file) would
// open the window where nobody sees it, and be saved back so.
TEST_F(FormStateTest, AFrameOnNoScreenComesToThePrimaryScreensCorner) {
  TWindowState state;
  state.Bounds = state.RestoredBounds = {0xF00000, 0xF00000, 300, 200};
  settings.SaveFormState("SomeWindow", state);
  // Both restore modes move the frame; the record is written back each round because the save
  // inside the loop replaces it.
  for (const TFormRestore what : {TFormRestore::Everything, TFormRestore::PositionOnly}) {
    QWidget window;
    window.setObjectName("SomeWindow");
    restoreFormState(settings, window, what);
    window.show();
    EXPECT_EQ(window.pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    saveFormState(settings, window);
    // Saving again stores the corrected position, not the far-off one.
    EXPECT_EQ(settings.RestoreFormState("SomeWindow").Bounds.Left, window.x());
    settings.SaveFormState("SomeWindow", state);
  }
}
