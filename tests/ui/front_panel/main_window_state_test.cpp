// The front panel's machine states: "Zustand speichern…" and "Zustand
// laden…" in the file menu, only while stopped; a state loaded back gives
// the machine it was saved from; a bad file is reported in German and a
// state whose disk has changed is loaded only when the user says so.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <fstream>
#include <memory>

#include "front_panel/main_window.h"
#include "machine/machine.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"

namespace {

class MainWindowStateTest : public ::testing::Test {
 protected:
  TScratchFolder Folder;
  std::unique_ptr<TSystemSettings> Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
  std::unique_ptr<TMainWindow> Window;
  QStringList Errors;
  QStringList Questions;
  QString Chosen;
  bool Answer = false;

  void SetUp() override {
    Window = std::make_unique<TMainWindow>(*Settings);
    Window->setErrorReporter([this](const QString& message) { Errors << message; });
    Window->setStateFileChooser([this](bool) { return Chosen; });
    Window->setStateImageQuestion([this](const QString& question) {
      Questions << question;
      return Answer;
    });
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    ASSERT_NE(Window->machine(), nullptr);
  }
  void TearDown() override {
    Window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QAction* Action(const char* name) const {
    auto* action = Window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  TMachine& Machine() const { return *Window->machine(); }
};

TEST_F(MainWindowStateTest, FileMenuHasBothCommandsEnabledOnlyWhileStopped) {
  QStringList captions;
  for (QMenu* menu : Window->menuBar()->findChildren<QMenu*>())
    if (menu->title() == "Datei")
      for (QAction* action : menu->actions()) captions << action->text();
  EXPECT_TRUE(captions.contains("Zustand speichern…")) << captions.join("|").toStdString();
  EXPECT_TRUE(captions.contains("Zustand laden…")) << captions.join("|").toStdString();
  EXPECT_TRUE(Action("actionSaveState")->isEnabled());
  Action("actionRun")->trigger();
  EXPECT_FALSE(Action("actionSaveState")->isEnabled());
  EXPECT_FALSE(Action("actionLoadState")->isEnabled());
  Action("actionStop")->trigger();
  EXPECT_TRUE(Action("actionLoadState")->isEnabled());
}

TEST_F(MainWindowStateTest, SavedStateLoadsBackAndChangedDiskIsAskedAbout) {
  const std::string image = Folder.Write("disk.img", std::string(737280, '\xE5'));
  ASSERT_EQ(Machine().Fdc().SetImageFile(0, image), TSystemFdc::TImageResult::Attached);
  Machine().Memory().WriteByte(0x1234, 0x5A);
  Machine().Cpu().Regs.PC = 0x4321;
  Machine().Terminal().Write("Hallo");
  Chosen = QString::fromStdString(Folder.File("saved.kzs"));
  Action("actionSaveState")->trigger();
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();

  Machine().Memory().WriteByte(0x1234, 0);
  Machine().Cpu().Regs.PC = 0;
  Machine().Terminal().ResetTerminal();
  Action("actionLoadState")->trigger();
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_EQ(Machine().Memory().ReadByte(0x1234), 0x5A);
  EXPECT_EQ(Machine().Cpu().Regs.PC, 0x4321);
  EXPECT_EQ(Machine().Terminal().RowText(1), "Hallo");
  EXPECT_TRUE(Questions.isEmpty());

  // The disk changed since: asked; "no" leaves the machine alone, "yes"
  // loads with the disk as it is now.
  std::fstream(image, std::ios::in | std::ios::out | std::ios::binary).put('X');
  Machine().Cpu().Regs.PC = 0;
  Action("actionLoadState")->trigger();
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions[0].contains(QString::fromStdString("„" + image + "“ in Disketten Laufwerk 0")))
      << Questions[0].toStdString();
  EXPECT_EQ(Machine().Cpu().Regs.PC, 0);
  Answer = true;
  Action("actionLoadState")->trigger();
  EXPECT_EQ(Machine().Cpu().Regs.PC, 0x4321);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();

  // Not a state at all: said in German, nothing changed.
  Chosen = QString::fromStdString(Folder.Write("other.kzs", "irgendwas"));
  Machine().Cpu().Regs.PC = 7;
  Action("actionLoadState")->trigger();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("kein gespeicherter Kestrel-Zustand")) << Errors[0].toStdString();
  EXPECT_EQ(Machine().Cpu().Regs.PC, 7);
}

}  // namespace
