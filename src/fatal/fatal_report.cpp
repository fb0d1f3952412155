/*
 * Prints the closing report when the program ends with an error, as a hook on the exit path. It
 * works from the shared ExitCode and ErrorAddr: an address means a runtime fault and gets a
 * cleared screen, a bare non-zero code gets only a halt line, and code 0 ends without details. The
 * details turn numbers into words through fixed tables, each covering one run of codes, with a
 * bounds-checked lookup that gives an empty text for a code outside. After a full report both
 * shared values are cleared, so hooks that run later no longer see the error.
 */
#include "fatal/fatal_report.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/run_error.h"
#include "platform/screen/text_screen.h"
#include "platform/types.h"

namespace {

constexpr std::string_view kUnknownError = "An unknown Runtime error has occured";
// Fills the codes that have no text of their own, so that later entries keep their index. It is
// not empty, so ErrorText returns it, for example for code 14, instead of the unknown-error text.
constexpr std::string_view kReserved = "Reserved";

// Operating-system codes 0..90, each index its code.
constexpr std::array<std::string_view, 91> kDosErrorTexts = {
    "No error",
    "Invalid function",
    "File not found",
    "Path not found",
    "Too many open files",
    "File access denied",
    "Invalid file handle",
    "Memory control blocks destroyed",
    "Insufficient memory",
    "Invalid memory block address",
    "Invalid environment",
    "Invalid format",
    "Invalid file access code",
    "Invalid data",
    kReserved,
    "Invalid drive",
    "Cannot to remove current directory",
    "Cannot rename across drives",
    "No more files",
    "Disk write-protected",
    "Unkown unit",
    "Drive not ready",
    "Unkown command",
    "CRC error",
    "Bad request structure length",
    "Seek error",
    "Unknown media type",
    "Sector not found",
    "Out of paper",
    "Write fault",
    "Read fault",
    "General failure",
    "Sharing violation",
    "Lock violation",
    "Invalid disk change",
    "FCB unavailable",
    "Sharing buffer overflow",
    kReserved,
    "Unable to complete file operation",
    kReserved,  // 39
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,  // 49
    "Network request not supported",
    "Remote computer not listening",
    "Duplicate name on network",
    "Network name not found",
    "Network busy",
    "Network adapter error (netwerk device no longer exists)",
    "Net BIOS command limit exceeded",
    "Network adapter error",
    "Incorrect network response",
    "Unexpected network error",
    "Incompatible remote adapter",
    "Print queue full",
    "Not enough space for print file",
    "Print file deleted",
    "Network name deleted",
    "Access denied",
    "Network device type incorrect",
    "Network name not found",
    "Network name limit exceeded",
    "Net BIOS session limit exceeded",
    "Temporarily paused",
    "Network request not accepted",
    "Print or disk redirection is paused",
    kReserved,  // 73
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,  // 79
    "File exists",
    kReserved,
    "Cannot make directory entry",
    "Fail on INT 24",
    "Too many redirections",
    "Duplicate redirection",
    "Invalid password",
    "Invalid parameter",
    "Network data fault",
    "Function Not Supported by Network",
    "Required System Component not Installed",
};

// I/O codes from 100.
constexpr std::array<std::string_view, 7> kIoErrorTexts = {
    "Disk Read Error",        "Disk Write Error",        "File Not Assigned",
    "File Not Open",          "File Not Open for Input", "File Not Open for Output",
    "Invalid Numeric Format",
};

// Device codes from 150.
constexpr std::array<std::string_view, 13> kDeviceErrorTexts = {
    "Disk is Write-Protected", "Unknown Unit",       "Drive Not Ready",
    "Unknown Command",         "CRC error in Data",  "Bad Drive Request Structure Length",
    "Disk Seek Error",         "Unknown Media Type", "Sector Not Found",
    "Printer out of Paper",    "Device Write Fault", "Device Read Fault",
    "Hardware Failure",
};

// Run-time faults from 200.
constexpr std::array<std::string_view, 10> kFaultTexts = {
    "Division by zero",
    "Range check error",
    "Stack overflow error",
    "Heap overflow error",
    "Invalid pointer operation",
    "Floating point overflow",
    "Floating point underflow",
    "Invalid floating point operation",
    "Overlay manager not installed",
    "Overlay file read error",
};

// Error classes from 1.
constexpr std::array<std::string_view, 13> kClassTexts = {
    "Out of resource",
    "Temporary situation",
    "Authorization",
    "Internal",
    "Hardware failure",
    "System failure",
    "Application program error",
    "Not found",
    "Bad format",
    "Locked",
    "Media",
    "Already exists",
    "Unknown",
};

// Suggested actions from 1.
constexpr std::array<std::string_view, 7> kActionTexts = {
    "Retry",
    "Delay then retry",
    "Reconsider user input",
    "Abort with cleanup",
    "Immediate exit without cleanup",
    "Ignore",
    "Retry after action taken",
};

// Loci from 1.
constexpr std::array<std::string_view, 5> kLocusTexts = {
    "Unknown", "Block device", "Network", "Serial device", "Memory",
};

// The text of `code` in a table whose first entry stands for `first`; empty
// when the code lies outside the table.
template <std::size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& texts, int first, int code) {
  // The bounds are tested before the difference is used as an index. With `first` 100 and seven
  // texts, 100 to 106 pass and 106 reads entry 6; 99, 107 and negative codes give an empty text.
  if (code < first || code >= first + static_cast<int>(N)) return {};
  return texts[code - first];
}

// Writes the label, then the text and a line end when there is a text: a
// value without a text leaves the next label on the same line.
void WriteDetail(std::string_view label, std::string_view text) {
  Write(label);
  if (!text.empty()) WriteLn(text);
}

}  // namespace

// The exit path keeps the chain: the hook installed before the report
// runs after it.
void InstallFatalErrorReport() {
  InstallExitHook(FatalErrorReport);
}

// The exit code is narrowed before it is tested, so 40000 is reported as -25536, which no table
// covers. With code 0 the function returns early and leaves ErrorAddr and ExitCode as they were.
void FatalErrorReport() {
  // A break pressed now must not turn the report into a stop with code 255.
  CheckBreak = false;
  // The exit code is a signed 16-bit number on the machine the report speaks for.
  const int code = static_cast<Integer>(ExitCode);
  if (ErrorAddr) {
    // The colours are set back first, so that the cleared screen and the report use the startup
    // attribute rather than the one in force at the fault.
    TextAttr = StartupTextAttr;
    ClrScr();
    WriteLn();
    WriteLn("OOPS! Tarnbridge has detected an fatal error.");
    WriteLn("Runtime Error " + std::to_string(code) + " occured at $" +
            HexWord(ErrorAddr->segment) + ":" + HexWord(ErrorAddr->offset));
  } else if (code != 0) {
    WriteLn("Halt " + std::to_string(code) + " occured");
  }
  const ExtendedErrorInfo info = GetExtendedError();
  if (code == 0) return;
  Write("\r\n");
  WriteLn(" Error: " + ErrorText(code));
  if (ErrorAddr && !LastErrorFile().empty()) WriteLn("  File: " + LastErrorFile());
  WriteDetail(" Class: ", ErrorClassText(info.error_class));
  WriteDetail("Remedy: ", ErrorActionText(info.action));
  WriteDetail(" Locus: ", ErrorLocusText(info.locus));
  // Ends the line that a missing locus text leaves open; when there was a text, it gives a blank
  // line.
  WriteLn();
  ErrorAddr.reset();
  ExitCode = 0;
}

// Fills four digits from the right, taking the lowest four bits each time: 0x1A2F yields F, 2, A,
// 1 and reads 1A2F. Leading zeros stay, so 0x2F reads 002F.
std::string HexWord(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

// The tables cover 0 to 90, 100 to 106, 150 to 162 and 200 to 209 without overlap, so at most one
// lookup has a text and their order does not matter. Code 95 falls in a gap and gets the
// unknown-error text, as negative codes do.
std::string ErrorText(int exit_code) {
  for (const std::string_view text :
       {Lookup(kDosErrorTexts, 0, exit_code), Lookup(kIoErrorTexts, 100, exit_code),
        Lookup(kDeviceErrorTexts, 150, exit_code), Lookup(kFaultTexts, 200, exit_code)}) {
    if (!text.empty()) return std::string(text);
  }
  return std::string(kUnknownError);
}

// Classes count from 1, so 1 gives the first entry and 13 the last. For 0 or 14 the result is
// empty, and WriteDetail then writes the label alone.
std::string ErrorClassText(int error_class) {
  return std::string(Lookup(kClassTexts, 1, error_class));
}

std::string ErrorActionText(int action) {
  return std::string(Lookup(kActionTexts, 1, action));
}

// Covers loci 1 to 5; other values give an empty text.
std::string ErrorLocusText(int locus) {
  return std::string(Lookup(kLocusTexts, 1, locus));
}
