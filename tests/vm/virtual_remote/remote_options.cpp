/*
 * Turns a command line into TRemoteOptions and gives the program its exit statuses.
 * ParseCommandLine offers each argument first to ParseRemoteOption and then to the program's own
 * handler, and both fetch values through one callback that moves the shared argument index. Bad
 * input ends in Usage, which exits with 2 and never returns, so the parsers carry no error
 * results. Exceptions thrown while the program runs become status 1 in RunReportingErrors.
 */
#include "tests/vm/virtual_remote/remote_options.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/vm/virtual_remote/event_log.h"

namespace vremote {

void Usage(const TProgram& program, const std::string& problem) {
  std::cerr << program.Name << ": " << problem << "\n" << program.UsageText;
  std::exit(2);
}

unsigned long Integer(const TProgram& program, const std::string& text, unsigned long max) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" is octal and gives 8.
    value = std::stoul(text, &used, 0);
  } catch (const std::exception&) {
    Usage(program, "not a number: " + text);
  }
  // stoul stops quietly at the first odd character, so "12x" leaves `used` at 2 of 3 and is
  // refused here.
  if (used != text.size() || value > max) {
    Usage(program, "not a number from 0 to " + std::to_string(max) + ": " + text);
  }
  return value;
}

bool ParseRemoteOption(const TProgram& program, const std::string& arg, const std::function<std::string()>& value,
                       TRemoteOptions& o) {
  if (arg == "--now") {
    std::printf("%.6f\n", Seconds(wmsim::TClock::now()));
    std::exit(0);
  } else if (arg == "--log") {
    o.Log = value();
  } else if (arg == "--ready") {
    o.Ready = value();
  } else if (arg == "--script") {
    o.Script = value();
  } else if (arg == "--script-file") {
    const std::string path = value();
    std::ifstream in(path);
    if (!in) Usage(program, "cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    o.Script = text.str();
  } else if (arg == "--battery") {
    o.Battery = static_cast<std::uint8_t>(Integer(program, value(), 255));
  } else if (arg == "--accel") {
    std::array<std::uint8_t, 3> accel{};
    std::istringstream in(value());
    std::string part;
    // Too few parts fail in getline, an empty part fails in Integer, and `o.Accel` is set only
    // once all three have passed.
    for (auto& byte : accel) {
      if (!std::getline(in, part, ',')) Usage(program, "--accel takes three bytes X,Y,Z");
      byte = static_cast<std::uint8_t>(Integer(program, part, 255));
    }
    if (std::getline(in, part, ',')) Usage(program, "--accel takes three bytes X,Y,Z");
    o.Accel = accel;
  } else if (arg == "--product") {
    const auto product = Integer(program, value(), 0xFFFF);
    if (product != wm::kWiimoteProductId && product != wm::kWiimotePlusProductId) {
      Usage(program, "--product takes 0x0306 or 0x0330");
    }
    o.Product = static_cast<std::uint16_t>(product);
  } else if (arg == "--log-inputs") {
    o.LogInputs = true;
  } else if (arg == "--notify-rumble") {
    o.NotifyRumble = value();
  } else {
    return false;
  }
  return true;
}

void ParseCommandLine(const TProgram& program, int argc, char** argv, TRemoteOptions& options, const TOwnOption& own) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // `i` is captured by reference: fetching a value also steps the loop past it, so an option
    // must call this once for each value it takes.
    const std::function<std::string()> value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(program, arg + " needs a value");
      return argv[++i];
    };
    if (!ParseRemoteOption(program, arg, value, options) && !own(arg, value)) Usage(program, "unknown option " + arg);
  }
  if (options.Log.empty()) Usage(program, "--log is required");
}

int RunReportingErrors(const TProgram& program, const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    std::cerr << program.Name << ": " << e.what() << "\n";
    return 1;
  }
}

std::string ProductName(std::uint16_t product) {
  return product == wm::kWiimotePlusProductId ? "Nintendo RVL-CNT-01-TR" : "Nintendo RVL-CNT-01";
}

}  // namespace vremote
