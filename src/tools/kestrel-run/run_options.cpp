#include "run_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "bus/system_memory.h"

namespace {

bool IsRomSizeText(const std::string& t) { return t == "4KB" || t == "8KB" || t == "16KB" || t == "32KB"; }
bool IsRamSizeText(const std::string& t) {
  return t == "64KB" || t == "128KB" || t == "256KB" || t == "512KB" || t == "1024KB";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool UnescapeText(const std::string& option, const std::string& text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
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
        const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = option + ": \\x needs two hexadecimal digits";
          return false;
        }
        out.push_back(char(hi * 16 + lo));
        i += 2;
        break;
      }
      default: error = option + ": unknown escape \\" + text[i]; return false;
    }
  }
  return true;
}

TParseResult ParseRunOptions(const std::vector<std::string>& args) {
  TParseResult result;
  TRunOptions& o = result.Options;
  auto fail = [&](const std::string& message) {
    result.Error = message;
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    // Accept both "--opt value" and "--opt=value".
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    auto needsValue = [&]() { return "option " + name + " needs a value"; };

    if (name == "--help" || name == "-h") {
      o.Help = true;
    } else if (name == "--until-halt") {
      o.UntilHalt = true;
    } else if (name == "--stats") {
      o.Stats = true;
    } else if (name == "--screen") {
      o.Screen = true;
    } else if (name == "--log") {
      if (!takeValue()) return fail(needsValue());
      if (value.empty()) return fail("--log needs a file name");
      o.LogFile = value;
    } else if (name == "--rom") {
      if (!takeValue()) return fail(needsValue());
      o.RomFile = value;
    } else if (name == "--ram") {
      if (!takeValue()) return fail(needsValue());
      o.RamFile = value;
    } else if (name == "--rom-size") {
      if (!takeValue()) return fail(needsValue());
      if (!IsRomSizeText(value)) return fail("bad ROM size \"" + value + "\" (use 4KB, 8KB, 16KB or 32KB)");
      o.RomSize = value;
    } else if (name == "--ram-size") {
      if (!takeValue()) return fail(needsValue());
      if (!IsRamSizeText(value))
        return fail("bad RAM size \"" + value + "\" (use 64KB, 128KB, 256KB, 512KB or 1024KB)");
      o.RamSize = value;
    } else if (name == "--type") {
      if (!takeValue()) return fail(needsValue());
      std::string text, error;
      if (!UnescapeText(name, value, text, error)) return fail(error);
      o.TypeText = text;
    } else if (name == "--until-output") {
      if (!takeValue()) return fail(needsValue());
      std::string text, error;
      if (!UnescapeText(name, value, text, error)) return fail(error);
      if (text.empty()) return fail("--until-output needs a non-empty text");
      o.UntilOutput = text;
    } else if (name == "--max-cycles") {
      if (!takeValue()) return fail(needsValue());
      uint64_t n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size() || n == 0)
        return fail("bad cycle count \"" + value + "\" (a positive whole number)");
      o.MaxCycles = n;
    } else if (name == "--timeout") {
      if (!takeValue()) return fail(needsValue());
      char* end = nullptr;
      const double s = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(s) || s <= 0)
        return fail("bad timeout \"" + value + "\" (a positive number of seconds)");
      o.TimeoutSeconds = s;
    } else if (std::string error; ParseFloppyOption(
                   name, hasValue ? std::optional<std::string>(value) : std::nullopt,
                   [&](std::string& out) { return takeValue() && (out = value, true); }, o.Floppy, error)) {
      if (!error.empty()) return fail(error);
    } else {
      return fail("unknown option \"" + args[i] + "\"");
    }
    if (hasValue && (name == "--help" || name == "-h" || name == "--until-halt" || name == "--stats" ||
                     name == "--screen"))
      return fail("option " + name + " takes no value");
  }
  return result;
}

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

)") + FloppyUsageText() + R"(
Input (offered to the serial receiver in order, as typed keys):
  --type TEXT         type TEXT instead of reading standard input;
                      escapes: \r \n \e \t \\ \xHH

Stop conditions (the first one met ends the run):
  --max-cycles N      after N emulated clock cycles
  --until-output TEXT right after the output contains TEXT (escapes as --type)
  --until-halt        when the processor is halted with interrupts disabled
                      (the transmitter is drained first)
  --timeout SECONDS   after this much host time
  With no condition the run ends when the input has ended and the machine has
  been idle (no output, no key taken, the floppy controller left alone) for a
  moment.

Terminal:
  --screen            after the run, print the terminal's 24 screen rows as it
                      interpreted the whole output (trailing blanks trimmed,
                      starting on a new line), then "cursor ROW COLUMN"
  --log FILE          write every byte the terminal receives to FILE, as the
                      terminal's logging does ("Terminal.log" in the program);
                      FILE is emptied only when the run starts, and never
                      when it is one of the run's inputs

Other:
  --stats             print instructions, clock cycles, host time and rate to
                      standard error at the end
  --help              this text

Exit codes:
  0  stopped by the condition asked for (or the input ended and all was idle)
  1  standard output or the log file could not be written, or standard input
     could not be read, during the run
  2  bad command line, unusable file (ROM, RAM or floppy image of an option,
     unreadable standard input), or a log file that cannot be created or is
     one of the run's inputs (nothing was run)
  3  --max-cycles reached
  4  --timeout reached
)";
  return text.c_str();
}
