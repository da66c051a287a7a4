// "Emulierte Hardware": the rows from a machine's facts, the MMU's areas, and
// the window on the main window's machine.

#include "tools/hardware_info.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "front_panel/main_window.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "tools/hardware_info_window.h"

namespace {

std::string Value(const std::vector<THardwareRow>& rows, const std::string& section,
                  const std::string& label) {
  for (const THardwareRow& row : rows)
    if (row.Section == section && row.Label == label) return row.Value;
  return "<none>";
}

// One MMU setting and the areas expected from it, in order.
struct TMmuCase {
  uint8_t Cbar, Bbr, Cbr;
  std::vector<std::string> Areas;  // name: logical first-last → physical first
};

// Gives the name, the logical range as four hex digits and the physical start as five, e.g. "Bank
// Area 4000-7FFF 14000".
std::string AreaLine(const TMmuArea& area) {
  char text[80];
  std::snprintf(text, sizeof text, "%s %04X-%04X %05X", area.Name.c_str(), area.LogicalFirst,
                area.LogicalLast, area.PhysicalFirst);
  return text;
}

TEST(HardwareInfoTest, MmuAreasFollowCbarBbrCbr) {
  // CBAR's high nibble is the first page of common area 1 and its low nibble that of the bank
  // area; the physical address is logical plus BBR or CBR × 1000h. For 84h with BBR 10h, the bank
  // area starts at 4000 + 10000 = 14000; with CBR FFh, F000 + FF000 = 10E000 wraps to 0E000.
  const TMmuCase cases[] = {
      // After Reset: everything below F000 is the bank area.
      {0xF0, 0x00, 0x00, {"Bank Area 0000-EFFF 00000", "Common Area 1 F000-FFFF 0F000"}},
      {0x84,
       0x10,
       0x20,
       {"Common Area 0 0000-3FFF 00000", "Bank Area 4000-7FFF 14000", "Common Area 1 8000-FFFF 28000"}},
      // Before Reset: all of it through CBR.
      {0x00, 0x00, 0x05, {"Common Area 1 0000-FFFF 05000"}},
      // CA <= BA: no bank area, common area 1 from BA up.
      {0x48, 0x30, 0x40, {"Common Area 0 0000-7FFF 00000", "Common Area 1 8000-FFFF 48000"}},
      // The sum wraps at 20 bits.
      {0xF0, 0x00, 0xFF, {"Bank Area 0000-EFFF 00000", "Common Area 1 F000-FFFF 0E000"}},
      {0xE1,
       0xFA,
       0x00,
       {"Common Area 0 0000-0FFF 00000", "Bank Area 1000-DFFF FB000", "Common Area 1 E000-FFFF 0E000"}},
  };
  for (const TMmuCase& mmu : cases) {
    std::vector<std::string> lines;
    for (const TMmuArea& area : MmuAreas(mmu.Cbar, mmu.Bbr, mmu.Cbr)) lines.push_back(AreaLine(area));
    // The hex CBAR names the failing case.
    EXPECT_EQ(lines, mmu.Areas) << std::hex << int(mmu.Cbar);
  }
}

TEST(HardwareInfoTest, RowsDescribeTheMachine) {
  // Default facts apart from the two floppies: drive 0 with an image, drive 1 without.
  THardwareFacts facts;
  facts.Floppies[0].Sides = 2;
  facts.Floppies[0].Tracks = 80;
  facts.Floppies[0].Sectors = 9;
  facts.Floppies[0].SectorBytes = 512;
  facts.Floppies[0].ImageName = "/disks/cpm.img";
  facts.Floppies[1] = facts.Floppies[0];
  facts.Floppies[1].Sides = 1;
  // 1 side × 40 tracks × 9 × 512 bytes = 184320, shown as 180 KB; drive 0's 2 × 80 gives 720 KB.
  facts.Floppies[1].Tracks = 40;
  facts.Floppies[1].ImageName.clear();
  std::vector<THardwareRow> rows = HardwareRows(facts);
  EXPECT_EQ(Value(rows, "Prozessor", "Takt"), "18,432 MHz");
  EXPECT_EQ(Value(rows, "Speicher", "RAM"), "64 KB, 00000–0FFFF");
  EXPECT_EQ(Value(rows, "MMU", "CBAR / BBR / CBR"), "F0 / 00 / 00");
  EXPECT_EQ(Value(rows, "MMU", "Common Area 1"), "F000–FFFF → 0F000–0FFFF (RAM)");
  EXPECT_EQ(Value(rows, "Ports", "0000–003F").substr(0, 21), "Z180 On-Chip-Register");
  // Without a hard disk there is no row for its ports.
  EXPECT_EQ(Value(rows, "Ports", "0060–0067"), "<none>");
  EXPECT_EQ(Value(rows, "Festplatte", "Zustand"), "ausgeschaltet");
  EXPECT_EQ(Value(rows, "Diskettenlaufwerk 0", "Image"), "/disks/cpm.img");
  EXPECT_EQ(Value(rows, "Diskettenlaufwerk 0", "Geometrie"),
            "2 Seiten, 80 Spuren, 9 Sektoren à 512 Bytes (720 KB)");
  EXPECT_EQ(Value(rows, "Diskettenlaufwerk 1", "Image"), "keines");
  EXPECT_EQ(Value(rows, "Diskettenlaufwerk 1", "Geometrie"),
            "1 Seite, 40 Spuren, 9 Sektoren à 512 Bytes (180 KB)");
  EXPECT_EQ(Value(rows, "Terminal", "Protokoll"), "aus");

  // ROM on, CBR past the RAM and wrapping, the block moved over the
  // controllers, a hard disk, logging.
  facts.RomEnabled = true;
  // CBR FFh puts common area 1 at F000 + FF000 = 10E000, which wraps to 0E000.
  facts.Cbr = 0xFF;
  facts.Bbr = 0x08;
  facts.Cbar = 0xF1;
  // With ICR 40h, the on-chip register block is expected at 0040–007F, over ports 0060–0067.
  facts.Icr = 0x40;
  facts.HardDisk = THardwareFacts::THardDisk{"/disks/hd.img", "", true};
  facts.Logging = true;
  facts.LogFile = "/tmp/t.log";
  rows = HardwareRows(facts);
  EXPECT_EQ(Value(rows, "MMU", "Common Area 0"), "0000–0FFF → 00000–00FFF (ROM beim Lesen, RAM)");
  // BBR 08h puts the bank area at 1000 + 8000 = 09000, running to 16FFF; the part past the RAM's
  // 0FFFF is listed as no memory.
  EXPECT_EQ(Value(rows, "MMU", "Bank Area"), "1000–EFFF → 09000–16FFF (RAM, kein Speicher (liest FF))");
  EXPECT_EQ(Value(rows, "MMU", "Common Area 1"), "F000–FFFF → 0E000–0EFFF (RAM)");
  const std::string block = Value(rows, "Ports", "0040–007F");
  EXPECT_NE(block.find("überdeckt beim Lesen den Diskettencontroller und die Festplatte"), std::string::npos)
      << block;
  EXPECT_EQ(Value(rows, "Ports", "0060–0067"), "Festplattencontroller");
  EXPECT_EQ(Value(rows, "Festplatte", "Image"), "/disks/hd.img");
  EXPECT_EQ(Value(rows, "Festplatte", "Schreibgeschützt"), "ja");
  EXPECT_EQ(Value(rows, "Terminal", "Protokoll"), "ein: /tmp/t.log");

  // Partial decoding repeats the RAM; a physical range past FFFFF is split.
  facts.FullAddressDecode = false;
  // 8000 + F9000 = 101000 wraps to 01000; the expected text lists ROM on reads and RAM there.
  facts.Cbar = 0x80;
  facts.Cbr = 0xF9;
  rows = HardwareRows(facts);
  EXPECT_EQ(Value(rows, "MMU", "Common Area 1"), "8000–FFFF → 01000–08FFF (ROM beim Lesen, RAM)");
  facts.Cbar = 0x00;
  // 0000 + FC000 runs to 10BFFF, so the range is shown in two parts: FC000–FFFFF and the wrapped
  // 00000–0BFFF.
  facts.Cbr = 0xFC;
  rows = HardwareRows(facts);
  EXPECT_EQ(Value(rows, "MMU", "Common Area 1"),
            "0000–FFFF → FC000–FFFFF (RAM wiederholt) und 00000–0BFFF (ROM beim Lesen, RAM)");
}

TEST(HardwareInfoTest, WindowFollowsTheMachine) {
  TScratchFolder folder;
  TSystemSettings settings(folder.File("Kestrel.xml"));
  // A real main window is used, so the info window reads its machine.
  auto window = std::make_unique<TMainWindow>(settings);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* action = window->findChild<QAction*>("actionHardwareInfo");
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isVisible());
  EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+Alt+I"));
  action->trigger();
  THardwareInfoWindow* info = window->hardwareInfoWindow();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible());
  QTreeWidget* tree = info->tree();
  auto shown = [tree](const QString& section, const QString& label) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* group = tree->topLevelItem(i);
      if (group->text(0) != section) continue;
      for (int j = 0; j < group->childCount(); ++j)
        if (group->child(j)->text(0) == label) return group->child(j)->text(1);
    }
    return QString("<none>");
  };
  // Drive 1 of a fresh machine reports the 720 KB geometry.
  EXPECT_EQ(shown("Diskettenlaufwerk 1", "Geometrie"),
            "2 Seiten, 80 Spuren, 9 Sektoren à 512 Bytes (720 KB)");
  // A change in the machine shows at the next refresh (the timer's, or now).
  window->machine()->Fdc().SetGeometry(1, {2, 80, 18, 512});
  // refresh() shows the change at once, without waiting for the timer.
  info->refresh();
  EXPECT_EQ(shown("Diskettenlaufwerk 1", "Geometrie"),
            "2 Seiten, 80 Spuren, 18 Sektoren à 512 Bytes (1440 KB)");
  window->machine()->Terminal().SetLocalEcho(true);
  // There is no explicit refresh here: the check polls for up to 2000 ms until the window's own
  // update shows the echo.
  QTRY_COMPARE_WITH_TIMEOUT(shown("Terminal", "Lokales Echo"), QString("ja"), 2000);
  // The command closes it again.
  action->trigger();
  EXPECT_FALSE(info->isVisible());
  // Destroys the main window while its settings and folder still exist.
  window.reset();
}

}  // namespace
