// The doctor's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace doctor {

struct TOptions {
  bool Help = false;
  bool Probe = false;
  bool Watch = false;
  // Pair a remote through BlueZ instead of the survey.
  bool Pair = false;
  int SearchSeconds = 30;  // --pair's search, 1 to 30
  // Every system folder looked up below this one instead of /.
  std::optional<std::filesystem::path> Root;
  std::string Error;  // not empty: the command line is wrong
};

// The arguments after the program's name.
TOptions ParseOptions(std::span<const std::string_view> args);

std::string HelpText();

}  // namespace doctor
