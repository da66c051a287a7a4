/*
 * Holds the debugger, the symbol table and the list of symbol files for one machine, and mirrors
 * the breakpoints and symbol-file paths into the settings section. LoadStored reads both back at
 * start. LoadSymbolFile, ClearSymbols, ToggleBreakpoint and StoreBreakpoints keep the stored copy
 * in step after each change. StoredSymbolFiles records how many path keys the settings hold, so
 * that a shorter list can blank the keys left over. Free functions word the status bar texts for a
 * loaded HEX file or a moved PC.
 */
#include "windows/debug_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "german_number.h"
#include "settings/system_settings.h"
#include "windows/debugger_format.h"

TDebugSession::TDebugSession(TZ180Cpu& cpu, TSystemMemory& memory, TSystemSettings& settings)
    : Settings(settings), Debugger_(cpu, memory) {}

std::vector<std::string> TDebugSession::LoadStored() {
  std::vector<std::string> notes;
  const TStoredBreakpoints stored =
      BreakpointsFromSettingText(Settings.ReadString(Section, "Breakpoints", ""));
  // Each readable stored breakpoint goes to the debugger as read; only the count of unreadable
  // ones is reported.
  for (const TBreakpoint& b : stored.Breakpoints) Debugger_.Add(b);
  if (stored.Skipped == 1)
    notes.push_back("Ein gespeicherter Haltepunkt war nicht lesbar und wurde übergangen.");
  else if (stored.Skipped > 1)
    notes.push_back(GermanNumber(stored.Skipped) +
                    " gespeicherte Haltepunkte waren nicht lesbar und wurden übergangen.");

  // A settings file with an absurd list is not followed to its end.
  constexpr size_t MaxStoredSymbolFiles = 64;
  for (size_t n = 0; n < MaxStoredSymbolFiles; ++n) {
    const std::string path = Settings.ReadString(Section, SymbolFileKey(n), "");
    // The first empty key ends the list, matching how StoreSymbolFiles writes it.
    if (path.empty()) break;
    // This counts even a duplicate or missing file, so a later store blanks every key read here.
    StoredSymbolFiles = n + 1;
    // A path met twice is taken once.
    if (std::find(SymbolFiles_.begin(), SymbolFiles_.end(), path) != SymbolFiles_.end()) continue;
    SymbolFiles_.push_back(path);
    std::error_code error;
    // A missing file stays in the list, and so stays stored, with a note; its names are not
    // loaded. The error_code overload keeps exists from throwing.
    if (!std::filesystem::exists(path, error)) {
      notes.push_back("Symboldatei „" + path + "“ nicht gefunden.");
      continue;
    }
    try {
      const std::vector<TSymbolFileProblem> problems = ReadNames(path);
      if (!problems.empty())
        notes.push_back("Symboldatei „" + path + "“: " + GermanNumber(problems.size()) +
                        (problems.size() == 1 ? " Zeile übersprungen." : " Zeilen übersprungen."));
    } catch (const std::exception& e) {
      // A file that throws while being read keeps its path in the list, and ReadNames leaves the
      // table as it was.
      notes.push_back("Symboldatei „" + path + "“ nicht lesbar: " + e.what());
    }
  }
  return notes;
}

std::vector<TSymbolFileProblem> TDebugSession::ReadNames(const std::string& path) {
  // Into a copy: a file that fails half-way leaves the names as they were.
  TSymbolTable table = Symbols_;
  std::vector<TSymbolFileProblem> problems = ReadSymbolFile(path, table);
  Symbols_ = std::move(table);
  return problems;
}

std::vector<TSymbolFileProblem> TDebugSession::LoadSymbolFile(const std::string& path) {
  std::vector<TSymbolFileProblem> problems = ReadNames(path);
  // The path is remembered only after the names were read, so a file that throws is neither listed
  // nor stored.
  RememberSymbolFile(path);
  return problems;
}

void TDebugSession::RememberSymbolFile(const std::string& path) {
  if (std::find(SymbolFiles_.begin(), SymbolFiles_.end(), path) == SymbolFiles_.end())
    SymbolFiles_.push_back(path);
  StoreSymbolFiles();
}

void TDebugSession::ClearSymbols() {
  Symbols_.Clear();
  // This clears the list but not StoredSymbolFiles, so the store below blanks every key written
  // before.
  SymbolFiles_.clear();
  StoreSymbolFiles();
}

void TDebugSession::StoreSymbolFiles() {
  // Keys beyond the list are emptied, so the stored list ends where it does.
  for (size_t n = 0; n < std::max(SymbolFiles_.size(), StoredSymbolFiles); ++n)
    Settings.WriteString(Section, SymbolFileKey(n), n < SymbolFiles_.size() ? SymbolFiles_[n] : "");
  // With three keys stored and one path left, the loop writes that path to "SymbolFile", writes
  // "SymbolFile2" and "SymbolFile3" empty, and the count becomes 1.
  StoredSymbolFiles = SymbolFiles_.size();
}

namespace {

// "8000", or "8000 (start)" where a label names it.
std::string AddressText(uint32_t address, int digits, const TSymbolTable* symbols) {
  char hex[16];
  // Zero-padded to at least `digits` places; a longer value prints all of its digits. For example,
  // 0x8000 with 4 gives "8000", and 0x12345 with 5 gives "12345".
  std::snprintf(hex, sizeof hex, "%0*X", digits, unsigned(address));
  std::string text = hex;
  if (symbols)
    if (const std::string* name = symbols->NameAt(address)) text += " (" + *name + ")";
  return text;
}

}  // namespace

std::optional<uint16_t> ProgramCounterOfStart(std::optional<uint32_t> start) {
  // A start of 0x10000 or more gives no PC; 0xFFFF gives FFFF.
  if (!start || *start > 0xFFFF) return std::nullopt;
  return uint16_t(*start);
}

std::string HexLoadedText(const std::string& path, std::optional<uint32_t> start, uint16_t pc,
                          const TSymbolTable* symbols) {
  std::string text = "Intel-HEX-Datei „" + path + "“ geladen, Boot-ROM aus. ";
  // The text shows pc as the caller passes it, not start itself.
  if (ProgramCounterOfStart(start))
    return text + "PC auf die Startadresse " + AddressText(pc, 4, symbols) + " gesetzt.";
  // A start beyond 16 bits is shown in five digits, with no symbol lookup, since no PC can hold
  // it.
  if (start)
    text += "Die Startadresse " + AddressText(*start, 5, nullptr) + " liegt außerhalb von 0000 bis FFFF; ";
  else
    text += "Keine Startadresse in der Datei; ";
  return text + "PC steht auf " + AddressText(pc, 4, symbols) + " („PC hierher setzen“ im Disassembler).";
}

std::string ProgramCounterSetText(uint16_t pc, const TSymbolTable* symbols) {
  return "PC auf " + AddressText(pc, 4, symbols) + " gesetzt.";
}

// n counts from zero, but the numbered keys start at 2: n = 1 gives "SymbolFile2".
std::string SymbolFileKey(size_t n) { return n == 0 ? "SymbolFile" : "SymbolFile" + std::to_string(n + 1); }

bool TDebugSession::ToggleBreakpoint(uint16_t address) {
  std::vector<uint32_t> there;
  // Only execution breakpoints whose logical address matches count; a physical part and the
  // enabled state are ignored.
  for (const TBreakpoint& b : Debugger_.Breakpoints())
    if (b.Kind == EBreakKind::Execute && b.First == address) there.push_back(b.Id);
  // Ids are gathered first and removed afterwards, so the list is not changed while it is walked.
  for (uint32_t id : there) Debugger_.Remove(id);
  if (there.empty()) {
    TBreakpoint b;
    b.Kind = EBreakKind::Execute;
    b.First = b.Last = address;
    Debugger_.Add(b);
  }
  // The breakpoints are stored whether one was set or removed, so the settings follow the change.
  StoreBreakpoints();
  return there.empty();
}

void TDebugSession::StoreBreakpoints() {
  Settings.WriteString(Section, "Breakpoints", BreakpointsSettingText(Debugger_.Breakpoints()));
}
