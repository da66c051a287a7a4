#include "runner_port.h"

#include "cpu/z180_cpu.h"

void TRunnerPort::Stop() {
  if (Cpu) Cpu->RequestStop();
}

void TRunnerPort::WriteChar(uint8_t value) {
  ++ActivityCount;
  if (!Output.Write(value)) Stop();  // failed or timed out: the run ends here
  if (Log && !Log->Write(value)) Stop();
  for (const auto& tap : Taps) tap(value);
  if (!Watched.empty() && !Seen) {
    Tail.push_back(char(value));
    if (Tail.size() > Watched.size()) Tail.erase(0, Tail.size() - Watched.size());
    Seen = Tail == Watched;
    if (Seen) Stop();
  }
  if (StopOnByte) Stop();
}

uint8_t TRunnerPort::ReadKey() {
  if (!Keys.KeyWaiting()) return 0x00;
  ++ActivityCount;
  const uint8_t key = Keys.TakeKey();
  // Refilled between Step calls, before the receiver can find the queue empty.
  if (Keys.WantsRefill()) Stop();
  return key;
}
