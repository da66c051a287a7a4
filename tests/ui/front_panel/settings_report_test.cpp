// What the user is told about the settings file: at start when it could not
// be used, at exit when it cannot be written, and the choice given then.

#include "front_panel/settings_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "scratch_folder.h"
#include "settings/system_settings.h"

namespace {

namespace fs = std::filesystem;

class SettingsReportTest : public ::testing::Test {
 protected:
  std::unique_ptr<TSystemSettings> Open() { return std::make_unique<TSystemSettings>(File()); }
  std::string File() const { return Folder.File("Kestrel.xml"); }
  QString Q(const std::string& text) const { return QString::fromStdString(text); }
  TScratchFolder Folder;
};

TEST_F(SettingsReportTest, StartUpMessageSaysWhatWasWrongAndWhereTheBackupGoes) {
  {
    auto settings = Open();
    EXPECT_EQ(settingsLoadProblemText(*settings), "") << "no file yet is the normal first start";
  }
  Folder.Write("Kestrel.xml.bak", "an older backup");
  const struct {
    const char* Name;
    std::function<void()> Make;
    QString Says;
    bool KeptAside;
  } cases[] = {
      {"not XML", [&] { Folder.Write("Kestrel.xml", "<CONFIG><Memory>"); }, "kein gültiges XML", true},
      {"too large",
       [&] {
         Folder.Write("Kestrel.xml", "<CONFIG/>");
         ASSERT_EQ(::truncate(File().c_str(), off_t(TXmlStore::MaxFileSize + 1)), 0);
       },
       "größer als 16 MB", true},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0); }, "ist eine FIFO", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(File());
    c.Make();
    auto settings = Open();
    const QString text = settingsLoadProblemText(*settings);
    EXPECT_TRUE(text.contains("„" + Q(File()) + "“")) << text.toStdString();
    EXPECT_TRUE(text.contains(c.Says)) << text.toStdString();
    EXPECT_TRUE(text.contains("Standardeinstellungen")) << text.toStdString();
    // The free backup name, never the one that is taken.
    EXPECT_EQ(text.contains("„" + Q(File()) + ".bak.1“"), c.KeptAside) << text.toStdString();
    EXPECT_EQ(text.contains("nicht verändert"), !c.KeptAside) << text.toStdString();
  }
}

TEST_F(SettingsReportTest, FailedSaveAsksUntilItWorksOrTheUserGivesUp) {
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  auto settings = Open();
  settings->WriteString("Memory", "RomSize", "16KB");
  QStringList asked;
  // Retry once in vain, then again after the FIFO has gone: saved.
  const bool saved = saveSettingsAtExit(*settings, [&](const QString& text) {
    asked << text;
    if (asked.size() == 2) fs::remove(File());
    return TSaveChoice::Retry;
  });
  EXPECT_TRUE(saved);
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[0].contains("„" + Q(File()) + "“ ist eine FIFO")) << asked[0].toStdString();
  EXPECT_TRUE(asked[0].contains("ohne Speichern beenden")) << asked[0].toStdString();
  EXPECT_NE(Folder.Read("Kestrel.xml").find("16KB"), std::string::npos);

  // Giving up leaves the file as it was, also when the store goes later.
  settings->WriteString("Memory", "RomSize", "32KB");
  const std::string away = Folder.Path().string() + ".away";
  fs::rename(Folder.Path(), away);
  int questions = 0;
  EXPECT_FALSE(saveSettingsAtExit(*settings, [&](const QString& text) {
    ++questions;
    // The system's reason, with the path that failed.
    EXPECT_TRUE(text.contains("temporäre Datei")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << text.toStdString();
    return TSaveChoice::QuitWithoutSaving;
  }));
  EXPECT_EQ(questions, 1);
  fs::rename(away, Folder.Path());
  settings.reset();
  EXPECT_NE(Folder.Read("Kestrel.xml").find("16KB"), std::string::npos);
}

}  // namespace
