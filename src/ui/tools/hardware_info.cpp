/*
 * Collects a snapshot of the emulated machine into THardwareFacts and turns it into sectioned
 * German label/value rows. HardwareFactsOf reads memory, the Z180 I/O snapshot, both floppy
 * drives, the hard disk and the terminal in one pass. HardwareRows works only from those facts, so
 * it can run on facts built by hand. Rows are appended section by section in a fixed order, so all
 * rows of a section stay together. MmuAreas turns CBAR, BBR and CBR into up to three
 * logical-to-physical areas, which AreaText prints with what lies behind them.
 */
#include "tools/hardware_info.h"

#include <algorithm>
#include <cstdio>

#include "machine/machine.h"

namespace {

// Zero-padded upper-case hex of at least `digits` digits: Hex(0x1FF, 5) gives "001FF". Longer
// values are not cut.
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string YesNo(bool value) { return value ? "ja" : "nein"; }

// Truncates: 8192 gives "8 KB", and 1500 gives "1 KB".
std::string Kilobytes(uint32_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

// What answers at the physical addresses first..last (no wrap inside).
std::string MemoryBehind(const THardwareFacts& facts, uint32_t first, uint32_t last) {
  // Only the ends of the range are compared, and several parts can apply at once. For example,
  // with 64 KB RAM and full decoding, 0F000–1EFFF gives "RAM, kein Speicher (liest FF)". ROM is
  // listed only while it is enabled and the range starts inside it.
  std::string text;
  auto add = [&text](const char* part) { text += (text.empty() ? "" : ", ") + std::string(part); };
  if (facts.RomEnabled && first < facts.RomBytes) add("ROM beim Lesen");
  if (first < facts.RamBytes) add("RAM");
  if (last >= facts.RamBytes) add(facts.FullAddressDecode ? "kein Speicher (liest FF)" : "RAM wiederholt");
  return text;
}

std::string AreaText(const THardwareFacts& facts, const TMmuArea& area) {
  // The physical end is the start plus the logical length, kept to 20 bits. For example, a
  // physical start of FE000 with length 2FFF gives 100FFF & FFFFF = 00FFF. That is below the
  // start, so the text is split into FE000–FFFFF and 00000–00FFF.
  const uint32_t length = uint32_t(area.LogicalLast) - area.LogicalFirst;
  const uint32_t first = area.PhysicalFirst;
  const uint32_t last = (first + length) & 0xFFFFF;
  std::string text = Hex(area.LogicalFirst, 4) + "–" + Hex(area.LogicalLast, 4) + " → ";
  if (last >= first)
    return text + Hex(first, 5) + "–" + Hex(last, 5) + " (" + MemoryBehind(facts, first, last) + ")";
  // Past the top of the 20-bit space the sum starts again at 0.
  return text + Hex(first, 5) + "–FFFFF (" + MemoryBehind(facts, first, 0xFFFFF) + ") und 00000–" +
         Hex(last, 5) + " (" + MemoryBehind(facts, 0, last) + ")";
}

std::string FloppyGeometry(const TDriveRecord& drive) {
  const TDriveGeometry geometry = drive.Geometry();
  return std::to_string(geometry.Sides) + (geometry.Sides == 1 ? " Seite, " : " Seiten, ") +
         std::to_string(geometry.Tracks) + " Spuren, " + std::to_string(geometry.Sectors) + " Sektoren à " +
         std::to_string(geometry.SectorBytes) + " Bytes (" + std::to_string(geometry.ImageBytes() / 1024) +
         " KB)";
}

std::string FloppyProtection(int index, const TDriveRecord& drive) {
  // Shows "nein" when no image is inserted or the drive is not protected. A read-only file has its
  // own text. Otherwise the notice from WriteProtectionNoticeGerman is appended when it is not
  // empty.
  if (drive.ImageName.empty() || !drive.WriteProtected) return "nein";
  if (drive.Protection == TWriteProtection::ReadOnlyFile) return "ja (Datei nur lesbar)";
  const std::string notice = WriteProtectionNoticeGerman(index, drive);
  return notice.empty() ? "ja" : "ja: " + notice;
}

}  // namespace

std::vector<TMmuArea> MmuAreas(uint8_t cbar, uint8_t bbr, uint8_t cbr) {
  // The nibbles of CBAR are 4 KB page numbers: the low one is where the bank area starts, the high
  // one where common area 1 starts. With the defaults F0/00/00, common area 0 is empty, the bank
  // area is 0000–EFFF → 00000, and common area 1 is F000–FFFF → 0F000.
  const unsigned ba = cbar & 0x0F, ca = cbar >> 4;
  std::vector<TMmuArea> areas;
  auto add = [&areas](const char* name, unsigned firstPage, unsigned endPage, unsigned base) {
    // An empty page range gives no area. Page 16 as the end gives (16 << 12) - 1 = FFFF, which
    // still fits uint16_t. The physical start drops bits above 20: page F with base FF gives
    // 10E000, which becomes 0E000.
    if (firstPage >= endPage) return;
    areas.push_back({name, uint16_t(firstPage << 12), uint16_t((endPage << 12) - 1),
                     ((firstPage + base) << 12) & 0xFFFFF});
  };
  add("Common Area 0", 0, ba, 0);
  // When the high nibble is not above the low one, there is no bank area and common area 1 begins
  // at the low nibble.
  if (ca > ba) add("Bank Area", ba, ca, bbr);
  add("Common Area 1", ca > ba ? ca : ba, 16, cbr);
  return areas;
}

THardwareFacts HardwareFactsOf(TMachine& machine) {
  THardwareFacts facts;
  const TSystemMemory& memory = machine.Memory();
  facts.RomBytes = memory.RomSize();
  facts.RamBytes = memory.RamSize();
  facts.RomEnabled = memory.RomEnabled();
  facts.FullAddressDecode = memory.FullAdressDecode();
  facts.RomImageFile = memory.RomImageFile();
  // OMCR at index 46 is not used. ClockHz keeps its default.
  const TIoSnapshot io = machine.Cpu().GetIoSnapshot();
  // The last five bytes of the snapshot: CBR, BBR, CBAR, OMCR, ICR.
  facts.Cbr = io[43];
  facts.Bbr = io[44];
  facts.Cbar = io[45];
  facts.Icr = io[47];
  // The drive records are copied, so later changes in the machine only show after the next call.
  facts.Floppies = {machine.Fdc().Drive(0), machine.Fdc().Drive(1)};
  const TSystemHdd& hdd = machine.Hdd();
  if (hdd.IsEnabled()) {
    THardwareFacts::THardDisk disk;
    disk.ImageFile = hdd.ImageName();
    // The geometry is left empty without sectors, and HardwareRows then skips that row.
    if (hdd.SectorCount() > 0) {
      const int64_t bytes = hdd.SectorCount() * TSystemHdd::SectorBytes;
      // Counts whole 8 MB slices, capped at 14 (drives C: to P:). For example, 65536 sectors give
      // 33554432 bytes, which is 4 slices, C: to F:. Below 8 MB, no drive letters are shown.
      const int64_t slices = std::min<int64_t>(bytes / (int64_t(8) << 20), 14);
      disk.Geometry =
          std::to_string(hdd.SectorCount()) + " Sektoren à 512 Bytes (" + std::to_string(bytes >> 20) +
          " MB" +
          (slices > 0 ? ", CP/M-Laufwerke C: bis " + std::string(1, char('C' + slices - 1)) + ":" : "") + ")";
    }
    disk.ReadOnly = hdd.WriteProtected();
    facts.HardDisk = disk;
  }
  const TSystemTerminal& terminal = machine.Terminal();
  facts.UseCrLf = terminal.UseCrLf();
  facts.LocalEcho = terminal.LocalEcho();
  facts.Logging = terminal.Logging();
  facts.LogFile = terminal.LogFileName();
  return facts;
}

std::vector<THardwareRow> HardwareRows(const THardwareFacts& facts) {
  std::vector<THardwareRow> rows;
  std::string section;
  // The lambda captures section by reference, so each row takes the section assigned most recently
  // before the call.
  auto row = [&](std::string label, std::string value) {
    rows.push_back({section, std::move(label), std::move(value)});
  };

  section = "Prozessor";
  row("Typ", "Zilog Z180");
  char clock[32];
  // For example, 18432000 Hz gives 18 and 18432 % 1000 = 432, which is "18,432 MHz".
  std::snprintf(clock, sizeof clock, "%u,%03u MHz", facts.ClockHz / 1'000'000, facts.ClockHz / 1000 % 1000);
  row("Takt", clock);

  section = "Speicher";
  row("ROM",
      Kilobytes(facts.RomBytes) + ", ab 00000, " + (facts.RomEnabled ? "eingeschaltet" : "ausgeschaltet"));
  row("ROM-Datei", facts.RomImageFile.empty() ? "keine" : facts.RomImageFile);
  row("RAM", Kilobytes(facts.RamBytes) + ", 00000–" + Hex(facts.RamBytes - 1, 5));
  row("Adressdekodierung", facts.FullAddressDecode ? "vollständig (ohne Speicher liest FF)"
                                                   : "unvollständig (das RAM wiederholt sich)");

  section = "MMU";
  row("CBAR / BBR / CBR", Hex(facts.Cbar, 2) + " / " + Hex(facts.Bbr, 2) + " / " + Hex(facts.Cbr, 2));
  for (const TMmuArea& area : MmuAreas(facts.Cbar, facts.Bbr, facts.Cbr))
    row(area.Name, AreaText(facts, area));

  section = "Ports";
  // The top two ICR bits place the 64 on-chip ports at 0000, 0040, 0080 or 00C0. Only 0040–007F
  // overlaps the floppy ports (0070–0078) and the hard disk ports (0060–0067).
  const uint32_t onChip = facts.Icr & 0xC0;
  std::string onChipText =
      "Z180 On-Chip-Register (ICR = " + Hex(facts.Icr, 2) + "; nur mit High-Byte 00, z. B. IN0/OUT0)";
  if (onChip == 0x40) onChipText += "; überdeckt beim Lesen den Diskettencontroller";
  if (onChip == 0x40 && facts.HardDisk) onChipText += " und die Festplatte";
  row(Hex(onChip, 4) + "–" + Hex(onChip + 0x3F, 4), onChipText);
  if (facts.HardDisk) row("0060–0067", "Festplattencontroller");
  row("0070–0073", "Diskettencontroller: Status/Befehl, Spur, Sektor, Daten");
  row("0074", "Diskettencontroller: Hilfsstatus (nur lesen)");
  row("0078", "Diskettencontroller: Laufwerkssteuerung (nur schreiben)");
  row("00FF", "Boot-ROM ausschalten (nur schreiben)");
  row("alle anderen", "nicht dekodiert: lesen FF, Schreiben ohne Wirkung");

  // Exactly two floppy drives, each in a section of its own.
  for (int index = 0; index < 2; ++index) {
    const TDriveRecord& drive = facts.Floppies[index];
    section = "Diskettenlaufwerk " + std::to_string(index);
    row("Image", drive.ImageName.empty() ? "keines" : drive.ImageName);
    row("Geometrie", FloppyGeometry(drive));
    row("Schreibgeschützt", FloppyProtection(index, drive));
  }

  section = "Festplatte";
  if (!facts.HardDisk) {
    row("Zustand", "ausgeschaltet");
  } else {
    row("Zustand", "eingeschaltet, Ports 0060–0067");
    row("Image", facts.HardDisk->ImageFile.empty() ? "keines" : facts.HardDisk->ImageFile);
    if (!facts.HardDisk->Geometry.empty()) row("Geometrie", facts.HardDisk->Geometry);
    row("Schreibgeschützt", YesNo(facts.HardDisk->ReadOnly));
  }

  section = "Terminal";
  row("Anschluss", "serielle Schnittstelle ASCI 0, 24 × 80 Zeichen");
  row("CRLF anstatt CR", YesNo(facts.UseCrLf));
  row("Lokales Echo", YesNo(facts.LocalEcho));
  row("Protokoll", facts.Logging ? (facts.LogFile.empty() ? "ein" : "ein: " + facts.LogFile) : "aus");
  return rows;
}
