/*
 * Turns kestrel-run's argument list into a TRunOptions, or into the message of the first problem
 * found. Normalise first rewrites the raw arguments: it takes out --deterministic, refuses values
 * given to flags and splits empty "--name=" values. The list is then reversed for CLI11, which
 * stores each option as unchecked text. After that, one check per option converts the text, and
 * the first failure sets Error and returns the result as it stands. UnescapeText and the usage
 * text are also used outside the parser.
 */
#include "run_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "bus/system_memory.h"

namespace {

// Only these exact spellings pass: the match is case-sensitive, so "4kb" or "4 KB" is refused.
bool IsRomSizeText(const std::string& t) { return t == "4KB" || t == "8KB" || t == "16KB" || t == "32KB"; }
bool IsRamSizeText(const std::string& t) {
  return t == "64KB" || t == "128KB" || t == "256KB" || t == "512KB" || t == "1024KB";
}

// Returns 0 to 15 for a hexadecimal digit of either case and -1 for any other character; callers
// treat -1 as "not a digit".
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// `out` is cleared first and built as the text is read, so after a failure it holds only the part
// before the bad escape. Example: "a\x41" pushes 'a', then hi 4 and lo 1 give 4*16+1 = 65.
bool UnescapeText(const std::string& option, const std::string& text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // Steps `i` onto the character after the backslash; a backslash in the last position has
    // nothing to escape.
    if (++i == text.size()) {
      error = option + ": the text ends with a lone backslash";
      return false;
    }
    switch (text[i]) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 'e': out.push_back('\x1B'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        // Each digit position is bounds-checked before it is read, so a text ending in "\x" or
        // "\x4" gets -1 there and takes the same error path as a non-hex character.
        const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = option + ": \\x needs two hexadecimal digits";
          return false;
        }
        // hi*16+lo ranges from 0 to 255, so every byte value, including 0, can be produced.
        out.push_back(char(hi * 16 + lo));
        // Skips the two digits; the loop's own ++i then moves past the second one.
        i += 2;
        break;
      }
      // The message ends with the character that followed the backslash, e.g. "--type: unknown
      // escape \q".
      default: error = option + ": unknown escape \\" + text[i]; return false;
    }
  }
  return true;
}

namespace {

// A count given on the command line: a whole number from 1 to `max`.
bool ParseCount(const std::string& text, uint64_t max, uint64_t& n) {
  // from_chars for an unsigned type takes neither a sign nor leading blanks. On overflow it
  // reports result_out_of_range, so "-1", " 5" and an over-long number all fail. The `end` test
  // refuses trailing text such as "12x", and n > 0 refuses "0".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && n > 0 && n <= max;
}

// The options the command line may give: CLI11 reads them into texts, and
// the checks below give each its own message.
struct TTexts {
  // An empty optional means the option was not given; an empty string means it was given with an
  // empty value, which later checks refuse where a name is needed.
  std::optional<std::string> Rom, Ram, RomSize, RamSize, Type, MaxCycles, UntilOutput, Timeout, Log, Trace,
      TraceLimit, History, LoadState, SaveState;
  // Filled partly by Normalise (--deterministic) and partly by the drive callbacks, then converted
  // as a whole by ResolveFloppyOptions.
  TFloppyTexts Floppy;
};

// "--name=" with an empty value would make CLI11 take the next argument
// instead, and a value given to a flag would be read as its truth: both are
// settled before CLI11 sees the arguments. So is --deterministic, whose rate
// only ever follows "=" (no later argument is taken for it).
bool Normalise(const CLI::App& app, const std::vector<std::string>& args, std::vector<std::string>& out,
               TFloppyTexts& floppy, std::string& error) {
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    // Matches exactly "--deterministic" (15 characters) or "--deterministic=RATE", so
    // "--deterministically" falls through. The argument is never passed on, so CLI11 never sees
    // this option.
    if (arg.rfind("--deterministic", 0) == 0 && (arg.size() == 15 || eq == 15)) {
      floppy.Deterministic = true;
      if (eq != std::string::npos) floppy.ClockRate = arg.substr(eq + 1);
      continue;
    }
    // Short options, arguments without "=" and plain values pass unchanged; CLI11 handles them
    // itself.
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      out.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(0, eq);
    // An unknown name gives null and the argument is passed on whole, so CLI11 reports it as an
    // unknown option.
    const CLI::Option* option = app.get_option_no_throw(name);
    // A flag expects at most 0 items, so "--stats=1" is refused here rather than read as a truth
    // value.
    if (option && option->get_items_expected_max() == 0) {
      error = "option " + name + " takes no value";
      return false;
    }
    // "--log=" becomes the two arguments "--log" and "", so the empty string is consumed as the
    // value instead of the next argument.
    if (option && eq + 1 == arg.size() && option->get_items_expected_max() > 0) {
      out.push_back(name);
      out.push_back("");
    } else {
      out.push_back(arg);
    }
  }
  return true;
}

}  // namespace

// Every option is registered against `t` or `o`, whose lifetimes cover the parse, so the
// callbacks' references stay valid.
TParseResult ParseRunOptions(const std::vector<std::string>& args) {
  TParseResult result;
  TRunOptions& o = result.Options;
  TTexts t;
  CLI::App app("kestrel-run");
  // Our own help text; a repeated option counts as its last use.
  app.set_help_flag();
  // With TakeLast, "--rom a --rom b" keeps "b"; list options override this with TakeAll below.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Each use stores its value through the callback, overwriting an earlier one; the text is
  // checked only after parsing.
  auto text = [&](const char* name, std::optional<std::string>& target) {
    app.add_option_function<std::string>(name, [&target](const std::string& v) { target = v; });
  };
  // allow_extra_args(false) makes each use take exactly one value, so "--hex a b" leaves "b" as an
  // extra argument, which is refused.
  auto list = [&](const char* name, std::vector<std::string>& target) {
    app.add_option(name, target)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  app.add_flag("-h,--help", o.Help);
  app.add_flag("--until-halt", o.UntilHalt);
  app.add_flag("--stats", o.Stats);
  app.add_flag("--screen", o.Screen);
  text("--rom", t.Rom);
  text("--ram", t.Ram);
  text("--rom-size", t.RomSize);
  text("--ram-size", t.RamSize);
  text("--type", t.Type);
  text("--until-output", t.UntilOutput);
  text("--max-cycles", t.MaxCycles);
  text("--timeout", t.Timeout);
  text("--log", t.Log);
  text("--load-state", t.LoadState);
  text("--save-state", t.SaveState);
  // Registers --fdd0, --fdd0-geometry, --fdd1 and --fdd1-geometry; `d` is captured by value so
  // each callback writes its own drive.
  for (int d = 0; d < 2; ++d) {
    const std::string drive = "--fdd" + std::to_string(d);
    app.add_option_function<std::string>(drive, [&t, d](const std::string& v) { t.Floppy.Image[d] = v; });
    app.add_option_function<std::string>(drive + "-geometry",
                                         [&t, d](const std::string& v) { t.Floppy.Geometry[d] = v; });
  }
  app.add_option_function<std::string>("--hdd", [&t](const std::string& v) { t.Floppy.HddImage = v; });
  // Dump, break and watch texts are collected here and not checked in this function.
  list("--hex", o.HexFiles);
  list("--symbols", o.SymbolFiles);
  list("--dump", o.Dumps);
  list("--break", o.Breaks);
  list("--watch", o.Watches);
  text("--trace", t.Trace);
  text("--trace-limit", t.TraceLimit);
  text("--history", t.History);

  // Returns a copy of `result` with Error set; the options filled in so far remain, but callers
  // are to go by Error.
  auto fail = [&](const std::string& message) {
    result.Error = message;
    return result;
  };
  std::vector<std::string> normalised;
  if (std::string error; !Normalise(app, args, normalised, t.Floppy, error)) return fail(error);
  // CLI11 takes the arguments from the back.
  std::reverse(normalised.begin(), normalised.end());
  try {
    app.parse(normalised);
  } catch (const CLI::ExtrasError&) {
    const auto rest = app.remaining();
    return fail("unknown option \"" + (rest.empty() ? std::string() : rest.front()) + "\"");
  } catch (const CLI::ArgumentMismatch& e) {
    // "--ram: 1 required TEXT missing": the option ended the command line.
    const std::string message = e.what();
    // Only messages that begin with the option's name (a leading "-") are reworded; any other
    // mismatch is passed on verbatim.
    const size_t colon = message.find(':');
    if (message.rfind("-", 0) == 0 && colon != std::string::npos)
      return fail("option " + message.substr(0, colon) + " needs a value");
    return fail(message);
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }

  if (t.Rom) o.RomFile = t.Rom;
  if (t.Ram) o.RamFile = t.Ram;
  if (t.RomSize) {
    if (!IsRomSizeText(*t.RomSize))
      return fail("bad ROM size \"" + *t.RomSize + "\" (use 4KB, 8KB, 16KB or 32KB)");
    o.RomSize = t.RomSize;
  }
  if (t.RamSize) {
    if (!IsRamSizeText(*t.RamSize))
      return fail("bad RAM size \"" + *t.RamSize + "\" (use 64KB, 128KB, 256KB, 512KB or 1024KB)");
    o.RamSize = t.RamSize;
  }
  if (t.Type) {
    std::string typed, error;
    if (!UnescapeText("--type", *t.Type, typed, error)) return fail(error);
    o.TypeText = typed;
  }
  if (t.UntilOutput) {
    std::string awaited, error;
    if (!UnescapeText("--until-output", *t.UntilOutput, awaited, error)) return fail(error);
    if (awaited.empty()) return fail("--until-output needs a non-empty text");
    o.UntilOutput = awaited;
  }
  if (t.MaxCycles) {
    uint64_t n = 0;
    // The upper bound is the type's maximum, so in effect only zero, signs and malformed text are
    // refused.
    if (!ParseCount(*t.MaxCycles, UINT64_MAX, n))
      return fail("bad cycle count \"" + *t.MaxCycles + "\" (a positive whole number)");
    o.MaxCycles = n;
  }
  if (t.Timeout) {
    const std::string& value = *t.Timeout;
    char* end = nullptr;
    // strtod also accepts forms such as "1e-3" or leading blanks. `*end` refuses trailing text,
    // isfinite refuses "inf" and "nan", and empty text is tested separately.
    const double s = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(s) || s <= 0)
      return fail("bad timeout \"" + value + "\" (a positive number of seconds)");
    o.TimeoutSeconds = s;
  }
  if (t.Log) {
    if (t.Log->empty()) return fail("--log needs a file name");
    o.LogFile = t.Log;
  }
  // The same empty-name check for both state files; `target` points into `o`, so the assignment
  // stores the path there.
  for (const auto& [name, text, target] : {std::tuple{"--load-state", &t.LoadState, &o.LoadState},
                                           std::tuple{"--save-state", &t.SaveState, &o.SaveState}}) {
    if (!*text) continue;
    if ((*text)->empty()) return fail(std::string(name) + " needs a file name");
    *target = *text;
  }
  // Drive images, geometries, the hard disk and the --deterministic rate are checked there; its
  // message is passed on as it is.
  if (std::string error; !ResolveFloppyOptions(t.Floppy, o.Floppy, error)) return fail(error);

  // Only empty names are refused here; whether the files exist is not looked at in this function.
  for (const auto* files : {&o.HexFiles, &o.SymbolFiles})
    for (const std::string& file : *files)
      if (file.empty())
        return fail(std::string(files == &o.HexFiles ? "--hex" : "--symbols") + " needs a file name");
  if (t.Trace) {
    if (t.Trace->empty()) return fail("--trace needs a file name");
    o.TraceFile = t.Trace;
  }
  if (t.TraceLimit) {
    uint64_t n = 0;
    if (!ParseCount(*t.TraceLimit, kMaxTraceLimit, n))
      return fail("bad line count \"" + *t.TraceLimit + "\" for --trace-limit (1 to " +
                  std::to_string(kMaxTraceLimit) + ")");
    // The count is range-checked before the dependency, so "--trace-limit 0" reports the bad count
    // even without --trace.
    if (!o.TraceFile) return fail("--trace-limit needs --trace");
    o.TraceLimit = n;
  }
  if (t.History) {
    uint64_t n = 0;
    if (!ParseCount(*t.History, kMaxHistoryDepth, n))
      return fail("bad instruction count \"" + *t.History + "\" for --history (1 to " +
                  std::to_string(kMaxHistoryDepth) + ")");
    // Unlike --trace-limit, --history does not depend on any other option.
    o.HistoryDepth = n;
  }
  return result;
}

// The text, with the floppy section spliced in, is built once on the first call. The returned
// pointer stays valid for the rest of the program, since the static string is never changed.
const char* RunUsageText() {
  static const std::string text = std::string(R"(Usage: kestrel-run [OPTIONS]

Runs the Kestrel Z180 machine without a window, flat out. The machine is built
as the desktop program builds it, from "Kestrel.xml" in the working directory
when it exists (read only; its terminal logging is left to --log), then changed
by the options. Serial channel 0 is wired to standard input and output.

Machine:
  --rom FILE          boot ROM image (the ROM is switched on)
  --ram FILE          raw binary loaded into RAM at physical address 0 (ROM off)
  --rom-size SIZE     4KB, 8KB, 16KB or 32KB
  --ram-size SIZE     64KB, 128KB, 256KB, 512KB or 1024KB
  --hex FILE          Intel HEX file loaded into RAM at its physical addresses
                      (repeatable, in order); every record is checked first,
                      a bad one is reported with its line and nothing runs.
                      Switches the ROM off like --ram, unless --rom is given:
                      then the ROM boots with the file's bytes in the RAM

)") + FloppyUsageText() + R"(
Input (offered to the serial receiver in order, as typed keys):
  --type TEXT         type TEXT instead of reading standard input;
                      escapes: \r \n \e \t \\ \xHH

Stop conditions (the first one met ends the run):
  --max-cycles N      after N emulated clock cycles (of this run)
  --until-output TEXT right after the output contains TEXT (escapes as --type)
  --until-halt        when the processor is halted with interrupts disabled
                      (the transmitter is drained first)
  --timeout SECONDS   after this much host time; no output (standard output,
                      the log, trace and dump files, also those written after
                      the run) waits for its reader past it
  With no condition the run ends when the input has ended and the machine has
  been idle (no output, no key taken, the floppy controller and the hard disk
  left alone) for a moment.

Terminal:
  --screen            after the run, print the terminal's 24 screen rows as it
                      interpreted the whole output (trailing blanks trimmed,
                      starting on a new line), then "cursor ROW COLUMN"
  --log FILE          write every byte the terminal receives to FILE, as the
                      terminal's logging does ("Terminal.log" in the program);
                      FILE is emptied only when the run starts, and never
                      when it is one of the run's inputs

Machine states (a whole machine in one file, as the desktop program's
"Zustand speichern…" writes it; the disk images stay files of their own):
  --load-state FILE   start from the machine saved in FILE instead of the
                      power-on reset: processor, memory, floppy controller and
                      drives, terminal and the keys not yet taken. The other
                      options change only what they name (--fdd0 another
                      disk, --rom-size a larger ROM, --type more keys, ...);
                      --max-cycles counts from the saved clock. Refused when
                      the file is not a state this program wrote, or when a
                      disk image it names has changed since it was saved
  --save-state FILE   at the end of the run, whatever ended it, save the
                      machine into FILE (an output file, as --log)

Debugging (ADDR: hexadecimal as 8000, 0x8000, 8000h or $8000, or a name from
--symbols; RANGE: ADDR-ADDR, ADDR+LENGTH (LENGTH in hexadecimal too) or a
single ADDR, which is one byte to --watch and 16 bytes to --dump):
  --symbols FILE      names for addresses from a GNU ld map file (-Map), an
                      sdcc .map or .noi file, or "NAME ADDRESS" lines
                      (repeatable; the format is told by the file's first
                      line, or by the name for .noi); a line that cannot be
                      read is reported with its file and line and skipped,
                      as is a name that reads as a number (BEEF, $8000,
                      8000h are always numbers); the linker's own names
                      (__Ltext, s__CODE) are never shown as labels
  --break ADDR[@PHYS] stop before the instruction at the logical address ADDR
                      runs, with @PHYS only where it maps to that physical
                      address (repeatable)
  --watch [io:][r|w|rw:]RANGE
                      stop right after an instruction (or DMA transfer)
                      reads or writes (default: either) physical memory in
                      RANGE, or with io: an I/O port in RANGE (repeatable;
                      names count as physical addresses here)
  --trace FILE        write every instruction run to FILE, one line each:
                      clock cycles before it, PC (logical and physical),
                      bytes, disassembly with names, registers after it
  --trace-limit N     keep only the last N lines of the trace (1 to
                      1000000), written at the end of the run
  --history N         on a stop by --break, --watch, --timeout or
                      --max-cycles, and at the first TRAP, print the last N
                      instructions run (1 to 1000000) to standard error
  --dump RANGE[:FILE] at the end of the run, print the bytes of RANGE in
                      hexadecimal and ASCII (repeatable), after the output or
                      into FILE; the addresses are logical, through the MMU
                      as it is set at the end of the run; dumps into one
                      file, under one name or several, follow each other in
                      their order
  Output files (--log, --trace, --dump, --save-state) never share a file with each other,
  with standard output or with an input: such a run is refused. A refused run
  leaves no file it created and every file it found as it was. A FIFO must
  have its reader when the run starts.
  On a stop by --break or --watch, standard error gets the reason, the
  registers and the next instructions.

Other:
  --stats             print instructions, clock cycles, host time and rate to
                      standard error at the end
  --help              this text

Exit codes:
  0  stopped by the condition asked for (or the input ended and all was idle)
  1  standard output or the log, trace, dump or state file could not be
     written, or standard input could not be read, during the run
  2  bad command line, unusable file (ROM, RAM, Intel HEX, symbol, floppy or
     hard disk image or machine state file of an option, unreadable standard
     input), or
     a log, trace, dump or state file that cannot be created or is one of the
     run's inputs (nothing was run)
  3  --max-cycles reached
  4  --timeout reached, also while an output waited for its reader (output
     written after the run included)
  5  a --break address reached
  6  a --watch range touched
)";
  // c_str of the static string; callers must not free it.
  return text.c_str();
}
