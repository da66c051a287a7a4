// A window's position and state through the configuration store.
#include "dialogs/form_state.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "scratch_folder.h"
#include "settings/system_settings.h"

namespace {

// Saves a shown 640 x 480 window at 100,50 under its object name, then restores that record into a
// new widget with the same name.
TEST(FormState, SavedUnderTheObjectNameAndRestored) {
  TScratchFolder folder;
  TSystemSettings settings(folder.File("Kestrel.xml"));
  {
    QWidget window;
    window.setObjectName("CpuRegister");
    window.move(100, 50);
    window.resize(640, 480);
    window.show();
    // Waits until the window is on screen, so that the saved geometry is the one actually applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    saveFormState(settings, window);
  }
  const TWindowState stored = settings.RestoreFormState("CpuRegister");
  EXPECT_EQ(stored.Bounds, (TWindowBounds{100, 50, 640, 480}));
  EXPECT_EQ(stored.ShowState, TWindowShowState::Normal);
  // The formatted state starts with the four bounds as six hex digits each, e.g. 100 is 000064 and
  // 640 is 000280, so 24 characters cover them.
  EXPECT_EQ(FormatWindowState(stored).substr(0, 24),
            "000064000032000280"
            "0001E0");

  QWidget again;
  again.setObjectName("CpuRegister");
  again.resize(50, 60);
  // PositionOnly moves the window but keeps its own size; the full restore below also applies the
  // stored size.
  restoreFormState(settings, again, TFormRestore::PositionOnly);
  EXPECT_EQ(again.pos(), QPoint(100, 50));
  EXPECT_EQ(again.size(), QSize(50, 60));  // a window that sizes itself keeps its size
  restoreFormState(settings, again);
  EXPECT_EQ(again.size(), QSize(640, 480));
}

// With no record under MemoryEditor, restoring moves the window to 0,0 and leaves its size alone.
TEST(FormState, NoRecordMeansTheTopLeftCornerAndNoSize) {
  TScratchFolder folder;
  TSystemSettings settings(folder.File("Kestrel.xml"));
  QWidget window;
  window.setObjectName("MemoryEditor");
  window.move(30, 40);
  window.resize(200, 100);
  restoreFormState(settings, window);
  EXPECT_EQ(window.pos(), QPoint(0, 0));
  EXPECT_EQ(window.size(), QSize(200, 100));
  EXPECT_FALSE(settings.Changed());  // reading creates nothing
}

}  // namespace
