// The options both virtual remotes take, and the parsing they share.
//
//   --log FILE            the event log (required)
//   --ready FILE          written once the remote is there
//   --script TEXT         what happens (remote_script.h)
//   --script-file FILE    the same, from a file
//   --battery N           the battery byte of status reports
//   --accel X,Y,Z         the raw acceleration bytes at rest
//   --product PID         0x0306 (default), or 0x0330, a Wii Remote Plus
//   --log-inputs          log every input report sent as well
//   --notify-rumble PATH  write "rumble N" to PATH as the motor starts
//   --now                 prints the clock the log uses, in seconds
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <kyrrowen/remote/wm_device_ids.h>

namespace vremote {

// The program a problem with its command line is told for.
struct TProgram {
  const char* Name;
  const char* UsageText;  // every line ends with '\n'
};

struct TRemoteOptions {
  std::string Log;
  std::string Ready;
  std::string Script;
  std::optional<std::uint8_t> Battery;
  std::optional<std::array<std::uint8_t, 3>> Accel;
  std::uint16_t Product = wm::kWiimoteProductId;
  bool LogInputs = false;
  std::string NotifyRumble;
};

// "<name>: <problem>", the usage, and exit status 2.
[[noreturn]] void Usage(const TProgram& program, const std::string& problem);

// A number from 0 to `max`, decimal or 0x hex; anything else is a usage error.
unsigned long Integer(const TProgram& program, const std::string& text, unsigned long max);

// Takes `arg` when it is one of the options above (`value` gives its value)
// and says so; --now prints the clock and exits.
bool ParseRemoteOption(const TProgram& program, const std::string& arg, const std::function<std::string()>& value,
                       TRemoteOptions& options);

// The program's own options: takes `arg` (`value` gives its value) or says not.
using TOwnOption = std::function<bool(const std::string& arg, const std::function<std::string()>& value)>;

// The whole command line: the options above into `options`, the others to
// `own`; an unknown option, a missing value or a missing --log is a usage error.
void ParseCommandLine(const TProgram& program, int argc, char** argv, TRemoteOptions& options, const TOwnOption& own);

// Runs `run`: its status, or 1 with "<name>: <what>" for what it throws.
int RunReportingErrors(const TProgram& program, const std::function<int()>& run);

// The name each product gives over Bluetooth.
std::string ProductName(std::uint16_t product);

}  // namespace vremote
