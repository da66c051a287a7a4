// Windows under a real window manager: closed and reopened, each comes back
// with its frame exactly where it was, and a stored position on no screen
// brings it home. Run by window_manager.sh on a private X server with
// openbox; skipped anywhere else.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <memory>

#include "dialogs/about_window.h"
#include "dialogs/terminal_settings.h"
#include "front_panel/main_window.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "windows/cpu_register.h"
#include "windows/memory_editor.h"

namespace {

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || !std::getenv("KESTREL_WINDOW_MANAGER"))
      GTEST_SKIP() << "needs an X server with a window manager (window_manager.sh)";
  }

  // Shows the window and waits until the window manager has framed it.
  static QRect ShowFramed(QWidget& window) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 5000))
        << "no frame from the window manager";
    // Let a late move by the window manager arrive too.
    QTest::qWait(200);
    return window.frameGeometry();
  }

  void Store(const char* form, int left, int top) {
    TWindowState state;
    state.Bounds = state.RestoredBounds = {left, top, 0, 0};
    Settings->SaveFormState(form, state);
  }

  TScratchFolder Folder;
  std::unique_ptr<TSystemSettings> Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
};

struct TWindowKind {
  const char* Form;
  // Makes the window; the main window is given to those that need a machine.
  std::function<std::unique_ptr<QWidget>(TSystemSettings&, TMainWindow&)> Make;
};

const TWindowKind WindowKinds[] = {
    {"TerminalSettings",
     [](TSystemSettings& s, TMainWindow&) { return std::make_unique<TTerminalSettings>(s); }},
    {"AboutWindow", [](TSystemSettings& s, TMainWindow&) { return std::make_unique<TAboutWindow>(s); }},
    {"CpuRegister",
     [](TSystemSettings& s, TMainWindow& main) {
       auto window = std::make_unique<TCpuRegister>(main.machine()->Cpu(), s);
       window->setAttribute(Qt::WA_DeleteOnClose, false);  // the test owns it
       return window;
     }},
    {"MemoryEditor",
     [](TSystemSettings& s, TMainWindow& main) {
       auto window = std::make_unique<TMemoryEditor>(main.machine()->Cpu(), main.machine()->Memory(), s);
       window->setAttribute(Qt::WA_DeleteOnClose, false);
       return window;
     }},
};

TEST_F(WindowManagerTest, WindowsComeBackExactlyWhereTheyWereClosed) {
  Store("MainWindow", 299, 170);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TMainWindow main(*Settings);
    EXPECT_EQ(ShowFramed(main).topLeft(), QPoint(299, 170));
    int left = 650;
    for (const TWindowKind& kind : WindowKinds) {
      SCOPED_TRACE(kind.Form);
      if (round == 0) Store(kind.Form, left, 333);
      auto window = kind.Make(*Settings, main);
      EXPECT_EQ(ShowFramed(*window).topLeft(), QPoint(left, 333));
      window->close();
      EXPECT_EQ(Settings->RestoreFormState(kind.Form).Bounds.Left, left);
      EXPECT_EQ(Settings->RestoreFormState(kind.Form).Bounds.Top, 333);
      left += 20;
    }
    main.close();
    const TWindowState saved = Settings->RestoreFormState("MainWindow");
    EXPECT_EQ(QPoint(saved.Bounds.Left, saved.Bounds.Top), QPoint(299, 170));
  }
}

TEST_F(WindowManagerTest, AWindowStoredOnNoScreenComesHome) {
  Store("MainWindow", 0xF00000, 0xF00000);
  TMainWindow main(*Settings);
  const QRect frame = ShowFramed(main);
  EXPECT_EQ(frame.topLeft(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
  main.close();
  const TWindowState saved = Settings->RestoreFormState("MainWindow");
  EXPECT_EQ(QPoint(saved.Bounds.Left, saved.Bounds.Top), frame.topLeft());
}

// The speed menu, opened by the Slow Run button's arrow or as its context
// menu, takes the pointer; moved elsewhere and the menu closed, the button is
// drawn at rest again, not raised as under the pointer.
TEST_F(WindowManagerTest, SlowRunButtonAtRestAfterItsMenuClosed) {
  TMainWindow window(*Settings);
  ShowFramed(window);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QToolButton* button = window.slowRunButton();
  QMenu* menu = button->menu();
  ASSERT_NE(menu, nullptr);
  QWidget* away = window.centralWidget();
  const QPoint awayPoint = away->mapToGlobal(away->rect().center());
  const QPoint buttonPoint = button->mapToGlobal(button->rect().center());
  // The real pointer, so that the X server sends its crossings as for a user.
  QCursor::setPos(awayPoint);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !button->underMouse(); }));
  const QImage rest = button->grab().toImage();
  for (const bool contextMenu : {false, true}) {
    SCOPED_TRACE(contextMenu ? "context menu" : "arrow");
    QCursor::setPos(buttonPoint);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }));
    auto leaveAndClose = [&] {
      QCursor::setPos(awayPoint);
      QTest::qWait(100);
      QTest::keyClick(menu, Qt::Key_Escape);
    };
    if (contextMenu) {
      QContextMenuEvent event(QContextMenuEvent::Mouse, button->rect().center(), buttonPoint);
      QApplication::sendEvent(button, &event);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
      leaveAndClose();
    } else {
      // The arrow's menu runs its own event loop until it closes.
      QTimer::singleShot(200, leaveAndClose);
      button->showMenu();
    }
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->underMouse(); }, 1000));
    EXPECT_EQ(button->grab().toImage(), rest);
  }
}

}  // namespace
