#pragma once
// A small machine with a configuration store for the inspection window
// tests, and helpers to own, show and read a window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <memory>

#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "test_support.h"

struct TWindowMachine : TTestMachine {
  TScratchFolder Folder;
  std::unique_ptr<TSystemSettings> Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
};

// Windows free themselves when closed; this frees one that was not.
template <class TWindow>
class TOwnedWindow {
 public:
  explicit TOwnedWindow(TWindow* window) : Window(window) {}
  ~TOwnedWindow() { delete Window.data(); }
  TOwnedWindow(const TOwnedWindow&) = delete;
  TOwnedWindow& operator=(const TOwnedWindow&) = delete;
  TWindow* operator->() const { return Window.data(); }
  TWindow& operator*() const { return *Window; }
  TWindow* get() const { return Window.data(); }

  // Shows the window and waits until it is on screen.
  void Show() {
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.data()));
  }
  // Closes it and lets the deferred deletion run.
  void Close() {
    Window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private:
  QPointer<TWindow> Window;
};

inline QString LabelText(const QWidget& window, const QString& name) {
  const auto* label = window.findChild<QLabel*>(name);
  return label ? label->text() : QString("<no label %1>").arg(name);
}
