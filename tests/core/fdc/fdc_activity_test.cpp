// What the controller reports as a program's activity, for a host that stops
// a machine once nothing happens any more.

#include "fdc_test_support.h"

namespace {

using namespace fdcbits;

TEST_F(FdcTest, EveryRegisterAccessCountsOnceAsActivity) {
  EXPECT_FALSE(Fdc.TakeActivity());
  const std::function<void()> accesses[] = {
      [&] { Fdc.ReadStatus(); },         [&] { Fdc.ReadAuxStatus(); },
      [&] { Fdc.ReadTrackRegister(); },  [&] { Fdc.WriteTrackRegister(3); },
      [&] { Fdc.ReadSectorRegister(); }, [&] { Fdc.WriteSectorRegister(1); },
      [&] { Fdc.ReadData(); },           [&] { Fdc.WriteData(0); },
      [&] { Fdc.WriteDriveControl(0); }, [&] { Fdc.WriteCommand(0xD0); },
  };
  for (size_t i = 0; i < std::size(accesses); ++i) {
    accesses[i]();
    EXPECT_TRUE(Fdc.TakeActivity()) << "access " << i;
    EXPECT_FALSE(Fdc.TakeActivity()) << "access " << i;
  }
}

TEST_F(FdcTest, ATransferWaitingForTheProgramIsActivity) {
  InsertDefaultDisk();
  Fdc.WriteSectorRegister(1);
  Fdc.WriteCommand(0x80);
  Fdc.TakeActivity();
  // The spin-up runs on the timer alone: no access, no transfer yet.
  Clock.Advance(500);
  EXPECT_FALSE(Fdc.TakeActivity());
  ASSERT_GE(MsUntilDrqOrDone(), 0);
  ASSERT_TRUE(Drq());
  Fdc.TakeActivity();
  // DRQ pending while the program has not taken the byte.
  EXPECT_TRUE(Fdc.TakeActivity());
  // The whole sector taken: the transfer is over.
  while (Drq()) Fdc.ReadData();
  ASSERT_FALSE(Busy());
  Fdc.TakeActivity();
  EXPECT_FALSE(Fdc.TakeActivity());
}

}  // namespace
