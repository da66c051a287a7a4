#pragma once
// The far end of serial channel 0 in the headless runner. Its output side
// (every byte sent: to the output writer, the log's writer, any taps, and
// past the text the run waits for) and its key side (the key queue) are separate; the port
// only joins them for the bus and tells the processor when a step must end
// its Step call: when the awaited text is complete, when the output fails,
// when the key queue runs low and wants refilling, and, on request, after
// every byte sent.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bus/devices.h"
#include "key_queue.h"
#include "output_writer.h"

class TZ180Cpu;

class TRunnerPort : public TTerminalPort {
 public:
  TRunnerPort(TOutputWriter& output, TKeyQueue& keys) : Output(output), Keys(keys) {}

  // The processor whose Step the port ends; none before this is called.
  void StopsCpu(TZ180Cpu& cpu) { Cpu = &cpu; }

  // --- Output side -------------------------------------------------------------
  void WriteChar(uint8_t value) override;
  // A second writer that gets every byte after the output (the --log file);
  // its failure or timeout ends the Step call as the output's does.
  void SetLog(TOutputWriter* log) { Log = log; }
  // Something else that sees every byte sent, after the output writer (a
  // screen, a log).
  void AddOutputTap(std::function<void(uint8_t)> tap) { Taps.push_back(std::move(tap)); }
  void WatchFor(const std::string& text) { Watched = text; }
  bool WatchedTextSeen() const { return Seen; }
  // Ends the Step call after every byte sent.
  void StopOnEveryByte(bool value) { StopOnByte = value; }

  // --- Key side ----------------------------------------------------------------
  uint8_t KeyAvailable() override { return Keys.KeyWaiting() ? 0xFF : 0x00; }
  uint8_t ReadKey() override;

  // Bytes sent and keys taken, so the runner can tell idleness.
  uint64_t Activity() const { return ActivityCount; }

 private:
  void Stop();

  TOutputWriter& Output;
  TOutputWriter* Log = nullptr;
  TKeyQueue& Keys;
  TZ180Cpu* Cpu = nullptr;
  std::vector<std::function<void(uint8_t)>> Taps;
  std::string Watched;
  std::string Tail;  // the last bytes sent, as long as Watched
  bool Seen = false;
  bool StopOnByte = false;
  uint64_t ActivityCount = 0;
};
