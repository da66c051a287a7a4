#pragma once
// A whole machine as one value (TMachineState), taken from a TMachine between
// two Step calls and given back to one in a single go, and its file: a
// versioned binary of tagged parts with their lengths and a checksum, so a
// truncated, damaged or foreign file is refused before anything changes.
//
// The floppy images stay files of their own: the state names them with their
// sizes and a digest of their bytes, and a state whose images have changed
// since is refused (or, when the caller says so, loaded with the images as
// they are now).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bus/memory_state.h"
#include "cpu/cpu_state.h"
#include "fdc/fdc_state.h"
#include "hdd/hdd_state.h"
#include "terminal/terminal_state.h"

class TMachine;

inline constexpr uint32_t kMachineStateVersion = 1;
// The file's suffix, for the desktop's chooser and the runner's help.
inline constexpr const char* kMachineStateSuffix = ".kzs";

struct TMachineState {
  TCpuState Cpu;
  TMemoryState Memory;
  TFdcState Fdc;
  TTerminalState Terminal;
  THddState Hdd;
};

// Fast and in memory: no file is read (the images' digests stay 0).
TMachineState CaptureMachineState(TMachine& machine);
// Gives the machine the state in one go. Only a state that was taken from a
// machine or read back by ReadMachineState, whose images the caller has
// checked; the drives take the images at the named paths as they are now.
void ApplyMachineState(TMachine& machine, const TMachineState& state);

// Why a state could not be written, read or loaded.
enum class TStateFault {
  None,
  Unreadable,    // the file cannot be opened or read (Detail: the system's reason)
  Unwritable,    // the file cannot be written (Detail: the system's reason)
  NotAState,     // not a machine state file at all
  Truncated,     // shorter than its own table of parts says
  Damaged,       // the checksum does not match, or a part does not read as one
  Version,       // written by another version of the format (FileVersion)
  ImageMissing,  // drive Drive's image Image (Drive 2: the hard disk's) is no longer there
  ImageResized,  // ... has another size now
  ImageChanged,  // ... has other contents now
};

struct TStateResult {
  TStateFault Fault = TStateFault::None;
  std::string Detail;
  uint32_t FileVersion = 0;
  int Drive = -1;
  std::string Image;
  bool Ok() const { return Fault == TStateFault::None; }
  bool ImageFault() const {
    return Fault == TStateFault::ImageMissing || Fault == TStateFault::ImageResized ||
           Fault == TStateFault::ImageChanged;
  }
};

// The problem in English for the command line, and as German sentences for
// the desktop; empty for no problem.
std::string StateProblemText(const TStateResult& result);
std::string StateProblemGerman(const TStateResult& result);
// The desktop's whole messages about the state file at `path`: it could not
// be saved or loaded, and the question whether to load a state whose disk
// images have changed with the images as they are now.
std::string StateSaveMessageGerman(const std::string& path, const TStateResult& result);
std::string StateLoadMessageGerman(const std::string& path, const TStateResult& result);
std::string StateImageQuestionGerman(const std::string& path, const TStateResult& result);

// The file's bytes, and back. Decoding checks everything before it hands out
// a state: a refusal leaves `state` untouched.
std::vector<uint8_t> EncodeMachineState(const TMachineState& state);
TStateResult DecodeMachineState(std::span<const uint8_t> bytes, TMachineState& state);

// The digest of a disk image's bytes (0 for a file that cannot be read).
uint64_t ImageDigest(const std::string& path, int64_t* size = nullptr, std::string* error = nullptr);
// Fills in the digests of the state's images from the files now, and names
// every file by its absolute path.
TStateResult DigestImages(TMachineState& state);
// The first drive whose image is not as the state found it.
TStateResult CheckImages(const TMachineState& state);

// A state file of the machine as it stands: the bytes to write.
TStateResult MachineStateFileBytes(TMachine& machine, std::vector<uint8_t>& bytes);
// Writes the machine's state to `path`, through a temporary file beside it,
// so an existing file stays whole until the new one is.
TStateResult SaveMachineState(TMachine& machine, const std::string& path);
// Reads and checks a state file; with `acceptChangedImages` an image that has
// changed since is no refusal.
TStateResult ReadMachineState(const std::string& path, TMachineState& state,
                              bool acceptChangedImages = false);
// ReadMachineState, then ApplyMachineState; the machine is untouched when it
// is refused.
TStateResult LoadMachineState(TMachine& machine, const std::string& path, bool acceptChangedImages = false);
