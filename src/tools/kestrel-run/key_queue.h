#pragma once
// The key side of the runner's terminal: keys waiting for serial channel 0's
// receiver, from a typed text or read ahead from an input descriptor. Input
// is read only when the queue runs low, and never more than a small buffer
// ahead, so an endless input (a pipe that never ends, /dev/zero) is taken
// as fast as the machine takes keys and memory stays flat.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TKeyQueue {
 public:
  // At most this many keys are read ahead from the input descriptor.
  static constexpr size_t kReadAhead = 4096;
  // Below this many keys waiting, the queue wants more.
  static constexpr size_t kLowWater = 1024;

  // inputFd is read without blocking by Refill(); -1 for none.
  explicit TKeyQueue(int inputFd);

  // Queues the whole text (the command line's --type), however long.
  void Type(const std::string& text);

  bool KeyWaiting() const { return Head != Keys.size(); }
  // The next key, or 0x00 when none is waiting.
  uint8_t TakeKey();
  size_t Waiting() const { return Keys.size() - Head; }
  // The keys waiting, oldest first (what a saved machine has yet to take).
  std::string WaitingKeys() const { return {Keys.begin() + ptrdiff_t(Head), Keys.end()}; }

  // The input has not ended and fewer than kLowWater keys are waiting.
  bool WantsRefill() const { return !InputEnded && Waiting() < kLowWater; }
  // Reads what the input has ready, up to kReadAhead keys waiting; never blocks.
  void Refill();
  // No more keys will come: the input has ended and every key has been taken.
  bool Exhausted() const { return InputEnded && !KeyWaiting(); }
  // The input could not be read (a folder, an I/O error): no more keys come
  // from it, and that is no end of input but a failure, with the system's
  // reason.
  bool Failed() const { return !Error.empty(); }
  const std::string& ErrorText() const { return Error; }

  // Bytes the queue holds on to, taken keys included (for the bound tests).
  size_t HeldBytes() const { return Keys.capacity(); }

 private:
  int InputFd;
  bool InputEnded;
  std::string Error;
  std::vector<uint8_t> Keys;  // taken keys before Head, waiting keys from it
  size_t Head = 0;
};
