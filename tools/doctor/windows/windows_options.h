// The doctor's command line on Windows: the same options as on Linux but
// --root; --pair takes the button that woke the remote.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/doctor/options.h"
#include "tools/doctor/windows/pairing.h"

namespace doctor {

struct TWindowsOptions {
  TOptions Common;  // its Error: the command line is wrong
  bool Pair = false;
  TPairButton Button = TPairButton::Sync;     // --pair or --pair=sync; --pair=1+2
  int SearchSeconds = kDefaultSearchSeconds;  // --search-time=SECONDS, as on Linux
};

TWindowsOptions ParseWindowsOptions(std::span<const std::string_view> args);

std::string WindowsHelpText();

}  // namespace doctor
