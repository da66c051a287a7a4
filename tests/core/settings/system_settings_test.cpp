/*
 * Drives TSystemSettings against a real Kestrel.xml in a fresh scratch folder. The tests cover
 * first start, the exact layout written, round trips of values, change tracking, save failures,
 * backups of unusable files, permissions, symbolic links and key validation. A settings object is
 * often scoped in braces so that its destructor, and any write the destructor does, runs before
 * the file is checked. Comparing inode numbers shows whether the file was replaced or left as it
 * was.
 */
#include "settings/system_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* FileName = "Kestrel.xml";

class SystemSettingsTest : public ::testing::Test {
 protected:
  // Each call builds a new object that loads the file afresh, as a restart of the program would.
  std::unique_ptr<TSystemSettings> Open() { return std::make_unique<TSystemSettings>(Folder.File(FileName)); }
  std::string FileText() const { return Folder.Read(FileName); }
  // A changed inode shows the file was replaced rather than kept. A failing stat is reported, and
  // the zero-initialised info then yields 0.
  ino_t Inode(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(::stat(Folder.File(name).c_str(), &info), 0);
    return info.st_ino;
  }

  TScratchFolder Folder;
};

TEST_F(SystemSettingsTest, FirstStartReadsDefaultsAndWritesNothing) {
  {
    auto settings = Open();
    EXPECT_EQ(settings->LoadProblem(), "");
    EXPECT_EQ(settings->ReadString("Memory", "RomSize", "8KB"), "8KB");
    EXPECT_EQ(settings->ReadString("Memory", "RamSize", "64KB"), "64KB");
    EXPECT_FALSE(settings->ReadBoolean("Memory", "ReloadOnEnable", false));
    EXPECT_TRUE(settings->ReadBoolean("Memory", "FullAdressDecode", true));
    EXPECT_EQ(settings->ReadString("Memory", "RomImageFile", ""), "");
    EXPECT_EQ(settings->ReadInteger("Fdd1", "SectorBytes", 512), 512);
    EXPECT_EQ(settings->ReadString("Fdd1", "Tracks", "80"), "80");
    EXPECT_EQ(settings->ReadInteger("Emulation", "SlowRunSpeed", 2), 2);
    // A form that was never saved restores as the default, all-zero state.
    EXPECT_EQ(settings->RestoreFormState("MainWindow"), TWindowState{});
    // Reading creates nothing.
    EXPECT_FALSE(settings->Changed());
    // With no changes, Save succeeds without creating the file.
    EXPECT_TRUE(settings->Save());
  }
  EXPECT_FALSE(Folder.Exists(FileName));
}

TEST_F(SystemSettingsTest, WritesTheDocumentLayout) {
  {
    auto settings = Open();
    settings->WriteString("Memory", "RomSize", "16KB");
    settings->WriteBoolean("Memory", "FullAdressDecode", false);
    settings->WriteInteger("Emulation", "SlowRunSpeed", 3);
    settings->WriteString("Memory", "RomImageFile", "");
    settings->SaveFormState("MainWindow", {{100, 50, 640, 480}, {0, 0, 0, 0}, TWindowShowState::Normal});
    settings->SaveFormState("AboutWindow", {{-20, 5, 300, 200}, {1, 2, 3, 4}, TWindowShowState::Maximized});
    settings->WriteBoolean("Terminal", "Loggin", true);
  }
  // Sections and keys appear in first-write order under CONFIG, each key an empty element with a
  // Value attribute, indented by two spaces per level. Forms go under Forms with a State attribute
  // holding the 54-digit record; the left of -20 in AboutWindow clamps to 000000.
  EXPECT_EQ(FileText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<CONFIG>\n"
            "  <Memory>\n"
            "    <RomSize Value=\"16KB\" />\n"
            "    <FullAdressDecode Value=\"False\" />\n"
            "    <RomImageFile Value=\"\" />\n"
            "  </Memory>\n"
            "  <Emulation>\n"
            "    <SlowRunSpeed Value=\"3\" />\n"
            "  </Emulation>\n"
            "  <Forms>\n"
            "    <MainWindow State=\"0000640000320002800001E0000000000000000000000000000000\" />\n"
            "    <AboutWindow State=\"00000000000500012C0000C8000001000002000003000004000002\" />\n"
            "  </Forms>\n"
            "  <Terminal>\n"
            "    <Loggin Value=\"True\" />\n"
            "  </Terminal>\n"
            "</CONFIG>\n");
  // The destructor's write leaves no temporary file beside the target.
  EXPECT_FALSE(Folder.Exists(std::string(FileName) + ".tmp"));
}

TEST_F(SystemSettingsTest, ValuesSurviveARestartAsText) {
  // The value mixes a non-ASCII letter, XML's special characters, both quote marks, CR LF and a
  // tab, all of which must come back byte for byte.
  const std::string awkward = "/home/jörg/Disk \"1\" <a&b> 'c'\r\n\tend";
  // A control character XML 1.0 cannot carry comes back as U+FFFD.
  const std::string withControl = awkward + "\x01";
  const TWindowState maximized{{0, 0, 1920, 1080}, {100, 50, 640, 480}, TWindowShowState::Maximized};
  {
    auto settings = Open();
    settings->WriteString("Fdd0", "ImageFile", withControl);
    settings->WriteString("Fdd0", "Tracks", "80");  // the drive dialog writes text
    settings->WriteInteger("Fdd0", "Sides", 1);
    settings->WriteInteger("Emulation", "SlowRunSpeed", -7);
    settings->WriteBoolean("Terminal", "UseCRLF", true);
    settings->WriteBoolean("Terminal", "LocalEcho", false);
    settings->WriteString("Memory", "RomImageFile", "");
    settings->SaveFormState("CpuRegister", maximized);
    ASSERT_TRUE(settings->Save());
    EXPECT_EQ(settings->LastError(), "");
  }
  auto settings = Open();
  EXPECT_EQ(settings->LoadProblem(), "");
  EXPECT_EQ(settings->ReadString("Fdd0", "ImageFile", "x"), awkward + "\xEF\xBF\xBD");
  // Values are stored as text whichever Write was used, so the text "80" reads back as an integer
  // and the integer 1 reads back as the string "1".
  EXPECT_EQ(settings->ReadInteger("Fdd0", "Tracks", 40), 80);
  EXPECT_EQ(settings->ReadString("Fdd0", "Sides", "2"), "1");
  EXPECT_EQ(settings->ReadInteger("Emulation", "SlowRunSpeed", 2), -7);
  EXPECT_TRUE(settings->ReadBoolean("Terminal", "UseCRLF", false));
  EXPECT_FALSE(settings->ReadBoolean("Terminal", "LocalEcho", true));
  // An empty value is stored, not missing.
  EXPECT_EQ(settings->ReadString("Memory", "RomImageFile", "default"), "");
  EXPECT_EQ(settings->RestoreFormState("CpuRegister"), maximized);
  EXPECT_FALSE(settings->Changed());
}

TEST_F(SystemSettingsTest, UnusableStoredTextsReadAsTheDefault) {
  Folder.Write(FileName,
               "<?xml version=\"1.0\"?>\n"
               "<CONFIG><Emulation><SlowRunSpeed Value=\"abc\"/><Other Value=\"7\"/></Emulation>"
               "<Terminal><UseCRLF Value=\"TRUE\"/><LocalEcho Value=\"true\"/><Loggin Value=\"yes\"/>"
               "<NoValue value=\"true\"/></Terminal>"
               "<Forms><MainWindow State=\"00006400003200028\"/><CpuRegister Value=\"" +
                   std::string(54, '1') + "\"/><MemoryEditor State=\"" + std::string(54, 'Z') +
                   "\"/></Forms></CONFIG>");
  auto settings = Open();
  EXPECT_EQ(settings->ReadInteger("Emulation", "SlowRunSpeed", 2), 2);
  EXPECT_EQ(settings->ReadInteger("Emulation", "Other", 2), 7);
  EXPECT_TRUE(settings->ReadBoolean("Terminal", "UseCRLF", false));
  EXPECT_TRUE(settings->ReadBoolean("Terminal", "LocalEcho", false));
  // A stored text that does not parse yields whichever default is passed: "yes" reads as true with
  // a true default and as false with a false one.
  EXPECT_TRUE(settings->ReadBoolean("Terminal", "Loggin", true));
  EXPECT_FALSE(settings->ReadBoolean("Terminal", "Loggin", false));
  EXPECT_FALSE(settings->ReadBoolean("Terminal", "NoValue", false)) << "attribute names are case-sensitive";
  EXPECT_EQ(settings->RestoreFormState("MainWindow"), TWindowState{}) << "short record";
  EXPECT_EQ(settings->RestoreFormState("CpuRegister"), TWindowState{}) << "Value is not State";
  EXPECT_EQ(settings->RestoreFormState("MemoryEditor"), TWindowState{}) << "not hexadecimal";
  // Refusing stored texts does not mark the settings as changed, so nothing is rewritten.
  EXPECT_FALSE(settings->Changed());
}

TEST_F(SystemSettingsTest, UnchangedValuesLeaveTheFileAlone) {
  // Hand-written layout: any rewrite would reformat it.
  const std::string original =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<CONFIG><Memory><RomSize Value=\"32KB\"/><ReloadOnEnable Value=\"True\"/></Memory>"
      "<Fdd0><Sectors Value=\"18\"/></Fdd0></CONFIG>";
  Folder.Write(FileName, original);
  const ino_t before = Inode(FileName);
  {
    auto settings = Open();
    // Writing a value equal to the stored text, including the integer 18 against "18", counts as
    // no change, so the file keeps its hand-written layout and its inode.
    settings->WriteString("Memory", "RomSize", "32KB");
    settings->WriteBoolean("Memory", "ReloadOnEnable", true);
    settings->WriteInteger("Fdd0", "Sectors", 18);
    settings->WriteString("Fdd0", "Sectors", "18");
    EXPECT_FALSE(settings->Changed());
  }
  EXPECT_EQ(FileText(), original);
  EXPECT_EQ(Inode(FileName), before);

  {
    auto settings = Open();
    settings->WriteString("Memory", "RomSize", "4KB");
    settings->WriteString("Memory", "RomSize", "32KB");
    // Change tracking records that some write differed, not whether the final values differ from
    // the file.
    EXPECT_TRUE(settings->Changed()) << "a change undone is still written";
  }
  EXPECT_NE(Inode(FileName), before);
}

TEST_F(SystemSettingsTest, ExplicitSaveWritesOnceAndLaterChangesAgain) {
  auto settings = Open();
  settings->WriteInteger("Fdd1", "Sides", 1);
  ASSERT_TRUE(settings->Save());
  EXPECT_FALSE(settings->Changed());
  const ino_t first = Inode(FileName);
  ASSERT_TRUE(settings->Save());
  // A Save with nothing changed since the last one does not rewrite the file.
  EXPECT_EQ(Inode(FileName), first) << "nothing changed since";
  settings->WriteInteger("Fdd1", "Sides", 2);
  ASSERT_TRUE(settings->Save());
  EXPECT_NE(FileText().find("<Sides Value=\"2\" />"), std::string::npos);
}

// The destructor writes only for an owner that never saves; one that calls
// Save has the last word, so "leave without saving" after a failure holds
// even when the obstacle is gone by then.
TEST_F(SystemSettingsTest, DestructorWritesOnlyForOwnersThatNeverSave) {
  {
    auto settings = Open();
    settings->WriteInteger("Fdd0", "Tracks", 40);
  }
  EXPECT_NE(FileText().find("40"), std::string::npos) << "an owner that never saves";
  const std::string written = FileText();
  {
    auto settings = Open();
    settings->WriteInteger("Fdd0", "Tracks", 80);
    const std::string away = Folder.Path().string() + ".away";
    // Moving the folder away makes the save fail. After the folder is put back, the destructor
    // must not write the 80, so the file still holds the 40 written before.
    fs::rename(Folder.Path(), away);
    EXPECT_FALSE(settings->Save());
    fs::rename(away, Folder.Path());
  }
  EXPECT_EQ(FileText(), written);
}

TEST_F(SystemSettingsTest, UnusableFilesAreKeptAsideBeforeTheFirstWrite) {
  // Each broken content must be detected at load: a parse error, a truncated file, an empty file,
  // a wrong root, two roots, or bytes that are not UTF-8.
  const std::string cases[] = {
      "<CONFIG><Memory><RomSize Value=\"8KB\"></Memory>",  // not well-formed
      "<CONFIG><Memory><RomSize Value=\"8KB\"",            // truncated
      "",                                                  // empty
      "<SETTINGS><Memory/></SETTINGS>",                    // another root
      "<CONFIG/><CONFIG/>",                                // two roots
      "\xff\xfe\x00garbage",
  };
  for (const std::string& broken : cases) {
    SCOPED_TRACE(broken);
    // The .bak left by the previous case is removed so each case starts without one.
    fs::remove(Folder.File(std::string(FileName) + ".bak"));
    Folder.Write(FileName, broken);
    {
      // Unchanged: the broken file stays where it is.
      auto settings = Open();
      EXPECT_NE(settings->LoadProblem(), "");
      // The backup name is known right after a failed load, before anything is moved.
      EXPECT_EQ(settings->BackupFileName(), Folder.File(std::string(FileName) + ".bak"));
      EXPECT_EQ(settings->ReadString("Memory", "RomSize", "dflt"), "dflt");
    }
    EXPECT_EQ(FileText(), broken);
    EXPECT_FALSE(Folder.Exists(std::string(FileName) + ".bak"));
    {
      auto settings = Open();
      settings->WriteString("Memory", "RamSize", "128KB");
      ASSERT_TRUE(settings->Save()) << settings->LastError();
      // The first save after a failed load moves the unusable file to .bak before the new file is
      // written.
      EXPECT_EQ(Folder.Read(std::string(FileName) + ".bak"), broken);
      // The next write replaces the new file and keeps the .bak as it is.
      settings->WriteString("Memory", "RamSize", "256KB");
      ASSERT_TRUE(settings->Save());
    }
    EXPECT_EQ(Folder.Read(std::string(FileName) + ".bak"), broken);
    auto settings = Open();
    EXPECT_EQ(settings->LoadProblem(), "");
    EXPECT_EQ(settings->ReadString("Memory", "RamSize", ""), "256KB");
  }
}

TEST_F(SystemSettingsTest, FailedWriteKeepsTheOldFileAndTheChanges) {
  Folder.Write(FileName, "<CONFIG><Memory><RomSize Value=\"4KB\"/></Memory></CONFIG>");
  const std::string original = FileText();
  {
    auto settings = Open();
    settings->WriteString("Memory", "RomSize", "32KB");
    // No temporary file can be created while the folder is away.
    const std::string away = Folder.Path().string() + ".away";
    // With the folder renamed away, creating the temporary file fails with ENOENT. LastError names
    // the folder's path, and SaveFailure records the kind, the step and the errno.
    fs::rename(Folder.Path(), away);
    EXPECT_FALSE(settings->Save());
    fs::rename(away, Folder.Path());
    EXPECT_NE(settings->LastError().find(Folder.Path().string()), std::string::npos) << settings->LastError();
    EXPECT_EQ(settings->SaveFailure().Kind, TXmlFileProblem::TKind::SystemError);
    EXPECT_EQ(settings->SaveFailure().Step, TXmlFileProblem::TStep::CreateTemporary);
    EXPECT_EQ(settings->SaveFailure().Error, ENOENT);
    EXPECT_TRUE(settings->Changed());
    EXPECT_EQ(FileText(), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";
    // The failed save keeps the change in memory, so the later Save writes it once the folder is
    // back.
    EXPECT_EQ(settings->ReadString("Memory", "RomSize", ""), "32KB");

    EXPECT_TRUE(settings->Save()) << settings->LastError();
    EXPECT_EQ(settings->LastError(), "");
  }
  EXPECT_NE(FileText().find("32KB"), std::string::npos);
}

TEST_F(SystemSettingsTest, TargetThatIsAFolderFailsWithoutHarm) {
  // Kestrel.xml is a directory with a file inside. Loading reports a problem and saving fails, and
  // the directory and its content are neither moved, backed up nor replaced.
  fs::create_directory(Folder.File(FileName));
  Folder.Write(std::string(FileName) + "/inside", "keep me");
  {
    auto settings = Open();
    EXPECT_NE(settings->LoadProblem(), "");
    settings->WriteInteger("Fdd0", "Tracks", 40);
    EXPECT_FALSE(settings->Save());
    EXPECT_NE(settings->LastError().find(Folder.File(FileName)), std::string::npos) << settings->LastError();
  }
  EXPECT_TRUE(fs::is_directory(Folder.File(FileName)));
  EXPECT_EQ(Folder.Read(std::string(FileName) + "/inside"), "keep me");
  EXPECT_FALSE(Folder.Exists(std::string(FileName) + ".bak"));
  EXPECT_FALSE(Folder.Exists(std::string(FileName) + ".tmp"));
}

// A read-only folder is no obstacle for root, so the folder is made unusable
// by what stands in its place: a plain file, or a file on the way to it.
TEST_F(SystemSettingsTest, FolderGoneAtExitLosesNothingElse) {
  // Each pass builds home/sub and saves once successfully. It then replaces the folder holding the
  // file by a plain file of the same name, so the second Save fails.
  for (const bool underAFile : {false, true}) {
    SCOPED_TRACE(underAFile ? "path under a file" : "folder replaced by a file");
    const fs::path home = Folder.Path() / "home";
    fs::create_directories(home / "sub");
    const fs::path folder = underAFile ? home / "sub" : home;
    const std::string file = (folder / FileName).string();
    {
      TSystemSettings settings(file);
      settings.WriteInteger("Fdd0", "Tracks", 40);
      ASSERT_TRUE(settings.Save()) << settings.LastError();
      settings.WriteInteger("Fdd0", "Tracks", 80);
      fs::remove_all(underAFile ? home / "sub" : home);
      Folder.Write(underAFile ? "home/sub" : "home", "not a folder");
      EXPECT_FALSE(settings.Save());
      EXPECT_NE(settings.LastError().find(file), std::string::npos) << settings.LastError();
      EXPECT_TRUE(settings.Changed());
    }
    // The plain file standing in the folder's place is not touched by the destructor.
    EXPECT_EQ(Folder.Read(underAFile ? "home/sub" : "home"), "not a folder");
    fs::remove_all(home);
  }
}

TEST_F(SystemSettingsTest, RewriteKeepsPermissionsAndSymbolicLinks) {
  Folder.Write("real.xml", "<CONFIG/>");
  ::chmod(Folder.File("real.xml").c_str(), 0640);
  fs::create_symlink("real.xml", Folder.File(FileName));
  {
    auto settings = Open();
    settings->WriteBoolean("Terminal", "LocalEcho", true);
  }
  EXPECT_TRUE(fs::is_symlink(Folder.File(FileName)));
  EXPECT_NE(Folder.Read("real.xml").find("LocalEcho"), std::string::npos);
  EXPECT_EQ(fs::status(Folder.File("real.xml")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SystemSettingsTest, DefaultFileLivesInTheStartingWorkingDirectory) {
  const fs::path previous = fs::current_path();
  // The default constructor takes its file path from the working directory at construction. The
  // directory is changed back before the write, yet the file still lands in the scratch folder.
  fs::current_path(Folder.Path());
  auto settings = std::make_unique<TSystemSettings>();
  fs::current_path(previous);
  settings->WriteString("Memory", "RomSize", "8KB");
  settings.reset();
  EXPECT_TRUE(Folder.Exists("Kestrel.xml"));
}

TEST_F(SystemSettingsTest, KeysThatAreNoXmlNamesAreRefused) {
  auto settings = Open();
  const std::pair<const char*, const char*> cases[] = {
      {"", "Key"},     {"Memory", ""},   {"Mem ory", "Key"},      {"Memory", "1st"}, {"Memory", "a<b"},
      {"Forms/", "X"}, {"M\xFF", "Key"}, {"Memory", "a\xC3\x97"},  // not UTF-8; U+00D7 is no name character
  };
  for (const auto& [section, key] : cases) {
    SCOPED_TRACE(std::string(section) + "|" + key);
    EXPECT_THROW(settings->WriteString(section, key, "v"), std::invalid_argument);
    EXPECT_THROW(settings->ReadString(section, key, "v"), std::invalid_argument);
  }
  EXPECT_THROW(settings->SaveFormState("", TWindowState{}), std::invalid_argument);
  EXPECT_THROW(settings->SaveFormState("Main Window", TWindowState{}), std::invalid_argument);
  // Refused writes leave nothing changed.
  EXPECT_FALSE(settings->Changed());
  // A section with a slash adds a level, as "Forms/" does.
  settings->WriteString("Forms/MainWindow", "Extra", "x");
  EXPECT_EQ(settings->ReadString("Forms/MainWindow", "Extra", ""), "x");
}

TEST(XmlStore, KeyPathsAndAttributes) {
  TXmlStore store;
  // Opening a missing key without create fails. With no key open, GetAttribute yields nothing and
  // SetAttribute throws logic_error.
  EXPECT_FALSE(store.OpenKey("A/B", false));
  EXPECT_FALSE(store.GetAttribute("Value").has_value());
  EXPECT_THROW(store.SetAttribute("Value", "x"), std::logic_error);
  EXPECT_FALSE(store.Changed());

  // OpenKey with create builds every element along the slash path.
  ASSERT_TRUE(store.OpenKey("A/B", true));
  store.SetAttribute("Value", "1");
  EXPECT_THROW(store.SetAttribute("bad name", "x"), std::invalid_argument);
  store.CloseKey();
  EXPECT_FALSE(store.GetAttribute("Value").has_value()) << "closed";
  ASSERT_TRUE(store.OpenKey("A/B", false));
  EXPECT_EQ(store.GetAttribute("Value"), "1");
  // Attribute names match case-sensitively.
  EXPECT_FALSE(store.GetAttribute("value").has_value());
  EXPECT_EQ(store.DocumentText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n  <A>\n    <B Value=\"1\" />\n  "
            "</A>\n</CONFIG>\n");
  // No file name: nothing to write to, and destruction must cope.
  EXPECT_FALSE(store.Save());
  EXPECT_NE(store.LastError(), "");
}

}  // namespace

// The reason in a problem is the system's own text, so it follows the user's
// locale once the program has taken it on (a German system says it in German).
TEST(SettingsProblemReason, FollowsTheLocalesLanguage) {
  // The current locale's name is kept so it can be restored right after Reason is taken. The test
  // is skipped where de_DE.UTF-8 is not installed.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale on this system";
  TXmlFileProblem problem;
  problem.Kind = TXmlFileProblem::TKind::SystemError;
  problem.Error = ENOENT;
  // Reason is taken while the German locale is active and again after restoring, showing that the
  // text follows the locale in force at each call.
  const std::string reason = problem.Reason();
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(reason, "Datei oder Verzeichnis nicht gefunden");
  EXPECT_EQ(problem.Reason(), "No such file or directory");
}
