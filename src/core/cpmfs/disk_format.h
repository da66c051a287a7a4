#pragma once
// CP/M disk formats as cpmtools' diskdefs describe them, and the numbers a
// CP/M 2.2 BDOS derives from them (block count, block number width, extent
// mask, directory blocks).
//
// The project's own diskdefs (the file at the top of the source tree) are
// built into the program: BuiltinDiskdefs() and FindBuiltinFormat() need no
// file at run time. ParseDiskdefs reads any other diskdefs text.

#include <cstdint>
#include <string>
#include <vector>

#include "cpmfs/cpm_error.h"

struct TCpmFormat {
  std::string Name;
  // As written in the diskdef.
  int SectorBytes = 0;      // seclen
  int Tracks = 0;           // tracks (sides counted as tracks)
  int SectorsPerTrack = 0;  // sectrk
  int BlockBytes = 0;       // blocksize: 1024 .. 16384
  int DirEntries = 0;       // maxdir
  int DirBlocksGiven = 0;   // dirblks, 0 when not given
  int BootTracks = 0;       // boottrk
  int BootSectors = -1;     // bootsec, -1 when not given (then BootTracks * SectorsPerTrack)
  std::vector<int> Skew;    // logical sector -> physical sector in a track (0-based);
                            // from skew or skewtab, identity when neither is given
  int64_t OffsetBytes = 0;  // offset, resolved to bytes
  std::string Os = "2.2";

  // Derived.
  int BootSectorCount() const { return BootSectors >= 0 ? BootSectors : BootTracks * SectorsPerTrack; }
  int64_t SystemBytes() const { return int64_t(BootSectorCount()) * SectorBytes; }
  // Blocks of the data area incl. the directory (DSM + 1).
  int BlockCount() const;
  // Block numbers take two bytes once there are more than 256 blocks, as cpmtools decides.
  bool WideBlockNumbers() const { return BlockCount() > 256; }
  int PointersPerEntry() const { return WideBlockNumbers() ? 8 : 16; }
  // Logical (16 K) extents in one directory entry, less one: EXM.
  int ExtentMask() const { return PointersPerEntry() * BlockBytes / 16384 - 1; }
  int RecordsPerBlock() const { return BlockBytes / 128; }
  int RecordsPerEntry() const { return PointersPerEntry() * RecordsPerBlock(); }
  // Blocks the directory takes at the start of the data area (AL0/AL1).
  int DirBlocks() const;
  // Bytes from the start of the file the format covers (offset included).
  int64_t ImageBytes() const { return OffsetBytes + int64_t(Tracks) * SectorsPerTrack * SectorBytes; }
  // File offset of data-area sector `n` (0 = first sector after the system area), skew applied.
  int64_t DataSectorOffset(int64_t n) const;
  // File offset of system-area sector `n`, in order, no skew (as mkfs.cpm -b writes them).
  int64_t SystemSectorOffset(int64_t n) const { return OffsetBytes + n * SectorBytes; }

  // Empty when this file system can work on the format, else the reason
  // (FormatUnsupported).
  TCpmError Usable() const;
};

// Every diskdef in `text`, in order; the first error ends the reading.
TCpmResult<std::vector<TCpmFormat>> ParseDiskdefs(const std::string& text);
// The first format named `name` (cpmtools, too, takes the first).
TCpmResult<TCpmFormat> FindFormat(const std::vector<TCpmFormat>& formats, const std::string& name);

// The project's diskdefs text as built in, and its formats.
const std::string& BuiltinDiskdefsText();
const std::vector<TCpmFormat>& BuiltinFormats();
TCpmResult<TCpmFormat> FindBuiltinFormat(const std::string& name);
