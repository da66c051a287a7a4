/*
 * Parses cpmtools-style diskdef text into TCpmFormat records and derives from them the geometry a
 * CP/M 2.2 image needs. ParseDiskdefs reads line by line and gathers one format's keys in a
 * TPending until "end". Finish then checks the required keys, builds or checks the sector skew and
 * resolves the offset. The TCpmFormat methods turn the fields into block counts, the directory
 * size and the byte position of a data sector, and Usable refuses formats this file system cannot
 * handle. The built-in text is parsed once, on first use, and formats are found by exact name.
 */
#include "cpmfs/disk_format.h"

#include <cctype>
#include <sstream>

namespace {

const char kBuiltinText[] =
#include "cpmfs/builtin_diskdefs.inc"
    ;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole decimal number in a sane range; false for anything else.
bool Number(const std::string& text, int64_t& value, int64_t max = 1 << 30) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= max;
}

// The sector order for a skew factor: each next sector `skew` on from the last,
// moved on to the next free one when that is taken.
std::vector<int> SkewTable(int sectors, int skew) {
  std::vector<int> table;
  std::vector<bool> used(size_t(sectors), false);
  int next = 0;
  for (int i = 0; i < sectors; ++i) {
    while (used[size_t(next)]) next = (next + 1) % sectors;
    table.push_back(next);
    used[size_t(next)] = true;
    next = (next + skew) % sectors;
  }
  return table;
}

struct TPending {
  TCpmFormat Format;
  int Line = 0;
  int Skew = 0;
  bool HasSkewTab = false;
  std::string Offset;  // resolved at "end", once the geometry is known
  // The flags follow the order of kRequired in Finish, which reports the first key that is
  // missing.
  bool Has[5] = {};    // seclen, tracks, sectrk, blocksize, maxdir
};

TCpmError LineError(TCpmErrorCode code, int line, std::string text, std::string name = {}) {
  TCpmError error = TCpmError::Make(code, std::move(name), std::move(text));
  error.Line = line;
  return error;
}

TCpmError Finish(TPending& p, std::vector<TCpmFormat>& out) {
  static const char* const kRequired[] = {"seclen", "tracks", "sectrk", "blocksize", "maxdir"};
  for (int i = 0; i < 5; ++i)
    if (!p.Has[i]) return LineError(TCpmErrorCode::DiskdefMissing, p.Line, kRequired[i], p.Format.Name);
  TCpmFormat& f = p.Format;
  // A given skewtab must name each sector 0..sectrk-1 exactly once.
  if (p.HasSkewTab) {
    if (int(f.Skew.size()) != f.SectorsPerTrack)
      return LineError(TCpmErrorCode::DiskdefBadValue, p.Line, "skewtab", f.Name);
    std::vector<bool> seen(size_t(f.SectorsPerTrack), false);
    for (const int s : f.Skew) {
      if (s < 0 || s >= f.SectorsPerTrack || seen[size_t(s)])
        return LineError(TCpmErrorCode::DiskdefBadValue, p.Line, "skewtab", f.Name);
      seen[size_t(s)] = true;
    }
  } else {
    // Without a skew, or with skew 0, sectors keep their physical order.
    f.Skew = SkewTable(f.SectorsPerTrack, p.Skew > 0 ? p.Skew : 1);
  }
  // For example, "2T" with sectrk 26 and seclen 128 gives 2 * 3328 = 6656 bytes, and "12kb" gives
  // 12288 because anything after the unit letter is ignored. Plain digits are bytes.
  if (!p.Offset.empty()) {
    // Bytes, or a number followed at once by a unit of which only the first
    // letter counts: K(ilobytes), M(egabytes), T(racks), S(ectors).
    size_t digits = 0;
    while (digits < p.Offset.size() && std::isdigit(static_cast<unsigned char>(p.Offset[digits]))) ++digits;
    int64_t value = 0;
    if (!Number(p.Offset.substr(0, digits), value, int64_t(1) << 40))
      return LineError(TCpmErrorCode::DiskdefBadValue, p.Line, "offset", f.Name);
    int64_t unit = 1;
    if (digits < p.Offset.size()) {
      switch (std::tolower(static_cast<unsigned char>(p.Offset[digits]))) {
        case 'k': unit = 1024; break;
        case 'm': unit = 1024 * 1024; break;
        case 't': unit = int64_t(f.SectorsPerTrack) * f.SectorBytes; break;
        case 's': unit = f.SectorBytes; break;
        default: return LineError(TCpmErrorCode::DiskdefBadValue, p.Line, "offset", f.Name);
      }
    }
    f.OffsetBytes = value * unit;
  }
  out.push_back(f);
  return {};
}

}  // namespace

int TCpmFormat::BlockCount() const {
  if (BlockBytes <= 0) return 0;
  // With 77 tracks of 26 sectors, 52 boot sectors, seclen 128 and blocksize 1024: 1950 * 128 /
  // 1024 = 243, because a partial last block is dropped.
  const int64_t sectors = int64_t(Tracks) * SectorsPerTrack - BootSectorCount();
  return sectors <= 0 ? 0 : int(sectors * SectorBytes / BlockBytes);
}

int TCpmFormat::DirBlocks() const {
  // A dirblks value overrides the figure derived from maxdir; otherwise 64 entries in 1024-byte
  // blocks take 2048 / 1024 = 2 blocks.
  if (DirBlocksGiven > 0) return DirBlocksGiven;
  return BlockBytes <= 0 ? 0 : (DirEntries * 32 + BlockBytes - 1) / BlockBytes;
}

// `n` counts sectors from the start of the data area, and the skew reorders sectors only within a
// track. With 26 sectors per track and 52 boot sectors, n = 0 is track 2, sector Skew[0].
int64_t TCpmFormat::DataSectorOffset(int64_t n) const {
  const int64_t absolute = BootSectorCount() + n;
  const int64_t track = absolute / SectorsPerTrack;
  const int sector = Skew[size_t(absolute % SectorsPerTrack)];
  return OffsetBytes + (track * SectorsPerTrack + sector) * SectorBytes;
}

// The first failing test names the key to blame, and later tests rely on the earlier ones, such as
// a positive BlockBytes.
TCpmError TCpmFormat::Usable() const {
  auto refuse = [this](const char* why) {
    return TCpmError::Make(TCpmErrorCode::FormatUnsupported, Name, why);
  };
  if (Os != "2.2") return refuse("os");
  if (BlockBytes != 1024 && BlockBytes != 2048 && BlockBytes != 4096 && BlockBytes != 8192 &&
      BlockBytes != 16384)
    return refuse("blocksize");
  if (SectorBytes < 128 || SectorBytes % 128 != 0 || BlockBytes % SectorBytes != 0) return refuse("seclen");
  if (int(Skew.size()) != SectorsPerTrack || SectorsPerTrack <= 0) return refuse("sectrk");
  // There must be data blocks beyond the directory, and the count must fit the 16-bit block
  // numbers of CP/M 2.2.
  if (BlockCount() <= DirBlocks() || BlockCount() > 65536) return refuse("tracks");
  // CP/M 2.2 marks directory blocks in the 16 bits of AL0/AL1, so more than 16 cannot be reserved.
  if (DirEntries <= 0 || DirBlocks() > 16) return refuse("maxdir");
  // An entry must hold at least one 16 K logical extent.
  if (PointersPerEntry() * BlockBytes < 16384) return refuse("blocksize");
  return {};
}

TCpmResult<std::vector<TCpmFormat>> ParseDiskdefs(const std::string& text) {
  TCpmResult<std::vector<TCpmFormat>> result;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  bool inside = false;
  TPending pending;
  while (std::getline(in, raw)) {
    ++line;
    // A # or ; anywhere on the line starts a comment.
    const size_t comment = raw.find_first_of("#;");
    if (comment != std::string::npos) raw.erase(comment);
    std::istringstream words(raw);
    std::string key, value, extra;
    if (!(words >> key)) continue;
    words >> value;
    // Reading a third word catches lines with extra text, so a value can hold no blanks and a
    // skewtab must be comma-separated without spaces.
    words >> extra;
    const std::string lkey = Lower(key);
    // Outside a block, only "diskdef NAME" is allowed.
    if (!inside) {
      if (lkey != "diskdef" || value.empty() || !extra.empty()) {
        result.Error = LineError(TCpmErrorCode::DiskdefSyntax, line, key);
        return result;
      }
      // The reset keeps keys of the previous block from carrying over.
      pending = TPending{};
      pending.Format.Name = value;
      pending.Line = line;
      inside = true;
      continue;
    }
    if (lkey == "end") {
      if (!value.empty()) {
        result.Error = LineError(TCpmErrorCode::DiskdefSyntax, line, key, pending.Format.Name);
        return result;
      }
      if (TCpmError error = Finish(pending, result.Value)) {
        result.Error = error;
        return result;
      }
      inside = false;
      continue;
    }
    if (value.empty() || !extra.empty()) {
      result.Error = LineError(TCpmErrorCode::DiskdefSyntax, line, key, pending.Format.Name);
      return result;
    }
    TCpmFormat& f = pending.Format;
    int64_t n = 0;
    // Number tests the upper bound, and this lambda adds the lower one before storing.
    auto number = [&](int& field, int64_t min, int64_t max) {
      if (!Number(value, n, max) || n < min) return false;
      field = int(n);
      return true;
    };
    bool ok = true;
    // A key given twice keeps its last value.
    if (lkey == "seclen") {
      ok = number(f.SectorBytes, 128, 16384), pending.Has[0] = true;
    } else if (lkey == "tracks") {
      ok = number(f.Tracks, 1, 1 << 20), pending.Has[1] = true;
    } else if (lkey == "sectrk") {
      ok = number(f.SectorsPerTrack, 1, 1 << 16), pending.Has[2] = true;
    } else if (lkey == "blocksize") {
      ok = number(f.BlockBytes, 128, 1 << 20), pending.Has[3] = true;
    } else if (lkey == "maxdir") {
      ok = number(f.DirEntries, 1, 1 << 16), pending.Has[4] = true;
    } else if (lkey == "dirblks") {
      ok = number(f.DirBlocksGiven, 0, 1 << 16);
    } else if (lkey == "boottrk") {
      ok = number(f.BootTracks, 0, 1 << 20);
    } else if (lkey == "bootsec") {
      ok = number(f.BootSectors, 0, 1 << 30);
    } else if (lkey == "skew") {
      ok = number(pending.Skew, 0, 1 << 16);
    } else if (lkey == "skewtab") {
      // Each item is only range-checked here; Finish checks it against sectrk once the whole block
      // is read.
      f.Skew.clear();
      std::istringstream list(value);
      std::string item;
      while (ok && std::getline(list, item, ',')) {
        ok = Number(item, n, 1 << 16);
        f.Skew.push_back(int(n));
      }
      pending.HasSkewTab = true;
    } else if (lkey == "os") {
      // These operating systems are accepted so that cpmtools files parse in full; Usable then
      // refuses all but 2.2.
      f.Os = Lower(value);
      ok = f.Os == "2.2" || f.Os == "3" || f.Os == "isx" || f.Os == "p2dos" || f.Os == "zsys";
    } else if (lkey == "offset") {
      pending.Offset = value;
    } else if (lkey == "logicalextents" || lkey.rfind("libdsk:", 0) == 0) {
      // Known to cpmtools but without a meaning for a raw CP/M 2.2 image here:
      // logicalextents only matters to formats that are not 2.2-compatible.
      if (lkey == "logicalextents") ok = Number(value, n, 1 << 16);
    } else {
      result.Error = LineError(TCpmErrorCode::DiskdefUnknownKey, line, key, f.Name);
      return result;
    }
    if (!ok) {
      result.Error = LineError(TCpmErrorCode::DiskdefBadValue, line, key, f.Name);
      return result;
    }
  }
  // The end of the text inside a block is reported at the block's diskdef line.
  if (inside)
    result.Error = LineError(TCpmErrorCode::DiskdefUnterminated, pending.Line, {}, pending.Format.Name);
  // On an error, Value still holds the formats finished before it.
  return result;
}

// The match is case-sensitive, and the first format of a repeated name wins.
TCpmResult<TCpmFormat> FindFormat(const std::vector<TCpmFormat>& formats, const std::string& name) {
  for (const TCpmFormat& format : formats)
    if (format.Name == name) return {format, {}};
  return {{}, TCpmError::Make(TCpmErrorCode::FormatUnknown, name)};
}

const std::string& BuiltinDiskdefsText() {
  static const std::string text(kBuiltinText);
  return text;
}

const std::vector<TCpmFormat>& BuiltinFormats() {
  // The built-in text is checked by the tests; should it ever fail to read,
  // the program still runs, with no formats to offer.
  static const std::vector<TCpmFormat> formats = ParseDiskdefs(BuiltinDiskdefsText()).Value;
  return formats;
}

TCpmResult<TCpmFormat> FindBuiltinFormat(const std::string& name) {
  return FindFormat(BuiltinFormats(), name);
}
