// Commands of the floppy controller with their delays on the virtual clock:
// Type I stepping, Type II start-up, Force Interrupt, the unimplemented
// commands, the motor and the controller reset.

#include <gtest/gtest.h>

#include "fdc_test_support.h"

namespace {

using namespace fdcbits;

struct TTypeICase {
  const char* Name;
  uint8_t Command;
  uint8_t StartTrack;
  uint8_t DataRegister;  // Seek target
  bool MotorAlreadyOn;
  int DelayMs;
  uint8_t EndTrack;
  bool SpinUp;
  bool SeekError;
};

class FdcTypeITest : public FdcTest, public ::testing::WithParamInterface<TTypeICase> {};

// The track and data registers are written before the command, so a Seek goes from StartTrack to
// DataRegister; with MotorAlreadyOn a Restore first runs to idle, so the case starts with the
// motor turning.
TEST_P(FdcTypeITest, CompletesAfterItsDelayWithTheTrackAndStatusBits) {
  const TTypeICase& c = GetParam();
  InsertDefaultDisk();  // 80 tracks
  if (c.MotorAlreadyOn) {
    Fdc.WriteCommand(0x00);  // Restore spins the motor up
    ASSERT_GE(MsUntilIdle(), 0);
  }
  Fdc.WriteTrackRegister(c.StartTrack);
  Fdc.WriteData(c.DataRegister);
  Fdc.WriteCommand(c.Command);
  EXPECT_TRUE(Busy());
  EXPECT_FALSE(Intrq());
  // Stopping one ms short checks the delay from both sides: the command is still busy and the
  // track register still holds the start track.
  Clock.Advance(uint64_t(c.DelayMs - 1));
  EXPECT_TRUE(Busy()) << "finished early";
  EXPECT_EQ(Fdc.ReadTrackRegister(), c.StartTrack) << "track changes only at completion";
  Clock.Advance(1);
  EXPECT_FALSE(Busy()) << "not finished after " << c.DelayMs << " ms";
  EXPECT_TRUE(Intrq());
  EXPECT_EQ(Fdc.ReadTrackRegister(), c.EndTrack);
  const uint8_t status = Fdc.ReadStatus();
  EXPECT_EQ(bool(status & StatusSpinUp), c.SpinUp);
  EXPECT_EQ(bool(status & StatusSeekError), c.SeekError);
  // The motor stops 1800 ms after the command unless something touches the
  // controller meanwhile.
  EXPECT_EQ(bool(status & StatusMotorOn), (c.MotorAlreadyOn || c.SpinUp) && c.DelayMs < 1800);
  EXPECT_FALSE(status & StatusDrq);
}

// Each delay is 1 ms of start, plus the steps times the step time, plus extras. The two low bits
// give 6, 12, 20 or 30 ms per step, bit 0x04 adds 30 ms, and a stopped motor adds 1000 ms unless
// bit 0x08 is set. RestoreFrom40SpinsUp takes 1 + 6 × 40 + 1000 = 1241 ms, under 1800, so the
// motor is still on. SeekPastLastTrack steps 255 times at 20 ms and ends on track 80 with Seek
// Error. StepOut with update from track 0 wraps the register to 255.
INSTANTIATE_TEST_SUITE_P(
    Commands, FdcTypeITest,
    ::testing::Values(
        // name, command, start track, data, motor on, delay, end track, spin-up, seek error
        TTypeICase{"RestoreFrom40SpinsUp", 0x00, 40, 0, false, 1 + 6 * 40 + 1000, 0, true, false},
        TTypeICase{"RestoreWithHeadLoadedSkipsSpinUp", 0x08, 40, 0, false, 1 + 6 * 40, 0, false, false},
        TTypeICase{"RestoreMotorRunning", 0x00, 40, 0, true, 1 + 6 * 40, 0, false, false},
        TTypeICase{"SeekRate3WithVerify", 0x17, 0, 20, false, 1 + 30 * 20 + 30 + 1000, 20, true, false},
        TTypeICase{"SeekOutwards", 0x11, 50, 10, true, 1 + 12 * 40, 10, false, false},
        TTypeICase{"SeekToLastTrack", 0x10, 79, 79, true, 1, 79, false, false},
        TTypeICase{"SeekFromLastTrackIsClean", 0x10, 79, 3, true, 1 + 6 * 76, 3, false, false},
        TTypeICase{"SeekPastLastTrack", 0x12, 0, 80, true, 1 + 20 * 255, 80, false, true},
        TTypeICase{"StepInWithoutUpdate", 0x40, 5, 0, true, 1 + 6, 5, false, false},
        TTypeICase{"StepInWithUpdate", 0x51, 5, 0, true, 1 + 12, 6, false, false},
        TTypeICase{"StepOutWithUpdateWrapsAtZero", 0x70, 0, 0, true, 1 + 6, 255, false, false},
        TTypeICase{"StepOutWithVerify", 0x77, 9, 0, true, 1 + 30 + 30, 8, false, false},
        TTypeICase{"StepGoesInwardAfterCreation", 0x30, 9, 0, true, 1 + 6, 10, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Step reuses the direction of the last Step In, Step Out or Seek. After a Step Out from 10 it
// goes to 9; after a Seek to 30 it goes inward to 31.
TEST_F(FdcTest, StepFollowsTheDirectionOfTheLastStepCommand) {
  InsertDefaultDisk();
  Fdc.WriteTrackRegister(10);
  Fdc.WriteCommand(0x68);  // Step Out, h: direction out, no update
  MsUntilIdle();
  Fdc.WriteCommand(0x38);  // Step with update
  MsUntilIdle();
  EXPECT_EQ(Fdc.ReadTrackRegister(), 9);
  Fdc.WriteData(30);
  Fdc.WriteCommand(0x18);  // Seek inwards sets the direction too
  MsUntilIdle();
  Fdc.WriteCommand(0x38);
  MsUntilIdle();
  EXPECT_EQ(Fdc.ReadTrackRegister(), 31);
}

// Without InsertDefaultDisk no drive is selected. The Seek still completes, with Seek Error, and
// the track register keeps its initial 0.
TEST_F(FdcTest, SeekWithoutSelectedDriveReportsSeekError) {
  Fdc.WriteData(0);
  Fdc.WriteCommand(0x18);
  MsUntilIdle();
  EXPECT_TRUE(Fdc.ReadStatus() & StatusSeekError);
  EXPECT_EQ(Fdc.ReadTrackRegister(), 0);
}

// Each case gives the time until the first DRQ: 1 ms, plus 1000 ms when the motor was off, plus 30
// ms with bit 0x04. For example, 0x84 from a stopped motor takes 1 + 1000 + 30 = 1031 ms. Read
// Sector and Write Sector start alike.
TEST_F(FdcTest, TypeIIStartDelays) {
  struct TCase {
    uint8_t Command;
    bool MotorOn;
    int Ms;
  } cases[] = {
      {0x88, true, 1},     {0x80, false, 1001}, {0x8C, true, 31},
      {0x84, false, 1031}, {0xA8, true, 1},     {0xA0, false, 1001},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(c.Command) << " motor " << c.MotorOn);
    // 5000 ms are longer than the 1800 ms run-on, so the previous case's motor has stopped before
    // this case begins.
    Clock.Advance(5000);  // motor off
    InsertDefaultDisk();
    if (c.MotorOn) {
      Fdc.WriteCommand(0x00);
      MsUntilIdle();
    }
    Fdc.WriteSectorRegister(1);
    Fdc.WriteCommand(c.Command);
    EXPECT_EQ(MsUntilDrqOrDone(), c.Ms);
    EXPECT_TRUE(Busy());
    EXPECT_FALSE(Fdc.ReadStatus() & StatusSpinUp) << "Type II never sets Spin-up";
    EXPECT_TRUE(Fdc.ReadStatus() & StatusMotorOn);
    // Force Interrupt ends the command that waits at DRQ, so the next case starts idle.
    Fdc.WriteCommand(0xD0);
  }
}

// The default geometry has 9 sectors a track, so sector 10 is never found. The command gives up
// 600 ms after its 1 ms start, with Record Not Found and no DRQ.
TEST_F(FdcTest, SectorNumberAboveTheTrackEndsInRecordNotFoundAfter600Ms) {
  InsertDefaultDisk();
  Fdc.WriteSectorRegister(10);
  Fdc.WriteCommand(0x88);
  Clock.Advance(1 + 599);
  EXPECT_TRUE(Busy());
  Clock.Advance(1);
  EXPECT_FALSE(Busy());
  EXPECT_TRUE(Intrq());
  EXPECT_TRUE(Fdc.ReadStatus() & StatusRecordNotFound);
  EXPECT_FALSE(Drq());
}

TEST_F(FdcTest, StatusReadKeepsIntrqTheNextCommandClearsIt) {
  InsertDefaultDisk();
  Fdc.WriteCommand(0x08);
  MsUntilIdle();
  // Reading the status repeatedly leaves INTRQ raised; only the next command clears it.
  for (int i = 0; i < 3; ++i) Fdc.ReadStatus();
  EXPECT_TRUE(Intrq());
  Fdc.WriteCommand(0x48);
  EXPECT_FALSE(Intrq());
  EXPECT_TRUE(Busy());
}

TEST_F(FdcTest, ForceInterruptEndsAStuckCommand) {
  InsertDefaultDisk();
  Fdc.WriteCommand(0x81);  // Read Sector with bit 0: the controller stays busy
  Clock.Advance(5000);
  EXPECT_TRUE(Busy());
  EXPECT_FALSE(Drq());
  Fdc.WriteCommand(0xD0);
  EXPECT_FALSE(Busy());
  // D0 ends the command without raising INTRQ; D8 below raises it.
  EXPECT_FALSE(Intrq());

  Fdc.WriteCommand(0xC0);  // Read Address is not implemented
  Clock.Advance(5000);
  EXPECT_TRUE(Busy());
  Fdc.WriteCommand(0xD4);  // other conditions change nothing
  EXPECT_TRUE(Busy());
  Fdc.WriteCommand(0xD8);
  EXPECT_FALSE(Busy());
  EXPECT_TRUE(Intrq());
}

// After D8, INTRQ stays raised through a Restore and a Read Sector. Only a D0 ends that latch,
// after which a new command clears INTRQ as usual.
TEST_F(FdcTest, IntrqFromD8SurvivesCommandsUntilD0) {
  InsertDefaultDisk();
  Fdc.WriteCommand(0xD8);
  Fdc.WriteCommand(0x08);  // Restore
  EXPECT_TRUE(Intrq()) << "0xD8 keeps INTRQ through later commands";
  MsUntilIdle();
  Fdc.WriteCommand(0x88);
  EXPECT_TRUE(Intrq());
  Fdc.WriteCommand(0xD0);
  Fdc.WriteCommand(0x08);
  EXPECT_FALSE(Intrq());
}

// The Step In written 5 ms into the slower Restore replaces the Restore's pending completion.
// After the Step's 7 ms, and 1000 ms more, the track register still holds 10.
TEST_F(FdcTest, ANewerCommandReplacesThePendingOne) {
  InsertDefaultDisk();
  Fdc.WriteTrackRegister(10);
  Fdc.WriteCommand(0x0B);  // Restore, 30 ms per step: 301 ms
  Clock.Advance(5);
  Fdc.WriteCommand(0x48);  // Step In without update: 7 ms
  Clock.Advance(7);
  EXPECT_FALSE(Busy());
  EXPECT_EQ(Fdc.ReadTrackRegister(), 10) << "the Restore never completes";
  Clock.Advance(1000);
  EXPECT_EQ(Fdc.ReadTrackRegister(), 10);
}

// Unlike a newer command, D0 drops only the busy state. The Restore's completion, due 1 + 6 × 10 =
// 61 ms later, still moves the register to 0 and raises INTRQ.
TEST_F(FdcTest, ForceInterruptLeavesAPendingTypeICompletion) {
  InsertDefaultDisk();
  Fdc.WriteTrackRegister(10);
  Fdc.WriteCommand(0x08);
  Fdc.WriteCommand(0xD0);
  EXPECT_FALSE(Busy());
  Clock.Advance(100);
  EXPECT_EQ(Fdc.ReadTrackRegister(), 0);
  EXPECT_TRUE(Intrq());
}

// The Restore from track 0 spins up and ends at 1001 ms, plus 700 gives 1701. Each data read, data
// write or command restarts the 1800 ms run-on. After the last D0 the motor is still on at 1799 ms
// and off at 1800 ms.
TEST_F(FdcTest, MotorGoesOff1800MsAfterTheLastCommandOrDataAccess) {
  InsertDefaultDisk();
  Fdc.WriteCommand(0x00);  // motor on at t = 0
  MsUntilIdle();
  Clock.Advance(700);  // t = 1701
  Fdc.ReadData();      // restarts the motor timer
  Clock.Advance(1799);
  EXPECT_TRUE(Fdc.ReadStatus() & StatusMotorOn);
  Fdc.WriteData(0);
  Clock.Advance(1799);
  Fdc.WriteCommand(0xD0);
  Clock.Advance(1799);
  EXPECT_TRUE(Fdc.ReadStatus() & StatusMotorOn);
  Clock.Advance(1);
  EXPECT_FALSE(Fdc.ReadStatus() & StatusMotorOn);
  Fdc.WriteCommand(0xD0);  // does not start a stopped motor
  EXPECT_FALSE(Fdc.ReadStatus() & StatusMotorOn);
}

// Drive control with the reset bit loads status 0 apart from the motor bit, track 0, sector 1,
// data 0 and aux status 0. This holds even with D8 latched and an unimplemented Read Address
// pending.
TEST_F(FdcTest, ControllerResetLoadsTheResetValues) {
  InsertDefaultDisk();
  Fdc.WriteTrackRegister(33);
  Fdc.WriteSectorRegister(7);
  Fdc.WriteData(0x5A);
  Fdc.WriteCommand(0xD8);
  Fdc.WriteCommand(0xC0);
  Fdc.WriteDriveControl(ControlSelect0 | ControlReset);
  EXPECT_EQ(Fdc.ReadStatus() & ~StatusMotorOn, 0);
  EXPECT_EQ(Fdc.ReadTrackRegister(), 0);
  EXPECT_EQ(Fdc.ReadSectorRegister(), 1);
  EXPECT_EQ(Fdc.ReadData(), 0);
  EXPECT_EQ(Fdc.ReadAuxStatus(), 0);
  Fdc.WriteCommand(0x08);
  EXPECT_FALSE(Intrq()) << "a reset ends the 0xD8 INTRQ latch";
}

}  // namespace
