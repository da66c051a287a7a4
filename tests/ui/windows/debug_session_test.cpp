// The debug session without a window: symbol files added to one another,
// cleared, and kept in "Kestrel.xml" as a list that always reads back as it
// was; the PC an Intel HEX start address gives and the status texts.

#include "windows/debug_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "test_support.h"

namespace {

struct DebugSessionTest : ::testing::Test {
  TScratchFolder Folder;
  TTestMachine Machine;
  std::string SettingsFile = Folder.File("Kestrel.xml");

  // What a restart reads back: a fresh session over the saved file.
  std::vector<std::string> Reopened(TSystemSettings& settings, std::vector<std::string>* notes = nullptr) {
    EXPECT_TRUE(settings.Save());
    TTestMachine machine;
    TSystemSettings again(SettingsFile);
    TDebugSession session(machine.Cpu, machine.Memory, again);
    const std::vector<std::string> n = session.LoadStored();
    if (notes) *notes = n;
    return session.SymbolFiles();
  }
};

TEST_F(DebugSessionTest, SymbolFilesAddUpAndClearAndTheStoredListFollows) {
  const std::string first = Folder.Write("monitor.sym", "start 0100\nshared 0200\n");
  const std::string second = Folder.Write("prog.sym", "main 8000\nshared 8100\n");
  const std::string third = Folder.Write("lib.sym", "putc 9000\n");
  TSystemSettings settings(SettingsFile);
  TDebugSession session(Machine.Cpu, Machine.Memory, settings);

  session.LoadSymbolFile(first);
  session.LoadSymbolFile(second);
  // Both files' names; a name given again moves.
  EXPECT_EQ(session.Symbols().Find("start"), 0x0100u);
  EXPECT_EQ(session.Symbols().Find("main"), 0x8000u);
  EXPECT_EQ(session.Symbols().Find("shared"), 0x8100u);
  // Loading a file again keeps it once in the list.
  session.LoadSymbolFile(first);
  EXPECT_EQ(session.SymbolFiles(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(settings.ReadString("Debugger", "SymbolFile", ""), first);
  EXPECT_EQ(settings.ReadString("Debugger", "SymbolFile2", ""), second);
  EXPECT_EQ(Reopened(settings), (std::vector<std::string>{first, second}));

  // A file that cannot be read changes neither the names nor the list.
  EXPECT_THROW(session.LoadSymbolFile(Folder.File("missing.sym")), std::system_error);
  EXPECT_EQ(session.Symbols().Find("main"), 0x8000u);
  EXPECT_EQ(session.SymbolFiles().size(), 2u);

  // Cleared, nothing comes back on a restart; a file loaded after that is
  // the whole list, the old second key no longer read.
  session.LoadSymbolFile(third);
  session.ClearSymbols();
  EXPECT_TRUE(session.Symbols().Empty());
  EXPECT_TRUE(session.SymbolFiles().empty());
  EXPECT_TRUE(Reopened(settings).empty());
  session.LoadSymbolFile(second);
  EXPECT_EQ(Reopened(settings), std::vector<std::string>{second});
  EXPECT_FALSE(session.Symbols().Find("start"));
}

TEST_F(DebugSessionTest, StoredSymbolFilesAreReadInOrderAndAMissingOneStaysListed) {
  const std::string first = Folder.Write("a.sym", "name 0100\n");
  const std::string second = Folder.Write("b.sym", "name 0200\nother 0300\n");
  {
    TSystemSettings settings(SettingsFile);
    settings.WriteString("Debugger", "SymbolFile", first);
    settings.WriteString("Debugger", "SymbolFile2", Folder.File("gone.sym"));
    settings.WriteString("Debugger", "SymbolFile3", second);
    settings.WriteString("Debugger", "SymbolFile5", first);  // after the gap: not part of the list
    ASSERT_TRUE(settings.Save());
  }
  TSystemSettings settings(SettingsFile);
  TDebugSession session(Machine.Cpu, Machine.Memory, settings);
  const std::vector<std::string> notes = session.LoadStored();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("gone.sym“ nicht gefunden"), std::string::npos) << notes[0];
  EXPECT_EQ(session.Symbols().Find("name"), 0x0200u);  // the later file wins
  EXPECT_EQ(session.Symbols().Find("other"), 0x0300u);
  EXPECT_EQ(session.SymbolFiles(), (std::vector<std::string>{first, Folder.File("gone.sym"), second}));
}

TEST(HexStart, ProgramCounterAndStatusTexts) {
  const struct {
    std::optional<uint32_t> Start;
    std::optional<uint16_t> Pc;
  } starts[] = {
      {std::nullopt, std::nullopt}, {0x0000, 0x0000},           {0x8100, 0x8100}, {0xFFFF, 0xFFFF},
      {0x10000, std::nullopt},      {0xFFFFFFFF, std::nullopt},
  };
  for (const auto& c : starts) EXPECT_EQ(ProgramCounterOfStart(c.Start), c.Pc) << c.Start.value_or(0);

  TSymbolTable symbols;
  symbols.Add("main", 0x8100);
  EXPECT_EQ(HexLoadedText("p.hex", 0x8100, 0x8100, &symbols),
            "Intel-HEX-Datei „p.hex“ geladen, Boot-ROM aus. PC auf die Startadresse 8100 (main) gesetzt.");
  EXPECT_EQ(
      HexLoadedText("p.hex", std::nullopt, 0x0123, &symbols),
      "Intel-HEX-Datei „p.hex“ geladen, Boot-ROM aus. Keine Startadresse in der Datei; PC steht auf 0123 "
      "(„PC hierher setzen“ im Disassembler).");
  EXPECT_EQ(
      HexLoadedText("p.hex", 0x12345, 0x0123, nullptr),
      "Intel-HEX-Datei „p.hex“ geladen, Boot-ROM aus. Die Startadresse 12345 liegt außerhalb von 0000 bis "
      "FFFF; PC steht auf 0123 („PC hierher setzen“ im Disassembler).");
  EXPECT_EQ(ProgramCounterSetText(0x8100, &symbols), "PC auf 8100 (main) gesetzt.");
}

}  // namespace
