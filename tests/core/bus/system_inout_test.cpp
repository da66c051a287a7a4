/*
 * Checks the machine's port and serial wiring against a recording controller. Reads and writes are
 * decoded on all 16 bits of the port. The floppy registers sit at 0x70 to 0x74 for reads and at
 * 0x70 to 0x73 and 0x78 for writes, and a write to 0x00FF switches the boot ROM off. ASCI channel
 * 0 is connected to the terminal.
 */
#include <gtest/gtest.h>

#include "bus/recording_fdc.h"

namespace {

struct TPortRead {
  uint16_t Port;
  uint8_t Expected;
  const char* Logged;  // nullptr: the controller is not touched
};

TEST(SystemInOut, ReadDecodesTheFullSixteenBitPort) {
  const TPortRead cases[] = {
      {0x0070, TRecordingFdc::kStatus, "ReadStatus"},
      {0x0071, TRecordingFdc::kTrack, "ReadTrackRegister"},
      {0x0072, TRecordingFdc::kSector, "ReadSectorRegister"},
      {0x0073, TRecordingFdc::kData, "ReadData"},
      {0x0074, TRecordingFdc::kAux, "ReadAuxStatus"},
      {0x0078, 0xFF, nullptr},  // drive control is write-only
      {0x00FF, 0xFF, nullptr},  // ROM switch is write-only
      {0x0075, 0xFF, nullptr},
      {0x0000, 0xFF, nullptr},
      {0x1270, 0xFF, nullptr},  // a non-zero high byte misses the controller
      {0x0170, 0xFF, nullptr},
      {0xFF74, 0xFF, nullptr},
  };
  for (const TPortRead& c : cases) {
    SCOPED_TRACE(testing::Message() << "port 0x" << std::hex << c.Port);
    // A new machine for each case keeps log entries from earlier cases out of this comparison.
    TRecordingMachine m;
    EXPECT_EQ(m.InOut.ReadPort(c.Port), c.Expected);
    if (c.Logged)
      EXPECT_EQ(m.Fdc.Log, std::vector<std::string>{c.Logged});
    else
      EXPECT_TRUE(m.Fdc.Log.empty());
  }
}

TEST(SystemInOut, WriteDecodesTheFullSixteenBitPort) {
  const struct {
    uint16_t Port;
    const char* Logged;
  } cases[] = {
      {0x0070, "WriteCommand 90"},
      {0x0071, "WriteTrackRegister 90"},
      {0x0072, "WriteSectorRegister 90"},
      {0x0073, "WriteData 90"},
      {0x0078, "WriteDriveControl 90"},
      {0x0074, nullptr},
      {0x0075, nullptr},
      {0x1270, nullptr},
      {0x0178, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "port 0x" << std::hex << c.Port);
    TRecordingMachine m;
    // The value 90 appears in decimal in the log, matching the expected strings above.
    m.InOut.WritePort(c.Port, 90);
    if (c.Logged)
      EXPECT_EQ(m.Fdc.Log, std::vector<std::string>{c.Logged});
    else
      EXPECT_TRUE(m.Fdc.Log.empty());
  }
}

TEST(SystemInOut, PortFFSwitchesTheBootRomOffOnWriteOnly) {
  TRecordingMachine m;
  m.Memory.SetRomEnabled(true);
  EXPECT_EQ(m.InOut.ReadPort(0x00FF), 0xFF);
  EXPECT_TRUE(m.Memory.RomEnabled());
  // Port 0x01FF has the low byte 0xFF, but because the high byte is decoded too it must leave the
  // ROM on.
  m.InOut.WritePort(0x01FF, 0x00);  // high byte decoded too
  EXPECT_TRUE(m.Memory.RomEnabled());
  m.InOut.WritePort(0x00FF, 0x5A);  // any value
  EXPECT_FALSE(m.Memory.RomEnabled());
  // The ROM switch is not routed to the controller, so neither the read nor the writes appear in
  // its log.
  EXPECT_TRUE(m.Fdc.Log.empty());
}

TEST(SystemInOut, SerialChannelZeroIsTheTerminalChannelOneIsUnconnected) {
  TRecordingMachine m;
  // Channel 1 has no device, so only the byte sent on channel 0 reaches the terminal output.
  m.InOut.Asci0Transmit('K');
  m.InOut.Asci1Transmit('X');
  EXPECT_EQ(m.Terminal.Output, "K");

  EXPECT_FALSE(m.InOut.Asci0ReceiveReady());
  m.Terminal.Keys = {'a', 'b'};
  // Receive readiness follows the terminal's pending keys. Receiving takes the first key and
  // removes it from the queue, leaving 'b'.
  EXPECT_TRUE(m.InOut.Asci0ReceiveReady());
  EXPECT_EQ(m.InOut.Asci0Receive(), 'a');
  EXPECT_EQ(m.Terminal.Keys.size(), 1u);

  EXPECT_FALSE(m.InOut.Asci1ReceiveReady());
  // Neither DREQ input is asserted by this machine.
  EXPECT_FALSE(m.InOut.Dreq0());
  EXPECT_FALSE(m.InOut.Dreq1());
}

}  // namespace
