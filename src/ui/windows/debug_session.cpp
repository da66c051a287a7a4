#include "windows/debug_session.h"

#include <filesystem>
#include <system_error>

#include "settings/system_settings.h"
#include "windows/debugger_format.h"

TDebugSession::TDebugSession(TZ180Cpu& cpu, TSystemMemory& memory, TSystemSettings& settings)
    : Settings(settings), Debugger_(cpu, memory) {}

std::vector<std::string> TDebugSession::LoadStored() {
  std::vector<std::string> notes;
  const TStoredBreakpoints stored =
      BreakpointsFromSettingText(Settings.ReadString(Section, "Breakpoints", ""));
  for (const TBreakpoint& b : stored.Breakpoints) Debugger_.Add(b);
  if (stored.Skipped == 1)
    notes.push_back("Ein gespeicherter Haltepunkt war nicht lesbar und wurde übergangen.");
  else if (stored.Skipped > 1)
    notes.push_back(std::to_string(stored.Skipped) +
                    " gespeicherte Haltepunkte waren nicht lesbar und wurden übergangen.");

  const std::string path = Settings.ReadString(Section, "SymbolFile", "");
  if (path.empty()) return notes;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    SymbolFile_ = path;
    notes.push_back("Symboldatei „" + path + "“ nicht gefunden.");
    return notes;
  }
  try {
    const std::vector<TSymbolFileProblem> problems = LoadSymbolFile(path);
    if (!problems.empty())
      notes.push_back("Symboldatei „" + path + "“: " + std::to_string(problems.size()) +
                      (problems.size() == 1 ? " Zeile übersprungen." : " Zeilen übersprungen."));
  } catch (const std::exception& e) {
    SymbolFile_ = path;
    notes.push_back("Symboldatei „" + path + "“ nicht lesbar: " + e.what());
  }
  return notes;
}

std::vector<TSymbolFileProblem> TDebugSession::LoadSymbolFile(const std::string& path) {
  TSymbolTable table;
  std::vector<TSymbolFileProblem> problems = ReadSymbolFile(path, table);
  Symbols_ = std::move(table);
  SymbolFile_ = path;
  Settings.WriteString(Section, "SymbolFile", path);
  return problems;
}

bool TDebugSession::ToggleBreakpoint(uint16_t address) {
  std::vector<uint32_t> there;
  for (const TBreakpoint& b : Debugger_.Breakpoints())
    if (b.Kind == EBreakKind::Execute && b.First == address) there.push_back(b.Id);
  for (uint32_t id : there) Debugger_.Remove(id);
  if (there.empty()) {
    TBreakpoint b;
    b.Kind = EBreakKind::Execute;
    b.First = b.Last = address;
    Debugger_.Add(b);
  }
  StoreBreakpoints();
  return there.empty();
}

void TDebugSession::StoreBreakpoints() {
  Settings.WriteString(Section, "Breakpoints", BreakpointsSettingText(Debugger_.Breakpoints()));
}
