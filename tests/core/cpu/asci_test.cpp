// Serial channel timing, counted in clocks, in every way the clocks can reach
// the channels.

#include <gtest/gtest.h>

#include "cpu/peripheral_test_support.h"

using namespace periph;

TEST(AsciDerivedValues, FrameBitsAndBitClocks) {
  TTestMachine m;
  const uint8_t frameBits[8] = {9, 10, 10, 11, 10, 11, 11, 12};
  for (uint8_t mod = 0; mod < 8; ++mod) {
    WriteCntla(m.Cpu, 1, uint8_t(0x60 | mod));
    EXPECT_EQ(m.Cpu.Asci[1].FrameBits, frameBits[mod]) << "MOD " << int(mod);
  }
  const struct {
    uint8_t cntlb;
    uint32_t bitClocks;
  } cases[] = {
      {0x00, 160}, {0x01, 320},  {0x06, 10240},  {0x08, 640},
      {0x20, 480}, {0x28, 1920}, {0x2E, 122880}, {0x07, 0},  // SS = 7: every clock
      {0x2F, 0},   {0xD0, 160},                              // other bits play no part
  };
  for (const auto& c : cases) {
    WriteCntlb(m.Cpu, 0, c.cntlb);
    EXPECT_EQ(m.Cpu.Asci[0].BitClocks, c.bitClocks) << "CNTLB " << std::hex << int(c.cntlb);
  }
}

TEST(AsciDerivedValues, OnlyRecomputedWhenWritten) {
  TTestMachine m;
  WriteCntla(m.Cpu, 0, 0x64);
  WriteCntlb(m.Cpu, 0, 0x01);
  m.Cpu.Reset();  // loads CNTLA 0x08 and CNTLB 0x07 without recomputing
  EXPECT_EQ(m.Cpu.Asci[0].FrameBits, 10);
  EXPECT_EQ(m.Cpu.Asci[0].BitClocks, 320u);
}

class AsciTest : public PeripheralTest {};
KESTREL_ALL_ADVANCE_MODES(AsciTest);

TEST_P(AsciTest, CharacterTakesFrameBitsTimesBitClocks) {
  const struct {
    uint8_t cntla, cntlb;
    uint32_t clocks;  // from the TDR write to the terminal
  } cases[] = {
      {0x64, 0x00, 10 * 160},  // 8N1 at 160 clocks per bit
      {0x67, 0x07, 12},        // 8P2, a bit time at every clock
      {0x60, 0x01, 9 * 320},   // 7N1
      {0x65, 0x20, 11 * 480},  // 8N2 with the prescale bit
  };
  for (const auto& c : cases) {
    Cpu.Reset();
    Cpu.Asci[0] = TAsciChannel{};
    M.Terminal.Output.clear();
    WriteCntla(Cpu, 0, c.cntla);
    WriteCntlb(Cpu, 0, c.cntlb);
    WriteTdr(Cpu, 0, 'A');
    Run(c.clocks - 1);
    EXPECT_EQ(M.Terminal.Output, "") << "CNTLA " << std::hex << int(c.cntla);
    Run(1);
    EXPECT_EQ(M.Terminal.Output, "A") << "CNTLA " << std::hex << int(c.cntla);
  }
}

TEST_P(AsciTest, TdrMovesToTsrAtTheNextClock) {
  WriteCntla(Cpu, 0, 0x64);
  EXPECT_EQ(Cpu.Io.CNTLA[0], 0x6C);
  WriteCntlb(Cpu, 0, 0x00);
  WriteTdr(Cpu, 0, 'A');
  Run(1);
  EXPECT_TRUE(Cpu.Io.STAT[0] & StatTdre);
  EXPECT_FALSE(Cpu.Asci[0].TsrEmpty);
  EXPECT_EQ(Cpu.Asci[0].TSR, 'A');
}

TEST_P(AsciTest, FirstBitTimeIsShortenedByClocksAlreadyCounted) {
  WriteCntla(Cpu, 0, 0x64);
  WriteCntlb(Cpu, 0, 0x00);
  Run(100);
  WriteTdr(Cpu, 0, 'A');
  Run(1499);
  EXPECT_EQ(M.Terminal.Output, "");
  Run(1);
  EXPECT_EQ(M.Terminal.Output, "A");
}

TEST_P(AsciTest, TdrIsDoubleBuffered) {
  WriteCntla(Cpu, 0, 0x64);
  WriteCntlb(Cpu, 0, 0x00);
  WriteTdr(Cpu, 0, 'A');
  Run(1);
  WriteTdr(Cpu, 0, 'B');  // accepted at once: A has moved on into TSR
  WriteTdr(Cpu, 0, 'C');  // overwrites B, still waiting in TDR
  Run(1599);
  EXPECT_EQ(M.Terminal.Output, "A");
  EXPECT_FALSE(Cpu.Io.STAT[0] & StatTdre);
  Run(1);
  EXPECT_TRUE(Cpu.Io.STAT[0] & StatTdre);
  Run(1598);
  EXPECT_EQ(M.Terminal.Output, "A");
  Run(1);
  EXPECT_EQ(M.Terminal.Output, "AC");
}

TEST_P(AsciTest, KeyReachesRdrOneClockAfterItsFrame) {
  M.Terminal.Keys = {'k'};
  WriteCntla(Cpu, 0, 0x44);  // receiver only
  WriteCntlb(Cpu, 0, 0x00);
  Run(1599);
  EXPECT_EQ(M.Terminal.Keys.size(), 1u);
  Run(1);
  EXPECT_TRUE(M.Terminal.Keys.empty());
  EXPECT_TRUE(Cpu.Asci[0].RsrFull);
  EXPECT_FALSE(Cpu.Io.STAT[0] & StatRdrf);
  Run(1);
  EXPECT_TRUE(Cpu.Io.STAT[0] & StatRdrf);
  EXPECT_EQ(Cpu.Io.RDR[0], 'k');
  EXPECT_EQ(ReadRdr(Cpu, 0), 'k');
}

TEST_P(AsciTest, ReceiverCountsOnlyWhileAKeyIsWaiting) {
  WriteCntla(Cpu, 0, 0x44);
  WriteCntlb(Cpu, 0, 0x00);
  Run(5 * 160);
  M.Terminal.Keys = {'k'};
  Run(10 * 160 - 1);
  EXPECT_FALSE(Cpu.Asci[0].RsrFull);
  Run(1);
  EXPECT_TRUE(Cpu.Asci[0].RsrFull);
}

TEST_P(AsciTest, OverrunKeepsTheKeyInRsr) {
  M.Terminal.Keys = {'x', 'y', 'z'};
  WriteCntla(Cpu, 0, 0x64);
  WriteCntlb(Cpu, 0, 0x00);
  Run(1601);
  EXPECT_EQ(Cpu.Io.RDR[0], 'x');
  // y is counted from the first bit time after RSR was freed (clock 1760).
  Run(3199 - 1601);
  EXPECT_FALSE(Cpu.Io.STAT[0] & StatOvrn);
  Run(1);
  EXPECT_TRUE(Cpu.Io.STAT[0] & StatOvrn);
  EXPECT_TRUE(Cpu.Asci[0].RsrFull);
  EXPECT_EQ(Cpu.Asci[0].RSR, 'y');
  // While RSR is held nothing more is taken from the terminal.
  Run(20000);
  EXPECT_EQ(M.Terminal.Keys.size(), 1u);
  EXPECT_EQ(Cpu.Io.RDR[0], 'x');

  EXPECT_EQ(ReadRdr(Cpu, 0), 'x');
  Run(1);
  EXPECT_TRUE(Cpu.Io.STAT[0] & StatRdrf);
  EXPECT_EQ(Cpu.Io.RDR[0], 'y');
  EXPECT_TRUE(Cpu.Io.STAT[0] & StatOvrn);  // until the program resets it
  WriteCntla(Cpu, 0, 0x64);
  EXPECT_FALSE(Cpu.Io.STAT[0] & StatOvrn);
}

TEST_P(AsciTest, InterruptRequestRaisedAtEveryBitTimeWhileItsConditionHolds) {
  WriteCntla(Cpu, 0, 0x64);
  WriteCntlb(Cpu, 0, 0x00);
  Run(1600);
  EXPECT_EQ(Cpu.InterruptRequests, 0) << "TIE clear: TDRE alone requests nothing";

  WriteStat(Cpu, 0, StatTie);  // TDRE is set: nothing to send
  for (int bitTime = 0; bitTime < 3; ++bitTime) {
    Run(159);
    EXPECT_EQ(Cpu.InterruptRequests, 0);
    Run(1);
    EXPECT_EQ(Cpu.InterruptRequests, 1 << IrqAsci0);
    Cpu.InterruptRequests = 0;  // as acceptance would
  }

  // A character waiting in TDR: no transmit request until it moves on.
  WriteStat(Cpu, 0, 0x00);
  WriteCntlb(Cpu, 0, 0x07);
  WriteTdr(Cpu, 0, 'A');
  Run(1);
  WriteTdr(Cpu, 0, 'B');
  WriteStat(Cpu, 0, StatTie);
  Run(9);
  EXPECT_EQ(Cpu.InterruptRequests, 0);

  // Receive side: RIE with RDRF set requests at every bit time.
  WriteStat(Cpu, 0, StatRie);
  M.Terminal.Keys = {'k'};
  Run(40);
  ASSERT_TRUE(Cpu.Io.STAT[0] & StatRdrf);
  Cpu.InterruptRequests = 0;
  Run(1);
  EXPECT_EQ(Cpu.InterruptRequests, 1 << IrqAsci0);
}

TEST_P(AsciTest, IdleChannelStandsStill) {
  WriteCntla(Cpu, 0, 0x64);
  WriteCntlb(Cpu, 0, 0x00);
  Run(70);
  WriteCntla(Cpu, 0, 0x08);  // TE and RE clear
  WriteStat(Cpu, 0, StatTie | StatRie);
  WriteTdr(Cpu, 0, 'A');
  M.Terminal.Keys = {'k'};
  Run(10000);
  EXPECT_FALSE(Cpu.Io.STAT[0] & StatTdre);
  EXPECT_TRUE(Cpu.Asci[0].TsrEmpty);
  EXPECT_EQ(M.Terminal.Keys.size(), 1u);
  EXPECT_EQ(Cpu.Asci[0].ClockCount, 70u);
  EXPECT_EQ(Cpu.InterruptRequests, 0);

  WriteCntla(Cpu, 0, 0x20);  // transmitter only: it resumes from the count held
  Run(1);
  EXPECT_EQ(Cpu.Asci[0].TSR, 'A');
  Run(1600 - 70 - 1);
  EXPECT_EQ(M.Terminal.Output, "A");
  EXPECT_EQ(M.Terminal.Keys.size(), 1u);
}

TEST_P(AsciTest, ChannelOneDiscardsAndNeverReceives) {
  M.Terminal.Keys = {'k'};
  WriteCntla(Cpu, 1, 0x64);
  WriteCntlb(Cpu, 1, 0x07);
  WriteStat(Cpu, 1, StatTie | StatRie);
  WriteTdr(Cpu, 1, 'A');
  Run(9);
  EXPECT_FALSE(Cpu.Asci[1].TsrEmpty);
  Cpu.InterruptRequests = 0;
  Run(1);
  EXPECT_TRUE(Cpu.Asci[1].TsrEmpty);
  EXPECT_EQ(M.Terminal.Output, "");
  EXPECT_EQ(M.Terminal.Keys.size(), 1u);
  EXPECT_FALSE(Cpu.Io.STAT[1] & StatRdrf);
  EXPECT_EQ(Cpu.InterruptRequests, 1 << IrqAsci1);
}

// Shortening the frame while a character is on its way must not strand it:
// the character completes at the next bit time.
TEST_P(AsciTest, ShorterFrameMidCharacterCompletesAtTheNextBitTime) {
  M.Terminal.Keys = {'k'};
  WriteCntla(Cpu, 0, 0x67);  // 12 bits
  WriteCntlb(Cpu, 0, 0x07);
  WriteTdr(Cpu, 0, 'A');
  Run(11);
  EXPECT_EQ(Cpu.Asci[0].TransmitBitCount, 11);
  EXPECT_EQ(Cpu.Asci[0].ReceiveBitCount, 11);
  WriteCntla(Cpu, 0, 0x60);  // 9 bits
  Run(1);
  EXPECT_EQ(M.Terminal.Output, "A");
  EXPECT_TRUE(Cpu.Asci[0].RsrFull);
  EXPECT_EQ(Cpu.Asci[0].RSR, 'k');
}
