#pragma once
// The Qt-free half of "CP/M Diskimages erzeugen": the kinds of image offered,
// our CP/M's system tracks laid out for a format, and making an image that is
// checked before it takes its name. Messages are German sentences.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cpmfs/cpm_error.h"
#include "cpmfs/disk_format.h"

// Our CP/M's boot tracks as the build assembles them (boot sector, then CCP,
// BDOS and BIOS), built into the program.
std::span<const uint8_t> CpmSystemTracks();

struct TImageKind {
  std::string Caption;     // "720 KB Diskette (kestrel-720k)"
  std::string FormatName;  // the diskdef; empty for a hard disk
  int HddMegabytes = 0;    // 8 .. 64 for a hard disk
  int64_t Bytes = 0;
  bool CanBoot = false;  // our CP/M boots from it
};
// The floppy formats of the project's diskdefs, then the hard disk sizes.
std::vector<TImageKind> ImageKinds();

// The system tracks of a bootable disk of `format`: the system in order,
// padded with 0xE5. Our boot sector reads 9 sectors a side and the BIOS
// knows 720 KB and 1.44 MB disks; only the 720 KB disk (the system disk's
// format) is offered bootable, the others are NoSystemTracks.
TCpmResult<std::vector<uint8_t>> BootTracksFor(const TCpmFormat& format, std::span<const uint8_t> system);

// The CP/M format of slice `slice` (0 ..) of a hard disk image: 8 MB, 4 KB
// blocks, 512 directory entries, no system tracks.
TCpmFormat HddSliceFormat(int slice);

// Makes the image at `path` (an existing file is replaced only with
// `replace`, and only once the new one is complete and checked). Returns an
// empty text when it worked, else the German reason; nothing is left behind
// then and a file already at `path` is unchanged.
std::string MakeCpmImage(const std::string& path, const TImageKind& kind, bool bootable, bool replace,
                         std::span<const uint8_t> system = CpmSystemTracks());

// The file system's failures in German.
std::string CpmErrorGerman(const TCpmError& error);
std::string CpmNameProblemGerman(const std::string& name, TCpmNameProblem problem, char character);
