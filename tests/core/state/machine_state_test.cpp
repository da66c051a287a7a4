// Machine states: a CP/M machine saved in the middle of a command and loaded
// into a fresh machine goes on exactly as the machine it was taken from;
// files that are cut short, foreign, damaged or of another version, and
// states whose disk images have changed, are refused with nothing changed.

#include "state/machine_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/virtual_clock.h"
#include "machine/machine.h"
#include "scratch_folder.h"
#include "state/state_stream.h"

namespace {

constexpr uint64_t kHz = 18'432'000;

// A machine whose floppy timers run on its own emulated clock, as a
// deterministic kestrel-run does, stepped in slices that end where a timer
// falls due.
struct TRig {
  TVirtualClock Clock;
  TMachine Machine{Clock};

  TRig() {
    Clock.SetTimeSource([this] { return Ms(Machine.Cpu().ClockNow()); });
  }
  static uint64_t Ms(uint64_t clocks) { return clocks * 1000 / kHz; }

  void RunTo(uint64_t clocks) {
    TZ180Cpu& cpu = Machine.Cpu();
    while (cpu.TotalClocks < clocks) {
      const uint64_t deadline = Clock.NextDeadline();
      const uint64_t due = deadline == UINT64_MAX ? UINT64_MAX : (deadline * kHz + 999) / 1000;
      cpu.StopAtClock = std::min(clocks, due);
      cpu.Step(1 << 16);
      Clock.AdvanceTo(Ms(cpu.TotalClocks));
    }
  }
  // Runs until the screen shows `text` (false when it does not within `limit` clocks).
  bool RunUntilScreen(const std::string& text, uint64_t limit) {
    TZ180Cpu& cpu = Machine.Cpu();
    while (cpu.TotalClocks < limit) {
      RunTo(cpu.TotalClocks + 500'000);
      if (Screen().find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string Screen() {
    std::string text;
    for (int row = 1; row <= TSystemTerminal::Rows; ++row) text += Machine.Terminal().RowText(row) + "\n";
    return text;
  }
  std::vector<uint8_t> Bytes() { return EncodeMachineState(CaptureMachineState(Machine)); }
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// CP/M booted once for the whole suite and saved with its disk: every test
// starts from that file, not from a boot of its own.
class MachineState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Shared = std::make_unique<TScratchFolder>();
    std::filesystem::copy_file(KESTREL_CPM_DISK, Shared->File("a.img"));
    TRig rig;
    TMachine& m = rig.Machine;
    m.Memory().SetRamSize("64KB");
    m.Memory().SetRomSize("8KB");
    m.Memory().SetRomImageFile(KESTREL_CPM_ROM);
    ASSERT_EQ(m.Fdc().SetImageFile(0, Shared->File("a.img")), TSystemFdc::TImageResult::Attached);
    m.Cpu().Reset();
    ASSERT_TRUE(rig.RunUntilScreen("A>", 400'000'000)) << rig.Screen();
    ASSERT_TRUE(SaveMachineState(m, Shared->File("booted.kzs")).Ok());
    BootedDisk = ReadBytes(Shared->File("a.img"));
  }
  static void TearDownTestSuite() { Shared.reset(); }

  void SetUp() override {
    // Each test has the booted disk at the path the state names.
    WriteBytes(Shared->File("a.img"), BootedDisk);
  }

  void LoadBooted(TRig& rig) { ASSERT_TRUE(LoadMachineState(rig.Machine, Booted()).Ok()); }
  static std::string Booted() { return Shared->File("booted.kzs"); }
  static std::string File(const std::string& name) { return Shared->File(name); }

  static std::unique_ptr<TScratchFolder> Shared;
  static std::vector<uint8_t> BootedDisk;
};

std::unique_ptr<TScratchFolder> MachineState::Shared;
std::vector<uint8_t> MachineState::BootedDisk;

TEST_F(MachineState, SavedLoadedAndSavedAgainGivesTheSameFile) {
  TRig rig;
  LoadBooted(rig);
  ASSERT_TRUE(SaveMachineState(rig.Machine, File("again.kzs")).Ok());
  EXPECT_EQ(ReadBytes(File("again.kzs")), ReadBytes(Booted()));
  EXPECT_NE(rig.Screen().find("A>"), std::string::npos);
}

// Run A goes on from the middle of a command that writes the disk; run B is
// saved there, loaded into a fresh machine and run as long. Registers,
// memory, on-chip registers, floppy controller with its timers, screen and
// disk must agree.
TEST_F(MachineState, LoadedMachineGoesOnAsTheUninterruptedOne) {
  TRig a;
  LoadBooted(a);
  a.Machine.Terminal().QueueKeys("SAVE 2 X.COM\rDIR\r");
  const uint64_t split = a.Machine.Cpu().TotalClocks + 3'000'000;
  a.RunTo(split);
  ASSERT_TRUE(SaveMachineState(a.Machine, File("split.kzs")).Ok());
  const std::vector<uint8_t> diskAtSplit = ReadBytes(File("a.img"));
  // Something is under way at the split: the motor runs on.
  EXPECT_GE(CaptureFdcState(a.Machine.Fdc()).MotorTimerMs, 0);

  const uint64_t end = split + 60'000'000;
  a.RunTo(end);
  const std::vector<uint8_t> stateA = a.Bytes();
  const std::string screenA = a.Screen();
  const std::vector<uint8_t> diskA = ReadBytes(File("a.img"));
  ASSERT_NE(screenA.find("X        COM"), std::string::npos) << screenA;

  // A lets go of the image, which it holds locked for writing.
  a.Machine.Fdc().SetImageFile(0, "");
  WriteBytes(File("a.img"), diskAtSplit);
  TRig b;
  ASSERT_TRUE(LoadMachineState(b.Machine, File("split.kzs")).Ok());
  b.RunTo(end);
  EXPECT_EQ(b.Screen(), screenA);
  EXPECT_EQ(ReadBytes(File("a.img")), diskA);
  const TCpuState cpuA = CaptureCpuState(a.Machine.Cpu()), cpuB = CaptureCpuState(b.Machine.Cpu());
  EXPECT_EQ(cpuB.Regs.PC, cpuA.Regs.PC);
  EXPECT_EQ(cpuB.TotalClocks, cpuA.TotalClocks);
  EXPECT_EQ(b.Machine.Cpu().GetIoSnapshot(), a.Machine.Cpu().GetIoSnapshot());
  EXPECT_EQ(b.Machine.Memory().Ram, a.Machine.Memory().Ram);
  EXPECT_TRUE(b.Bytes() == stateA) << "the whole states differ";
}

// Each kind of bad file is refused, and the machine it was to be loaded
// into stays exactly as it was.
TEST_F(MachineState, BadFilesAreRefusedWithNothingChanged) {
  const std::vector<uint8_t> good = ReadBytes(Booted());
  auto withVersion = [&](uint32_t version) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[8 + size_t(i)] = uint8_t(version >> (8 * i));
    // A proper checksum: only the version is wrong.
    TStateDigest digest;
    digest.Add(std::span<const uint8_t>(bytes).first(bytes.size() - 8));
    for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + size_t(i)] = uint8_t(digest.Value() >> (8 * i));
    return bytes;
  };
  auto flipped = [&](size_t at) {
    std::vector<uint8_t> bytes = good;
    bytes[at] ^= 0x10;
    return bytes;
  };
  const std::string text = "<?xml version=\"1.0\"?>\n<CONFIG/>\n";
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TStateFault Fault;
  } cases[] = {
      {"empty", {}, TStateFault::NotAState},
      {"foreign", std::vector<uint8_t>(text.begin(), text.end()), TStateFault::NotAState},
      {"inside the magic", std::vector<uint8_t>(good.begin(), good.begin() + 5), TStateFault::Truncated},
      {"inside the table", std::vector<uint8_t>(good.begin(), good.begin() + 30), TStateFault::Truncated},
      {"inside the memory", std::vector<uint8_t>(good.begin(), good.begin() + 40000), TStateFault::Truncated},
      {"without checksum", std::vector<uint8_t>(good.begin(), good.end() - 8), TStateFault::Truncated},
      {"a byte more",
       [&] {
         std::vector<uint8_t> b = good;
         b.push_back(0);
         return b;
       }(),
       TStateFault::Damaged},
      {"a RAM byte changed", flipped(good.size() / 2), TStateFault::Damaged},
      {"newer version", withVersion(kMachineStateVersion + 1), TStateFault::Version},
      {"version 0", withVersion(0), TStateFault::Version},
  };
  TRig rig;
  LoadBooted(rig);
  rig.Machine.Terminal().QueueKeys("DIR\r");
  rig.RunTo(rig.Machine.Cpu().TotalClocks + 1'000'000);
  const std::vector<uint8_t> before = rig.Bytes();
  for (const TCase& c : cases) {
    WriteBytes(File("bad.kzs"), c.Bytes);
    const TStateResult result = LoadMachineState(rig.Machine, File("bad.kzs"));
    EXPECT_EQ(result.Fault, c.Fault) << c.Name << ": " << StateProblemText(result);
    EXPECT_FALSE(StateProblemGerman(result).empty()) << c.Name;
    EXPECT_TRUE(rig.Bytes() == before) << c.Name;
  }
  EXPECT_EQ(LoadMachineState(rig.Machine, File("no such file")).Fault, TStateFault::Unreadable);
  EXPECT_EQ(LoadMachineState(rig.Machine, Shared->Path().string()).Fault, TStateFault::Unreadable);
}

// A value no machine can hold is refused even under a right checksum.
TEST_F(MachineState, ImpossibleValuesAreRefused) {
  TRig rig;
  LoadBooted(rig);
  TMachineState state = CaptureMachineState(rig.Machine);
  struct TCase {
    const char* Name;
    void (*Break)(TMachineState&);
  } cases[] = {
      {"interrupt mode 3", [](TMachineState& s) { s.Cpu.InterruptMode = 3; }},
      {"cursor off the screen", [](TMachineState& s) { s.Terminal.CursorColumn = 81; }},
      {"drive 2 selected", [](TMachineState& s) { s.Fdc.SelectedIndex = 2; }},
      {"three sides", [](TMachineState& s) { s.Fdc.Drives[1].Geometry.Sides = 3; }},
      {"RAM of 96 KB",
       [](TMachineState& s) {
         s.Memory.RamSize = 98304;
         s.Memory.Ram.resize(98304);
       }},
  };
  for (const TCase& c : cases) {
    TMachineState broken = state;
    c.Break(broken);
    TMachineState out;
    const TStateResult result = DecodeMachineState(EncodeMachineState(broken), out);
    EXPECT_EQ(result.Fault, TStateFault::Damaged) << c.Name;
  }
}

// The image in the drive has changed since: refused, naming the drive and
// the image, unless the caller takes the images as they are now.
TEST_F(MachineState, ChangedImageIsRefusedOrTakenAsItIsNow) {
  TRig rig;
  const std::string image = File("a.img");
  std::vector<uint8_t> changed = BootedDisk;
  changed[5000] ^= 1;
  std::vector<uint8_t> shorter(BootedDisk.begin(), BootedDisk.end() - 512);
  struct TCase {
    const char* Name;
    const std::vector<uint8_t>* Bytes;  // nullptr: the image is gone
    TStateFault Fault;
  } cases[] = {
      {"a byte changed", &changed, TStateFault::ImageChanged},
      {"a sector shorter", &shorter, TStateFault::ImageResized},
      {"deleted", nullptr, TStateFault::ImageMissing},
  };
  for (const TCase& c : cases) {
    if (c.Bytes)
      WriteBytes(image, *c.Bytes);
    else
      std::filesystem::remove(image);
    const std::vector<uint8_t> before = rig.Bytes();
    const TStateResult refused = LoadMachineState(rig.Machine, Booted());
    EXPECT_EQ(refused.Fault, c.Fault) << c.Name;
    EXPECT_EQ(refused.Drive, 0) << c.Name;
    EXPECT_EQ(refused.Image, image) << c.Name;
    EXPECT_NE(StateProblemGerman(refused).find("„" + image + "“ in Disketten Laufwerk 0"), std::string::npos)
        << StateProblemGerman(refused);
    EXPECT_TRUE(rig.Bytes() == before) << c.Name;

    ASSERT_TRUE(LoadMachineState(rig.Machine, Booted(), true).Ok()) << c.Name;
    EXPECT_EQ(rig.Machine.Fdc().Drive(0).ImageName, c.Bytes ? image : "") << c.Name;
    EXPECT_EQ(rig.Machine.Fdc().Drive(0).ImageSize, c.Bytes ? int32_t(c.Bytes->size()) : 0) << c.Name;
    EXPECT_NE(rig.Screen().find("A>"), std::string::npos);
  }
}

// The card, its task file and its image go with the state; a card whose
// image has changed is refused like a floppy.
TEST_F(MachineState, HardDiskGoesWithTheState) {
  const std::string card = File("card.img");
  WriteBytes(card, std::vector<uint8_t>(64 * 1024, 0));
  TRig a;
  LoadBooted(a);
  a.Machine.Hdd().SetEnabled(true);
  ASSERT_EQ(a.Machine.Hdd().SetImageFile(card), TSystemHdd::TImageResult::Attached);
  a.Machine.Hdd().WriteRegister(2, 5);  // the sector count
  ASSERT_TRUE(SaveMachineState(a.Machine, File("card.kzs")).Ok());

  TRig b;
  ASSERT_TRUE(LoadMachineState(b.Machine, File("card.kzs")).Ok());
  EXPECT_TRUE(b.Machine.Hdd().IsEnabled());
  EXPECT_EQ(b.Machine.Hdd().ImageName(), card);
  EXPECT_EQ(b.Machine.Hdd().SectorCount(), 128);
  EXPECT_EQ(b.Machine.Hdd().Registers().Count, a.Machine.Hdd().Registers().Count);
  EXPECT_TRUE(b.Bytes() == a.Bytes());

  std::fstream(card, std::ios::in | std::ios::out | std::ios::binary).put('X');
  const TStateResult refused = LoadMachineState(b.Machine, File("card.kzs"));
  EXPECT_EQ(refused.Fault, TStateFault::ImageChanged);
  EXPECT_EQ(refused.Drive, 2);
  EXPECT_EQ(StateProblemGerman(refused),
            "Das Abbild „" + card + "“ im Festplatten Laufwerk wurde seit dem Speichern verändert.");
}

TEST(MachineStateText, ProblemsAreSaidInGerman) {
  TStateResult r;
  EXPECT_EQ(StateProblemGerman(r), "");
  r.Fault = TStateFault::Version;
  r.FileVersion = 7;
  EXPECT_EQ(StateProblemGerman(r),
            "Die Datei hat das Format der Version 7, dieses Programm liest Version 1.");
  r.Fault = TStateFault::ImageChanged;
  r.Drive = 1;
  r.Image = "/tmp/b.img";
  EXPECT_EQ(StateProblemGerman(r),
            "Das Abbild „/tmp/b.img“ in Disketten Laufwerk 1 wurde seit dem Speichern verändert.");
  EXPECT_EQ(StateProblemText(r), "names drive 1's image \"/tmp/b.img\", whose contents have changed since");
}

}  // namespace
