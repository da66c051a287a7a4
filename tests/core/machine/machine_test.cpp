/*
 * Checks how stored settings are applied to a fresh machine: memory, terminal, floppy drive
 * geometry and images, and the slow-run speed. Each fixture test writes values into a settings
 * file inside a scratch folder, calls ApplyStoredSettings once and then looks at the machine, the
 * two recording panels and the settings. Files that are missing are cleared from the settings,
 * while files that exist but cannot be used are reported in the start result and stay in the
 * settings. A bad value falls back to its default and adds a message, and the other settings are
 * still applied.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/virtual_clock.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"

namespace {

// Keeps only the enabled state and the hint; light changes are ignored, since no test here looks
// at them.
class TRecordingPanel : public TDriveIndicator {
 public:
  void setEnabled(bool enabled) override { Enabled = enabled; }
  void setHint(const std::string& hint) override { Hint = hint; }
  void showLight(const TDriveLight&) override {}
  bool Enabled = false;
  std::string Hint;
};

// Reduces a drive record to its geometry so whole geometries can be compared at once.
TDriveGeometry Geometry(const TDriveRecord& r) { return {r.Sides, r.Tracks, r.Sectors, r.SectorBytes}; }

struct MachineStartTest : ::testing::Test {
  TScratchFolder Folder;
  // Built before Machine, and the file does not exist yet, so each test starts from defaults.
  TSystemSettings Settings{Folder.File("Kestrel.xml")};
  TVirtualClock Clock;
  TMachine Machine{Clock};
  TRecordingPanel Panel0, Panel1;

  // Panel0 and Panel1 receive drives 0 and 1, matching the sections Fdd0 and Fdd1.
  TMachineStart Start() { return ApplyStoredSettings(Machine, Settings, &Panel0, &Panel1); }
};

TEST_F(MachineStartTest, FirstStartWithoutSettingsFile) {
  const TMachineStart start = Start();
  TSystemMemory& memory = Machine.Memory();
  EXPECT_EQ(memory.RomSize(), 8u * 1024);
  EXPECT_EQ(memory.RamSize(), 64u * 1024);
  EXPECT_FALSE(memory.RomEnabled());
  EXPECT_TRUE(memory.FullAdressDecode());
  EXPECT_FALSE(memory.ReloadOnEnable());
  EXPECT_FALSE(start.RomAtReset);
  EXPECT_TRUE(start.Problems.empty());
  // The default speed maps to 200, the entry for speed 2 in the table tested by SlowRunSpeed
  // below.
  EXPECT_EQ(SlowRunInterval(start.SlowRunSpeed), 200);
  EXPECT_FALSE(Machine.Terminal().UseCrLf());
  EXPECT_FALSE(Machine.Terminal().LocalEcho());
  EXPECT_FALSE(Machine.Terminal().Logging());
  for (int drive = 0; drive < 2; ++drive) {
    const TDriveRecord& record = Machine.Fdc().Drive(drive);
    // Both drives default to 2 sides, 80 tracks, 9 sectors of 512 bytes, which is also
    // TDriveGeometry{}.
    EXPECT_EQ(Geometry(record), (TDriveGeometry{2, 80, 9, 512})) << drive;
    EXPECT_TRUE(record.ImageName.empty());
  }
  EXPECT_FALSE(Panel0.Enabled);
  EXPECT_FALSE(Panel1.Enabled);
  // Nothing is written by a first start: the file would not change.
  EXPECT_FALSE(Settings.Changed());

  // Run executes from RAM address 0: a JR $ there keeps PC at 0.
  Machine.Memory().WriteByte(0, 0x18);
  // 0x18 0xFE is a relative jump of -2, back to itself, so PC stays at 0 however many steps run.
  Machine.Memory().WriteByte(1, 0xFE);
  Machine.Cpu().Step(100);
  EXPECT_EQ(Machine.Cpu().GetCoreSnapshot().PC, 0);
}

TEST_F(MachineStartTest, StoredSettingsReachTheMachine) {
  const std::string rom = Folder.Write("boot.rom", std::vector<uint8_t>{0x3E, 0x42});
  // 40 * 9 * 256 = 92160 bytes, the size of the 1-side, 40-track, 256-byte geometry stored below.
  const std::string image = Folder.Write("disk.img", std::string(40 * 9 * 256, '\0'));
  Settings.WriteString("Memory", "RomSize", "16KB");
  Settings.WriteString("Memory", "RamSize", "128KB");
  Settings.WriteBoolean("Memory", "FullAdressDecode", false);
  Settings.WriteString("Memory", "RomImageFile", rom);
  Settings.WriteBoolean("Terminal", "UseCRLF", true);
  Settings.WriteBoolean("Terminal", "LocalEcho", true);
  Settings.WriteString("Fdd1", "Sides", "1");
  Settings.WriteString("Fdd1", "Tracks", "40");
  Settings.WriteString("Fdd1", "SectorBytes", "256");
  Settings.WriteString("Fdd1", "ImageFile", image);
  Settings.WriteInteger("Emulation", "SlowRunSpeed", 3);

  const TMachineStart start = Start();
  EXPECT_TRUE(start.RomAtReset);
  EXPECT_TRUE(Machine.Memory().RomEnabled());
  // ReadByte(1) gives the ROM's second byte, so the ROM is mapped from address 0 at start.
  EXPECT_EQ(Machine.Memory().ReadByte(1), 0x42);
  EXPECT_EQ(Machine.Memory().RamSize(), 128u * 1024);
  EXPECT_EQ(Machine.Memory().RomSize(), 16u * 1024);
  EXPECT_FALSE(Machine.Memory().FullAdressDecode());
  EXPECT_TRUE(Machine.Terminal().UseCrLf());
  EXPECT_TRUE(Machine.Terminal().LocalEcho());
  EXPECT_EQ(Geometry(Machine.Fdc().Drive(1)), (TDriveGeometry{1, 40, 9, 256}));
  EXPECT_TRUE(Panel1.Enabled);
  EXPECT_EQ(Panel1.Hint, image);
  EXPECT_FALSE(Panel0.Enabled);
  // Stored speed 3 maps to 100 in the table.
  EXPECT_EQ(SlowRunInterval(start.SlowRunSpeed), 100);
  // The processor is not reset: it starts at 0 from its creation state.
  EXPECT_EQ(Machine.Cpu().GetCoreSnapshot().PC, 0);
}

TEST_F(MachineStartTest, DeletedFilesAreForgottenInTheSettings) {
  const std::string rom = Folder.Write("boot.rom", std::vector<uint8_t>{1, 2, 3});
  // 737280 = 2 * 80 * 9 * 512, the size of the default geometry.
  const std::string image = Folder.Write("disk.img", std::string(737280, '\0'));
  Settings.WriteString("Memory", "RomImageFile", rom);
  Settings.WriteString("Fdd0", "ImageFile", image);
  std::filesystem::remove(rom);
  std::filesystem::remove(image);

  const TMachineStart start = Start();
  EXPECT_EQ(Settings.ReadString("Memory", "RomImageFile", "?"), "");
  EXPECT_EQ(Settings.ReadString("Fdd0", "ImageFile", "?"), "");
  EXPECT_FALSE(Machine.Memory().RomEnabled());
  EXPECT_FALSE(start.RomAtReset);
  EXPECT_TRUE(start.Problems.empty());
  EXPECT_FALSE(Panel0.Enabled);
}

TEST_F(MachineStartTest, UnreadableFilesAreReportedAndTheRestApplies) {
  // Root could read the file despite mode 0, so the test would not see the problem.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string rom = Folder.Write("boot.rom", std::vector<uint8_t>{1, 2, 3});
  chmod(rom.c_str(), 0);
  Settings.WriteString("Memory", "RomImageFile", rom);
  Settings.WriteBoolean("Terminal", "LocalEcho", true);
  const TMachineStart start = Start();
  ASSERT_EQ(start.Problems.size(), 1u);
  EXPECT_NE(start.Problems[0].find(rom), std::string::npos);
  EXPECT_FALSE(start.RomAtReset);
  // The file exists but cannot be read, so it is reported and the setting is kept, unlike a
  // deleted file.
  EXPECT_EQ(Settings.ReadString("Memory", "RomImageFile", ""), rom);  // the file is still there
  EXPECT_TRUE(Machine.Terminal().LocalEcho());
}

TEST_F(MachineStartTest, AFolderAsRomImageIsReportedNotFatal) {
  // Root can read anything, but not a folder as a file.
  Settings.WriteString("Memory", "RomImageFile", Folder.Path().string());
  const TMachineStart start = Start();
  EXPECT_EQ(start.Problems.size(), 1u);
  EXPECT_FALSE(start.RomAtReset);
  EXPECT_FALSE(Machine.Memory().RomEnabled());
}

TEST_F(MachineStartTest, SymbolicLinkLoopsAreReportedDanglingLinksForgotten) {
  const std::string loop = Folder.File("loop");
  // A link to itself fails with ELOOP when opened; the link exists, so its setting stays.
  std::filesystem::create_symlink(loop, loop);
  const std::string dangling = Folder.File("dangling");
  // A link to a missing file is treated like a deleted file: the setting is cleared.
  std::filesystem::create_symlink(Folder.File("nowhere"), dangling);
  Settings.WriteString("Memory", "RomImageFile", loop);
  Settings.WriteString("Fdd0", "ImageFile", loop);
  Settings.WriteString("Fdd1", "ImageFile", dangling);

  const TMachineStart start = Start();
  ASSERT_EQ(start.Problems.size(), 1u);
  // Drive problems come as path and reason, so they are joined here to be searched like the one
  // message in Problems.
  const std::string drive0 = start.DriveProblems[0].ImageFile + ": " + start.DriveProblems[0].Reason;
  for (const std::string& problem : {start.Problems[0], drive0}) {
    EXPECT_NE(problem.find(loop), std::string::npos) << problem;
    EXPECT_NE(problem.find(std::strerror(ELOOP)), std::string::npos) << problem;
  }
  EXPECT_EQ(Settings.ReadString("Memory", "RomImageFile", ""), loop);
  EXPECT_EQ(Settings.ReadString("Fdd0", "ImageFile", ""), loop);
  EXPECT_EQ(Settings.ReadString("Fdd1", "ImageFile", "?"), "");
  EXPECT_FALSE(start.RomAtReset);
  EXPECT_FALSE(Panel0.Enabled);
}

TEST_F(MachineStartTest, UnusableStoredGeometryFallsBackToTheDefaultsWithAMessage) {
  const std::string image = Folder.Write("disk.img", std::string(737280, '\0'));
  // 36 sectors of 1024 bytes is not a usable geometry, so drive 0 falls back to defaults with one
  // message; sides 1 on drive 1 is taken.
  Settings.WriteInteger("Fdd0", "Sectors", 36);
  Settings.WriteInteger("Fdd0", "SectorBytes", 1024);
  Settings.WriteString("Fdd0", "ImageFile", image);
  Settings.WriteInteger("Fdd1", "Sides", 1);
  const TMachineStart start = Start();
  ASSERT_EQ(start.Problems.size(), 1u);
  EXPECT_NE(start.Problems[0].find("Laufwerk 0 (Fdd0)"), std::string::npos) << start.Problems[0];
  EXPECT_EQ(Geometry(Machine.Fdc().Drive(0)), TDriveGeometry{});
  EXPECT_EQ(Machine.Fdc().Drive(0).ImageName, image) << "the image is used all the same";
  EXPECT_EQ(Geometry(Machine.Fdc().Drive(1)), (TDriveGeometry{1, 80, 9, 512}));
}

TEST_F(MachineStartTest, AnUnusableDriveImageIsReportedForItsDrive) {
  // A folder as drive image appears only in DriveProblems for drive 1, not in the general Problems
  // list.
  Settings.WriteString("Fdd1", "ImageFile", Folder.Path().string());
  const TMachineStart start = Start();
  EXPECT_TRUE(start.Problems.empty());
  EXPECT_EQ(start.DriveProblems[0].Reason, "");
  EXPECT_EQ(start.DriveProblems[1].ImageFile, Folder.Path().string());
  EXPECT_FALSE(start.DriveProblems[1].Reason.empty());
  EXPECT_EQ(Machine.Fdc().Drive(1).ImageName, "");
  EXPECT_FALSE(Panel1.Enabled);
  // The file is still there: the setting stays for the next start.
  EXPECT_EQ(Settings.ReadString("Fdd1", "ImageFile", ""), Folder.Path().string());
}

TEST(SlowRunSpeed, PacesByTheTable) {
  // Speeds 0 to 3 have entries; any other value, such as 7 or -1, gives 1000.
  const std::pair<int32_t, int> cases[] = {{0, 1000}, {1, 500}, {2, 200}, {3, 100}, {7, 1000}, {-1, 1000}};
  for (const auto& [speed, interval] : cases) EXPECT_EQ(SlowRunInterval(speed), interval) << speed;
}

TEST(Machine, SerialChannelReachesTheTerminal) {
  TVirtualClock clock;
  TMachine machine(clock);
  machine.Memory().SetRamSize("64KB");
  machine.Terminal().QueueKeys("x");
  // Keys queued at the terminal reach the serial channel's receive side, and a byte sent on it
  // appears on the terminal screen.
  EXPECT_EQ(machine.InOut().Asci0ReceiveReady(), true);
  EXPECT_EQ(machine.InOut().Asci0Receive(), 'x');
  machine.InOut().Asci0Transmit('A');
  EXPECT_EQ(machine.Terminal().CharAt(1, 1), 'A');
}

}  // namespace
