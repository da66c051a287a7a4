/*
 * Shows the main window and checks that its title is Kestrel.
 */
#include <gtest/gtest.h>

#include "front_panel/main_window.h"

TEST(MainWindow, OpensWithItsCaption) {
  TMainWindow window;
  window.show();
  EXPECT_EQ(window.windowTitle(), "Kestrel");
}
