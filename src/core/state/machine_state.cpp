/*
 * Turns a whole emulated machine into one self-checking byte file and back again. Capture and
 * Apply copy each device's state out of the machine and into it. Encode writes each device's
 * fields in a fixed order into its own tagged part. It puts magic, version, part count and a table
 * of tags and lengths in front, and a digest of everything before it at the end. Decode checks
 * that frame before reading any part, and replaces the caller's state only once all five parts
 * have read cleanly. Image files named by the state are made absolute and digested when saving,
 * and compared when loading unless the caller accepts changed images.
 */
#include "state/machine_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "machine/machine.h"
#include "state/state_stream.h"

namespace {

// The first eight bytes of every file; DecodeMachineState compares them before anything else and
// tells a foreign file from a cut-short one by them.
constexpr std::array<uint8_t, 8> kMagic = {'K', 'E', 'S', 'T', 'R', 'E', 'L', 'Z'};
// Caps the part count read from a header, so a damaged count cannot make the decoder walk a huge
// table; the encoder writes five.
constexpr uint32_t kMaxParts = 16;
// Magic, version, number of parts; each part's tag and length; the checksum.
constexpr size_t kHeaderBytes = 8 + 4 + 4;
// Each table entry is a 32-bit tag followed by a 64-bit byte length.
constexpr size_t kPartEntryBytes = 4 + 8;
// The digest at the very end of the file, over all bytes before it.
constexpr size_t kChecksumBytes = 8;
// Nothing a state holds comes near these.
constexpr uint64_t kMaxPathBytes = 4096;
// Upper bound passed to String when the keyboard queue is read: 16 MiB.
constexpr uint64_t kMaxKeyBytes = 1u << 24;

// Packs four characters with the first in the lowest byte; the literal's terminating NUL is not
// used.
constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
         uint32_t(uint8_t(name[3])) << 24;
}
// Part tags; names shorter than four characters are padded with a space.
constexpr uint32_t kTagCpu = Tag("CPU "), kTagMemory = Tag("MEM "), kTagFdc = Tag("FDC "),
                   kTagTerminal = Tag("TERM"), kTagHdd = Tag("HDD ");
// The drive number of the hard disk in a TStateResult.
constexpr int kHardDisk = 2;

// ------------------------------------------------------------------ processor

void WriteCpu(TStateWriter& w, const TCpuState& s) {
  // Fields go out in a fixed order with no names or markers; ReadCpu must read the same fields
  // with the same widths in the same order, or every later field in the part shifts.
  w.U32(s.MachineCycles);
  w.U32(s.ClockCycles);
  w.U32(s.WaitCycles);
  w.U32(s.IoWaits);
  w.U32(s.MemoryWaits);
  const TZ180Registers& r = s.Regs;
  // Twelve 16-bit registers: the main set, the alternate set, then IX, IY, SP and PC.
  for (const uint16_t v : {r.AF, r.BC, r.DE, r.HL, r.AF_, r.BC_, r.DE_, r.HL_, r.IX, r.IY, r.SP, r.PC})
    w.U16(v);
  w.U8(r.I);
  w.U8(r.R);
  const TOnChipRegisters& io = s.Io;
  // The serial registers are grouped per channel: all five for channel 0, then all five for
  // channel 1.
  for (unsigned n = 0; n < 2; ++n) {
    w.U8(io.CNTLA[n]);
    w.U8(io.CNTLB[n]);
    w.U8(io.STAT[n]);
    w.U8(io.TDR[n]);
    w.U8(io.RDR[n]);
  }
  w.U8(io.CNTR);
  w.U8(io.TRD);
  for (unsigned n = 0; n < 2; ++n) {
    w.U16(io.TMDR[n]);
    w.U16(io.RLDR[n]);
  }
  w.U8(io.TCR);
  w.U8(io.FRC);
  for (const uint32_t v : {io.SAR0, io.DAR0, io.BCR0, io.MAR1}) w.U32(v);
  w.U16(io.IAR1);
  w.U32(io.BCR1);
  for (const uint8_t v :
       {io.DSTAT, io.DMODE, io.DCNTL, io.IL, io.ITC, io.RCR, io.CBR, io.BBR, io.CBAR, io.OMCR, io.ICR})
    w.U8(v);
  for (const bool v : {s.IFF1, s.IFF2, s.Sleeping, s.SleepPending, s.Halted, s.HaltPending}) w.Bool(v);
  w.U8(s.InterruptMode);
  w.U8(s.InterruptRequests);
  // One record per entry of s.Asci; ReadCpu iterates the same array, so both sides agree on the
  // count.
  for (const TAsciChannel& a : s.Asci) {
    w.U32(a.BitClocks);
    w.U32(a.ClockCount);
    w.U8(a.FrameBits);
    w.U8(a.TransmitBitCount);
    w.U8(a.ReceiveBitCount);
    w.U8(a.TSR);
    w.Bool(a.TsrEmpty);
    w.U8(a.RSR);
    w.Bool(a.RsrFull);
  }
  w.U8(s.PrescalerCount);
  for (unsigned n = 0; n < 2; ++n) {
    w.U8(s.TmdrLatch[n]);
    w.Bool(s.TmdrLatchPending[n]);
  }
  w.Bool(s.Dma0Burst);
  w.Bool(s.Dma0Held);
  w.U64(s.InstructionCount);
  w.U64(s.TotalClocks);
}

// Mirrors WriteCpu field by field. Only the interrupt mode is range-checked; every other byte is
// taken as stored.
void ReadCpu(TStateReader& rd, TCpuState& s) {
  s.MachineCycles = rd.U32();
  s.ClockCycles = rd.U32();
  s.WaitCycles = rd.U32();
  s.IoWaits = rd.U32();
  s.MemoryWaits = rd.U32();
  TZ180Registers& r = s.Regs;
  for (uint16_t* v : {&r.AF, &r.BC, &r.DE, &r.HL, &r.AF_, &r.BC_, &r.DE_, &r.HL_, &r.IX, &r.IY, &r.SP, &r.PC})
    *v = rd.U16();
  r.I = rd.U8();
  r.R = rd.U8();
  TOnChipRegisters& io = s.Io;
  for (unsigned n = 0; n < 2; ++n) {
    io.CNTLA[n] = rd.U8();
    io.CNTLB[n] = rd.U8();
    io.STAT[n] = rd.U8();
    io.TDR[n] = rd.U8();
    io.RDR[n] = rd.U8();
  }
  io.CNTR = rd.U8();
  io.TRD = rd.U8();
  for (unsigned n = 0; n < 2; ++n) {
    io.TMDR[n] = rd.U16();
    io.RLDR[n] = rd.U16();
  }
  io.TCR = rd.U8();
  io.FRC = rd.U8();
  for (uint32_t* v : {&io.SAR0, &io.DAR0, &io.BCR0, &io.MAR1}) *v = rd.U32();
  io.IAR1 = rd.U16();
  io.BCR1 = rd.U32();
  for (uint8_t* v : {&io.DSTAT, &io.DMODE, &io.DCNTL, &io.IL, &io.ITC, &io.RCR, &io.CBR, &io.BBR, &io.CBAR,
                     &io.OMCR, &io.ICR})
    *v = rd.U8();
  for (bool* v : {&s.IFF1, &s.IFF2, &s.Sleeping, &s.SleepPending, &s.Halted, &s.HaltPending}) *v = rd.Bool();
  s.InterruptMode = rd.U8();
  // Modes 0, 1 and 2 are accepted; anything higher throws, and DecodeMachineState turns the throw
  // into a Damaged result naming the processor part.
  if (s.InterruptMode > 2) throw TStateFormatError("interrupt mode " + std::to_string(s.InterruptMode));
  s.InterruptRequests = rd.U8();
  for (TAsciChannel& a : s.Asci) {
    a.BitClocks = rd.U32();
    a.ClockCount = rd.U32();
    a.FrameBits = rd.U8();
    a.TransmitBitCount = rd.U8();
    a.ReceiveBitCount = rd.U8();
    a.TSR = rd.U8();
    a.TsrEmpty = rd.Bool();
    a.RSR = rd.U8();
    a.RsrFull = rd.Bool();
  }
  s.PrescalerCount = rd.U8();
  for (unsigned n = 0; n < 2; ++n) {
    s.TmdrLatch[n] = rd.U8();
    s.TmdrLatchPending[n] = rd.Bool();
  }
  s.Dma0Burst = rd.Bool();
  s.Dma0Held = rd.Bool();
  s.InstructionCount = rd.U64();
  s.TotalClocks = rd.U64();
}

// --------------------------------------------------------------------- memory

bool RamSizeValid(uint32_t size) {
  // Zero, or a power of two from 64 KiB to 1 MiB. Example: 131072 passes; 98304 fails because
  // 98304 & 98303 is nonzero.
  return size == 0 || (size >= 65536 && size <= 1048576 && (size & (size - 1)) == 0);
}
bool RomSizeValid(uint32_t size) {
  // Zero, or a power of two from 4 KiB to 32 KiB.
  return size == 0 || (size >= 4096 && size <= 32768 && (size & (size - 1)) == 0);
}

void WriteMemory(TStateWriter& w, const TMemoryState& s) {
  w.U32(s.RamSize);
  w.U32(s.RomSize);
  for (const bool v : {s.RomEnabled, s.ReloadOnEnable, s.FullAdressDecode, s.LastLoadSucceeded}) w.Bool(v);
  w.String(s.RomImageFile);
  w.Block(s.Ram);
  w.Block(s.Rom);
}

// The sizes are checked before the blocks are read, so Block is never asked for more than 1 MiB of
// RAM or 32 KiB of ROM.
void ReadMemory(TStateReader& rd, TMemoryState& s) {
  s.RamSize = rd.U32();
  s.RomSize = rd.U32();
  if (!RamSizeValid(s.RamSize)) throw TStateFormatError("a RAM of " + std::to_string(s.RamSize) + " bytes");
  if (!RomSizeValid(s.RomSize)) throw TStateFormatError("a ROM of " + std::to_string(s.RomSize) + " bytes");
  for (bool* v : {&s.RomEnabled, &s.ReloadOnEnable, &s.FullAdressDecode, &s.LastLoadSucceeded})
    *v = rd.Bool();
  s.RomImageFile = rd.String(kMaxPathBytes);
  s.Ram = rd.Block(s.RamSize);
  s.Rom = rd.Block(s.RomSize);
  // Block may give back fewer bytes than asked; a short block is rejected here rather than left as
  // memory smaller than its recorded size.
  if (s.Ram.size() != s.RamSize || s.Rom.size() != s.RomSize)
    throw TStateFormatError("the memory's bytes are not its size");
}

// ----------------------------------------------------------- floppy controller

void WriteFdc(TStateWriter& w, const TFdcState& s) {
  // The order here is the order ReadFdc reads; change both together.
  for (const uint8_t v : {s.Status, s.Track, s.TargetTrack, s.Sector, s.Data}) w.U8(v);
  w.U32(s.ByteCount);
  w.U8(s.AuxStatus);
  w.U8(s.DriveControl);
  for (const bool v : {s.StepIn, s.MultiSector, s.ReadActive, s.WriteActive, s.IntrqClearOnCommand,
                       s.TypeIStatus, s.WriteCommandGiven, s.Accessed})
    w.Bool(v);
  for (const TFdcDriveState& d : s.Drives) {
    for (const int32_t v : {d.Geometry.Sides, d.Geometry.Tracks, d.Geometry.Sectors, d.Geometry.SectorBytes})
      w.I32(v);
    w.String(d.ImageName);
    w.I32(d.ImageSize);
    w.Bool(d.DiskChanged);
    w.U64(d.ImageDigest);
  }
  w.I32(s.SelectedIndex);
  w.Bool(s.MotorOn);
  w.Bool(s.DiskChanged);
  w.Bool(s.TransferOpen);
  w.I64(s.Position);
  w.I64(s.TransferLimit);
  w.U64(s.ByteDeadline);
  w.U8(s.Pending);
  for (const int32_t v : {s.CommandTimerMs, s.MotorTimerMs, s.LedTimerMs}) w.I32(v);
}

// Geometry, image size, selected drive, pending step and timers are range-checked, so a damaged
// part fails here and never reaches the controller through Apply.
void ReadFdc(TStateReader& rd, TFdcState& s) {
  for (uint8_t* v : {&s.Status, &s.Track, &s.TargetTrack, &s.Sector, &s.Data}) *v = rd.U8();
  s.ByteCount = rd.U32();
  s.AuxStatus = rd.U8();
  s.DriveControl = rd.U8();
  for (bool* v : {&s.StepIn, &s.MultiSector, &s.ReadActive, &s.WriteActive, &s.IntrqClearOnCommand,
                  &s.TypeIStatus, &s.WriteCommandGiven, &s.Accessed})
    *v = rd.Bool();
  for (TFdcDriveState& d : s.Drives) {
    for (int32_t* v : {&d.Geometry.Sides, &d.Geometry.Tracks, &d.Geometry.Sectors, &d.Geometry.SectorBytes})
      *v = rd.I32();
    if (CheckGeometry(d.Geometry) != TGeometryFault::None)
      throw TStateFormatError("a drive geometry of " + GeometryProblem(d.Geometry));
    d.ImageName = rd.String(kMaxPathBytes);
    d.ImageSize = rd.I32();
    // A negative size is rejected, and so is a nonzero size with no image name; a named image of
    // size 0 passes.
    if (d.ImageSize < 0 || (d.ImageName.empty() && d.ImageSize != 0))
      throw TStateFormatError("an image of " + std::to_string(d.ImageSize) + " bytes");
    d.DiskChanged = rd.Bool();
    d.ImageDigest = rd.U64();
  }
  s.SelectedIndex = rd.I32();
  // -1 is the only negative value allowed; 0 and 1 index the two drives.
  if (s.SelectedIndex < -1 || s.SelectedIndex > 1)
    throw TStateFormatError("drive " + std::to_string(s.SelectedIndex) + " selected");
  s.MotorOn = rd.Bool();
  s.DiskChanged = rd.Bool();
  s.TransferOpen = rd.Bool();
  s.Position = rd.I64();
  s.TransferLimit = rd.I64();
  s.ByteDeadline = rd.U64();
  // The < 0 test comes first so that -1 never indexes Drives; an open transfer needs a selected
  // drive that has an image.
  if (s.TransferOpen && (s.SelectedIndex < 0 || s.Drives[size_t(s.SelectedIndex)].ImageName.empty()))
    throw TStateFormatError("a transfer without an image");
  s.Pending = rd.U8();
  if (s.Pending > TFdcState::kLastPending) throw TStateFormatError("an unknown command step");
  // -1 passes as the one allowed negative value; -2 or lower throws.
  for (int32_t* v : {&s.CommandTimerMs, &s.MotorTimerMs, &s.LedTimerMs}) {
    *v = rd.I32();
    if (*v < -1) throw TStateFormatError("a timer at " + std::to_string(*v) + " ms");
  }
}

// ------------------------------------------------------------------- terminal

void WriteTerminal(TStateWriter& w, const TTerminalState& s) {
  // Each row goes out as a block. ReadTerminal asks Block for each row's own size, so both sides
  // rely on the same grid dimensions in TTerminalState.
  for (const auto& row : s.Chars) w.Block(row);
  for (const auto& row : s.Styles) w.Block(row);
  // The whole foreground grid first, then the whole background grid, each cell as 32 bits.
  for (const auto& grid : {&s.Foregrounds, &s.Backgrounds})
    for (const auto& row : *grid)
      for (const TCellColour c : row) w.U32(c);
  for (const uint64_t line : s.RowLines) w.U64(line);
  w.U64(s.NextRowLine);
  w.I32(s.CursorRow);
  w.I32(s.CursorColumn);
  w.U8(s.CursorGlyph);
  w.Bool(s.CursorPhase);
  w.String(s.KeyboardQueue);
  w.Bool(s.UseCrLf);
  w.Bool(s.LocalEcho);
  w.U32(s.CurrentForeground);
  w.U32(s.CurrentBackground);
  w.U8(s.CurrentStyle);
  // The parser state goes out as its underlying number; ReadTerminal range-checks it before
  // casting back.
  w.U8(uint8_t(s.ParserState));
  w.I32(s.Param1);
  w.I32(s.Param2);
  w.I32(s.PendingRow);
}

void ReadTerminal(TStateReader& rd, TTerminalState& s) {
  // Copies each row from a block of exactly that row's width into the fixed-size row; a short
  // block throws instead of leaving the row half filled.
  const auto readRows = [&](auto& grid) {
    for (auto& row : grid) {
      const std::vector<uint8_t> bytes = rd.Block(row.size());
      if (bytes.size() != row.size()) throw TStateFormatError("a screen row of another width");
      std::copy(bytes.begin(), bytes.end(), row.begin());
    }
  };
  readRows(s.Chars);
  readRows(s.Styles);
  for (auto* grid : {&s.Foregrounds, &s.Backgrounds})
    for (auto& row : *grid)
      for (TCellColour& c : row) c = rd.U32();
  for (uint64_t& line : s.RowLines) line = rd.U64();
  s.NextRowLine = rd.U64();
  s.CursorRow = rd.I32();
  s.CursorColumn = rd.I32();
  // Cursor positions are 1-based: rows 1..Rows and columns 1..Columns. A 0 or anything past the
  // edge throws.
  if (s.CursorRow < 1 || s.CursorRow > TSystemTerminal::Rows || s.CursorColumn < 1 ||
      s.CursorColumn > TSystemTerminal::Columns)
    throw TStateFormatError("the cursor off the screen");
  s.CursorGlyph = rd.U8();
  s.CursorPhase = rd.Bool();
  s.KeyboardQueue = rd.String(kMaxKeyBytes);
  s.UseCrLf = rd.Bool();
  s.LocalEcho = rd.Bool();
  s.CurrentForeground = rd.U32();
  s.CurrentBackground = rd.U32();
  s.CurrentStyle = rd.U8();
  const uint8_t parser = rd.U8();
  // Values up to EscYColumn are accepted, so the cast below happens only after this check.
  if (parser > uint8_t(TSystemTerminal::TParserState::EscYColumn))
    throw TStateFormatError("an unknown parser state");
  s.ParserState = TSystemTerminal::TParserState(parser);
  s.Param1 = rd.I32();
  s.Param2 = rd.I32();
  s.PendingRow = rd.I32();
}

// ------------------------------------------------------------------ hard disk

void WriteHdd(TStateWriter& w, const THddState& s) {
  const TSystemHdd::TRegisters& r = s.Regs;
  for (const uint8_t v : {r.Error, r.Features, r.Count, r.Lba0, r.Lba1, r.Lba2, r.Head, r.Status}) w.U8(v);
  for (const bool v : {s.Enabled, s.EightBit, s.Standby}) w.Bool(v);
  w.I32(s.Heads);
  w.I32(s.SectorsPerTrack);
  for (const uint8_t v : {s.Phase, s.Pending, s.Command}) w.U8(v);
  w.U64(s.BusyUntil);
  w.U32(s.Remaining);
  w.I64(s.Sector);
  w.U8(s.PendingError);
  w.U16(s.BufferPos);
  w.Block(s.Buffer);
  w.Bool(s.Accessed);
  w.String(s.ImageName);
  w.I64(s.ImageSectors);
  w.U64(s.ImageDigest);
  w.Bool(s.FileOpen);
  w.Bool(s.FileForWriting);
  w.I32(s.LightTimerMs);
}

// Mirrors WriteHdd. The geometry, command steps, buffer position, image size and timer are
// range-checked before Apply can see them.
void ReadHdd(TStateReader& rd, THddState& s) {
  TSystemHdd::TRegisters& r = s.Regs;
  for (uint8_t* v : {&r.Error, &r.Features, &r.Count, &r.Lba0, &r.Lba1, &r.Lba2, &r.Head, &r.Status})
    *v = rd.U8();
  for (bool* v : {&s.Enabled, &s.EightBit, &s.Standby}) *v = rd.Bool();
  s.Heads = rd.I32();
  s.SectorsPerTrack = rd.I32();
  // 1 to 16 heads and 1 to 255 sectors per track are accepted.
  if (s.Heads < 1 || s.Heads > 16 || s.SectorsPerTrack < 1 || s.SectorsPerTrack > 255)
    throw TStateFormatError("a card of " + std::to_string(s.Heads) + " heads and " +
                            std::to_string(s.SectorsPerTrack) + " sectors per track");
  s.Phase = rd.U8();
  s.Pending = rd.U8();
  s.Command = rd.U8();
  if (s.Phase > THddState::kLastPhase || s.Pending > THddState::kLastPending ||
      s.Command > THddState::kLastCommand)
    throw TStateFormatError("an unknown command step");
  s.BusyUntil = rd.U64();
  s.Remaining = rd.U32();
  s.Sector = rd.I64();
  s.PendingError = rd.U8();
  s.BufferPos = rd.U16();
  // BufferPos may equal SectorBytes, one past the last byte, but not more.
  if (s.BufferPos > TSystemHdd::SectorBytes) throw TStateFormatError("a place past the sector buffer");
  const std::vector<uint8_t> buffer = rd.Block(s.Buffer.size());
  if (buffer.size() != s.Buffer.size()) throw TStateFormatError("a sector buffer of another size");
  std::copy(buffer.begin(), buffer.end(), s.Buffer.begin());
  s.Accessed = rd.Bool();
  s.ImageName = rd.String(kMaxPathBytes);
  s.ImageSectors = rd.I64();
  // The image must hold 0..MaxSectors sectors, and exactly 0 when no image is named.
  if (s.ImageSectors < 0 || s.ImageSectors > TSystemHdd::MaxSectors ||
      (s.ImageName.empty() && s.ImageSectors))
    throw TStateFormatError("a card of " + std::to_string(s.ImageSectors) + " sectors");
  s.ImageDigest = rd.U64();
  s.FileOpen = rd.Bool();
  s.FileForWriting = rd.Bool();
  if (s.FileOpen && s.ImageName.empty()) throw TStateFormatError("a transfer without a card");
  s.LightTimerMs = rd.I32();
  if (s.LightTimerMs < -1) throw TStateFormatError("a timer at " + std::to_string(s.LightTimerMs) + " ms");
}

// ---------------------------------------------------------------------- files

std::string SystemError(int error) { return std::strerror(error); }

// Type check and reading use one descriptor, so both see the same file. On failure the descriptor
// is closed, error holds the reason and false is returned.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(errno);
    return false;
  }
  struct stat info {};
  // Only regular files are read: a folder reports the system's is-a-directory text, any other
  // non-regular file a fixed text.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? SystemError(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  // Cleared only after the checks pass, so after an open or type failure bytes still holds what
  // the caller passed in.
  bytes.clear();
  // Reads 64 KiB at a time until read returns 0.
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = SystemError(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return true;
}

// Loops because write may accept fewer bytes than given. EINTR is retried; any other negative
// result or a zero result reports failure.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

// Copies each of the five devices into one value that can be encoded or applied later.
TMachineState CaptureMachineState(TMachine& machine) {
  TMachineState state;
  state.Cpu = CaptureCpuState(machine.Cpu());
  state.Memory = CaptureMemoryState(machine.Memory());
  state.Fdc = CaptureFdcState(machine.Fdc());
  state.Terminal = CaptureTerminalState(machine.Terminal());
  state.Hdd = CaptureHddState(machine.Hdd());
  return state;
}

void ApplyMachineState(TMachine& machine, const TMachineState& state) {
  // The memory first: the processor builds its page table from it.
  ApplyMemoryState(machine.Memory(), state.Memory);
  // The other devices follow in a fixed order after the processor.
  ApplyCpuState(machine.Cpu(), state.Cpu);
  ApplyFdcState(machine.Fdc(), state.Fdc);
  ApplyTerminalState(machine.Terminal(), state.Terminal);
  ApplyHddState(machine.Hdd(), state.Hdd);
}

// Each part is written into its own writer first, so its length is known before the table is
// written.
std::vector<uint8_t> EncodeMachineState(const TMachineState& state) {
  std::array<std::pair<uint32_t, TStateWriter>, 5> parts;
  parts[0].first = kTagCpu;
  WriteCpu(parts[0].second, state.Cpu);
  parts[1].first = kTagMemory;
  WriteMemory(parts[1].second, state.Memory);
  parts[2].first = kTagFdc;
  WriteFdc(parts[2].second, state.Fdc);
  parts[3].first = kTagTerminal;
  WriteTerminal(parts[3].second, state.Terminal);
  parts[4].first = kTagHdd;
  WriteHdd(parts[4].second, state.Hdd);

  TStateWriter file;
  file.Bytes.assign(kMagic.begin(), kMagic.end());
  file.U32(kMachineStateVersion);
  file.U32(uint32_t(parts.size()));
  // Tags and byte lengths are listed in part order, and the parts' bytes then follow in that same
  // order with no padding. Part n starts at the table end plus the lengths of the parts before it.
  for (const auto& [tag, part] : parts) {
    file.U32(tag);
    file.U64(part.Bytes.size());
  }
  for (const auto& part : parts)
    file.Bytes.insert(file.Bytes.end(), part.second.Bytes.begin(), part.second.Bytes.end());
  // The digest covers everything from the magic to the last part byte and is appended last.
  // Example: parts of lengths a..e give a file of 16 + 5*12 + a+b+c+d+e + 8 bytes, which is 84
  // plus the parts.
  TStateDigest checksum;
  checksum.Add(file.Bytes);
  file.U64(checksum.Value());
  return std::move(file.Bytes);
}

// Checks the frame, then each part; state is assigned only on full success, so on any fault the
// caller's state is untouched.
TStateResult DecodeMachineState(std::span<const uint8_t> bytes, TMachineState& state) {
  TStateResult result;
  // Records the fault and detail and returns a copy of result, so a later fault still carries
  // FileVersion once it has been read.
  const auto fail = [&](TStateFault fault, std::string detail) {
    result.Fault = fault;
    result.Detail = std::move(detail);
    return result;
  };
  // A file that starts like ours but stops inside the magic is cut short.
  const size_t magicSeen = std::min(bytes.size(), kMagic.size());
  // Example: a 5-byte file matching the first five magic bytes passes here and is reported as
  // Truncated below; an empty file or any mismatch is NotAState.
  if (bytes.empty() || !std::equal(bytes.begin(), bytes.begin() + ptrdiff_t(magicSeen), kMagic.begin()))
    return fail(TStateFault::NotAState, "");
  // The smallest useful prefix: the magic plus version and count, 16 bytes.
  if (bytes.size() < kHeaderBytes) return fail(TStateFault::Truncated, "");
  // The reader starts after the magic, so its first U32 is the version.
  TStateReader header(bytes.subspan(kMagic.size()));
  result.FileVersion = header.U32();
  if (result.FileVersion != kMachineStateVersion) return fail(TStateFault::Version, "");
  const uint32_t count = header.U32();
  // Zero parts or more than kMaxParts means a damaged count.
  if (count == 0 || count > kMaxParts) return fail(TStateFault::Damaged, std::to_string(count) + " parts");
  // count is at most 16 here, so tableEnd is at most 16 + 16*12 = 208.
  const size_t tableEnd = kHeaderBytes + count * kPartEntryBytes;
  if (bytes.size() < tableEnd) return fail(TStateFault::Truncated, "");
  std::vector<std::pair<uint32_t, uint64_t>> table;
  uint64_t total = tableEnd;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t tag = header.U32();
    const uint64_t length = header.U64();
    // Each length is bounded by the file size before it is added, so the sum of at most 16 lengths
    // cannot overflow 64 bits.
    if (length > bytes.size()) return fail(TStateFault::Truncated, "");
    total += length;
    table.emplace_back(tag, length);
  }
  // The file must end exactly with the checksum: too few bytes is Truncated, extra bytes after it
  // is Damaged.
  if (total + kChecksumBytes > bytes.size()) return fail(TStateFault::Truncated, "");
  if (total + kChecksumBytes < bytes.size()) return fail(TStateFault::Damaged, "bytes after its end");
  TStateDigest checksum;
  checksum.Add(bytes.first(size_t(total)));
  // The stored digest is the 8 bytes right after the parts.
  if (TStateReader(bytes.subspan(size_t(total))).U64() != checksum.Value())
    return fail(TStateFault::Damaged, "the checksum does not match");

  TMachineState decoded;
  uint32_t seen = 0;
  size_t offset = tableEnd;
  const std::pair<uint32_t, const char*> known[] = {{kTagCpu, "the processor part"},
                                                    {kTagMemory, "the memory part"},
                                                    {kTagFdc, "the floppy part"},
                                                    {kTagTerminal, "the terminal part"},
                                                    {kTagHdd, "the hard disk part"}};
  for (const auto& [tag, length] : table) {
    // Slices follow the table order; since total matched the file size, every slice lies inside
    // bytes.
    TStateReader part(bytes.subspan(offset, size_t(length)));
    offset += size_t(length);
    unsigned index = 0;
    while (index < std::size(known) && known[index].first != tag) ++index;
    if (index == std::size(known)) return fail(TStateFault::Damaged, "a part this program does not know");
    // seen holds one bit per known part, so a tag that appears twice fails.
    if (seen & (1u << index)) return fail(TStateFault::Damaged, std::string(known[index].second) + " twice");
    seen |= 1u << index;
    // A TStateFormatError from a Read function or from ExpectEnd becomes a Damaged result whose
    // detail starts with the part's name.
    try {
      switch (index) {
        case 0: ReadCpu(part, decoded.Cpu); break;
        case 1: ReadMemory(part, decoded.Memory); break;
        case 2: ReadFdc(part, decoded.Fdc); break;
        case 3: ReadTerminal(part, decoded.Terminal); break;
        default: ReadHdd(part, decoded.Hdd); break;
      }
      part.ExpectEnd(known[index].second);
    } catch (const TStateFormatError& error) {
      return fail(TStateFault::Damaged, std::string(known[index].second) + ": " + error.what());
    }
  }
  // (1 << 5) - 1 is 31: all five bits must be set, so a file lacking a part fails even when every
  // part it has read well.
  if (seen != (1u << std::size(known)) - 1) return fail(TStateFault::Damaged, "a part is missing");
  state = std::move(decoded);
  return result;
}

// Returns the digest of the whole file and puts its size in *size. On a read failure it returns 0,
// sets *size to -1 and puts the reason in *error, so callers detect failure by size < 0. Either
// pointer may be null.
uint64_t ImageDigest(const std::string& path, int64_t* size, std::string* error) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(path, bytes, why)) {
    if (error) *error = why;
    if (size) *size = -1;
    return 0;
  }
  if (size) *size = int64_t(bytes.size());
  TStateDigest digest;
  digest.Add(bytes);
  return digest.Value();
}

namespace {

// A file keeps its meaning when the state is loaded from another folder.
std::string AbsolutePath(const std::string& path) {
  // An empty path stays empty. When absolute fails, the path is returned as given.
  // lexically_normal drops "." and ".." parts without touching the disk: "disks/../a.img" from
  // /work becomes /work/a.img.
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

namespace {

// An image the state names: the floppy drives' and the hard disk's.
struct TNamedImage {
  // 0 and 1 for the floppy drives, kHardDisk for the hard disk.
  int Drive;
  std::string Name;
  // The size the state expects; for the hard disk, its sectors times SectorBytes.
  int64_t Bytes;
  uint64_t Digest;
};

// Only named images are listed, in the order drive 0, drive 1, hard disk.
std::vector<TNamedImage> NamedImages(const TMachineState& state) {
  std::vector<TNamedImage> images;
  for (int n = 0; n < 2; ++n) {
    const TFdcDriveState& drive = state.Fdc.Drives[size_t(n)];
    if (!drive.ImageName.empty()) images.push_back({n, drive.ImageName, drive.ImageSize, drive.ImageDigest});
  }
  const THddState& hdd = state.Hdd;
  if (!hdd.ImageName.empty())
    images.push_back({kHardDisk, hdd.ImageName, hdd.ImageSectors * TSystemHdd::SectorBytes, hdd.ImageDigest});
  return images;
}

// Builds a result that names the drive and image, for the image texts below.
TStateResult ImageFault(TStateFault fault, const TNamedImage& image, std::string detail) {
  TStateResult result;
  result.Fault = fault;
  result.Drive = image.Drive;
  result.Image = image.Name;
  result.Detail = std::move(detail);
  return result;
}

}  // namespace

// Makes the ROM path and every image name absolute, and stores each image's current digest in the
// state for CheckImages to compare against later. The ROM file is not digested. It stops at the
// first unreadable image; names and digests already handled stay updated.
TStateResult DigestImages(TMachineState& state) {
  state.Memory.RomImageFile = AbsolutePath(state.Memory.RomImageFile);
  // Index n doubles as the drive number: 0 and 1 are the floppy drives, 2 matches kHardDisk.
  std::string* names[] = {&state.Fdc.Drives[0].ImageName, &state.Fdc.Drives[1].ImageName,
                          &state.Hdd.ImageName};
  uint64_t* digests[] = {&state.Fdc.Drives[0].ImageDigest, &state.Fdc.Drives[1].ImageDigest,
                         &state.Hdd.ImageDigest};
  for (size_t n = 0; n < std::size(names); ++n) {
    if (names[n]->empty()) continue;
    *names[n] = AbsolutePath(*names[n]);
    std::string error;
    int64_t size = 0;
    *digests[n] = ImageDigest(*names[n], &size, &error);
    // Only the drive and name reach the fault, so its size and digest are given as 0.
    if (size < 0) return ImageFault(TStateFault::ImageMissing, {int(n), *names[n], 0, 0}, error);
  }
  return {};
}

// Reports the first image that fails, checking in turn whether it can be read, then its size, then
// its digest.
TStateResult CheckImages(const TMachineState& state) {
  for (const TNamedImage& image : NamedImages(state)) {
    std::string error;
    int64_t size = 0;
    const uint64_t digest = ImageDigest(image.Name, &size, &error);
    if (size < 0) return ImageFault(TStateFault::ImageMissing, image, error);
    if (size != image.Bytes) return ImageFault(TStateFault::ImageResized, image, "");
    if (digest != image.Digest) return ImageFault(TStateFault::ImageChanged, image, "");
  }
  return {};
}

// bytes is assigned only when every named image could be read and digested.
TStateResult MachineStateFileBytes(TMachine& machine, std::vector<uint8_t>& bytes) {
  TMachineState state = CaptureMachineState(machine);
  TStateResult result = DigestImages(state);
  if (!result.Ok()) return result;
  bytes = EncodeMachineState(state);
  return result;
}

// Writes to path plus ".tmp", syncs it, and renames it over path, so a failure before the rename
// leaves any older file at path as it was; the temporary is unlinked after a failure.
TStateResult SaveMachineState(TMachine& machine, const std::string& path) {
  std::vector<uint8_t> bytes;
  TStateResult result = MachineStateFileBytes(machine, bytes);
  if (!result.Ok()) return result;
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    result.Fault = TStateFault::Unwritable;
    result.Detail = SystemError(errno);
    return result;
  }
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // Saved before close, which may change errno.
  const int writeError = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    result.Fault = TStateFault::Unwritable;
    // A failed write reports its saved error; when only the rename failed, errno still comes from
    // rename, since Detail is set before unlink runs.
    result.Detail = SystemError(written ? errno : writeError);
    ::unlink(temporary.c_str());
  }
  return result;
}

// Decodes into a local and moves it into state only when everything passed, including the image
// check unless acceptChangedImages is set.
TStateResult ReadMachineState(const std::string& path, TMachineState& state, bool acceptChangedImages) {
  TStateResult result;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, result.Detail)) {
    result.Fault = TStateFault::Unreadable;
    return result;
  }
  TMachineState decoded;
  result = DecodeMachineState(bytes, decoded);
  if (!result.Ok()) return result;
  if (!acceptChangedImages) {
    result = CheckImages(decoded);
    if (!result.Ok()) return result;
  }
  state = std::move(decoded);
  return result;
}

// The machine is changed only when reading succeeded; on a fault it keeps running as it was.
TStateResult LoadMachineState(TMachine& machine, const std::string& path, bool acceptChangedImages) {
  TMachineState state;
  TStateResult result = ReadMachineState(path, state, acceptChangedImages);
  if (result.Ok()) ApplyMachineState(machine, state);
  return result;
}

// Returns a phrase meant to follow the file's name. Example: Drive 1, image /a.img, ImageResized
// gives: names drive 1's image "/a.img", which has another size now.
std::string StateProblemText(const TStateResult& r) {
  const std::string drive =
      (r.Drive == kHardDisk ? std::string("the hard disk's") : "drive " + std::to_string(r.Drive) + "'s") +
      " image \"" + r.Image + "\"";
  switch (r.Fault) {
    case TStateFault::None: return {};
    case TStateFault::Unreadable: return "cannot be read: " + r.Detail;
    case TStateFault::Unwritable: return "cannot be written: " + r.Detail;
    case TStateFault::NotAState: return "is not a Kestrel machine state";
    case TStateFault::Truncated: return "is cut short";
    case TStateFault::Damaged: return "is damaged (" + r.Detail + ")";
    case TStateFault::Version:
      return "has format version " + std::to_string(r.FileVersion) + ", this program reads version " +
             std::to_string(kMachineStateVersion);
    case TStateFault::ImageMissing:
      return "names " + drive + ", which cannot be read now" + (r.Detail.empty() ? "" : ": " + r.Detail);
    case TStateFault::ImageResized: return "names " + drive + ", which has another size now";
    case TStateFault::ImageChanged: return "names " + drive + ", whose contents have changed since";
  }
  return {};
}

// Unlike StateProblemText, each case is a full sentence with its own subject, ending in a full
// stop.
std::string StateProblemGerman(const TStateResult& r) {
  const std::string image = "Das Abbild „" + r.Image + "“ " +
                            (r.Drive == kHardDisk ? std::string("im Festplatten Laufwerk")
                                                  : "in Disketten Laufwerk " + std::to_string(r.Drive));
  switch (r.Fault) {
    case TStateFault::None: return {};
    case TStateFault::Unreadable: return "Die Datei lässt sich nicht lesen: " + r.Detail + ".";
    case TStateFault::Unwritable: return "Die Datei lässt sich nicht schreiben: " + r.Detail + ".";
    case TStateFault::NotAState: return "Die Datei ist kein gespeicherter Kestrel-Zustand.";
    case TStateFault::Truncated: return "Die Datei ist unvollständig, sie endet zu früh.";
    case TStateFault::Damaged: return "Die Datei ist beschädigt (" + r.Detail + ").";
    case TStateFault::Version:
      return "Die Datei hat das Format der Version " + std::to_string(r.FileVersion) +
             ", dieses Programm liest Version " + std::to_string(kMachineStateVersion) + ".";
    case TStateFault::ImageMissing:
      return image + " lässt sich nicht mehr lesen" + (r.Detail.empty() ? "" : " (" + r.Detail + ")") + ".";
    case TStateFault::ImageResized: return image + " hat inzwischen eine andere Größe.";
    case TStateFault::ImageChanged: return image + " wurde seit dem Speichern verändert.";
  }
  return {};
}

// The first line names the file, the second gives the problem.
std::string StateSaveMessageGerman(const std::string& path, const TStateResult& result) {
  return "Der Zustand lässt sich nicht in „" + path + "“ speichern.\n" + StateProblemGerman(result);
}

// Same layout as the save message, for a failed load.
std::string StateLoadMessageGerman(const std::string& path, const TStateResult& result) {
  return "Der Zustand „" + path + "“ lässt sich nicht laden.\n" + StateProblemGerman(result);
}

// Adds a yes/no question after the problem, for results of image faults.
std::string StateImageQuestionGerman(const std::string& path, const TStateResult& result) {
  return "Der Zustand „" + path + "“ passt nicht mehr zu seinen Disketten.\n" + StateProblemGerman(result) +
         "\n\nMit den Abbildern laden, wie sie jetzt sind?";
}
