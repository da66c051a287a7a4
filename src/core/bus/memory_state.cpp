/*
 * Copies every field of a TSystemMemory into a TMemoryState value and back. TMemoryStateAccess is
 * a friend of TSystemMemory, so it can reach the private fields. The two free functions forward to
 * it, so callers need no friendship.
 */
#include "bus/memory_state.h"

struct TMemoryStateAccess {
  static TMemoryState Capture(const TSystemMemory& m) {
    TMemoryState s;
    s.RamSize = m.RamSize_;
    s.RomSize = m.RomSize_;
    s.RomEnabled = m.RomEnabled_;
    s.ReloadOnEnable = m.ReloadOnEnable_;
    s.FullAdressDecode = m.FullAdressDecode_;
    s.LastLoadSucceeded = m.LastLoadSucceeded_;
    s.RomImageFile = m.RomImageFile_;
    s.Ram = m.Ram;
    s.Rom = m.Rom;
    return s;
  }

  static void Apply(TSystemMemory& m, const TMemoryState& s) {
    // The byte vectors are taken as stored, and the sizes come from the state's own fields, not
    // from the vectors' lengths.
    m.Ram = s.Ram;
    m.Rom = s.Rom;
    m.RamSize_ = s.RamSize;
    m.RomSize_ = s.RomSize;
    m.RomEnabled_ = s.RomEnabled;
    m.ReloadOnEnable_ = s.ReloadOnEnable;
    m.FullAdressDecode_ = s.FullAdressDecode;
    m.LastLoadSucceeded_ = s.LastLoadSucceeded;
    m.RomImageFile_ = s.RomImageFile;
    // A new generation: the processor rebuilds its page pointers.
    m.UpdatePlainRam();
  }
};

TMemoryState CaptureMemoryState(const TSystemMemory& memory) { return TMemoryStateAccess::Capture(memory); }

void ApplyMemoryState(TSystemMemory& memory, const TMemoryState& state) {
  TMemoryStateAccess::Apply(memory, state);
}
