/*
 * Parses the command line in two passes: the forms of --pair are first reduced to plain --pair
 * while the chosen button is noted, then ParseOptions judges the reduced list. Windows' own rules
 * are applied to its result afterwards. The help text for these options is kept here too.
 */
#include "tools/doctor/windows/windows_options.h"

#include <vector>

namespace doctor {

// If --pair is repeated, the last form decides the button: "--pair=1+2 --pair" ends with Sync.
TWindowsOptions ParseWindowsOptions(std::span<const std::string_view> args) {
  TWindowsOptions o;
  std::vector<std::string_view> common;
  for (const std::string_view arg : args) {
    // The common parser sees a plain --pair, so that its rules for --pair
    // (with --search-time, without --probe and --watch) hold here too.
    if (arg == "--pair" || arg == "--pair=sync") {
      o.Pair = true;
      o.Button = TPairButton::Sync;
      common.push_back("--pair");
    } else if (arg == "--pair=1+2") {
      o.Pair = true;
      o.Button = TPairButton::OneTwo;
      // The list holds views, not copies; a string literal lives as long as the program, so this
      // one stays valid.
      common.push_back("--pair");
    } else if (arg.starts_with("--pair=")) {
      // The prefix "--pair=" has 7 characters, so "--pair=foo" is reported as "foo". Pair may
      // already be true on this return, so check Common.Error before using the other fields.
      o.Common.Error = "--pair takes sync or 1+2, not " + std::string(arg.substr(7));
      return o;
    } else {
      common.push_back(arg);
    }
  }
  // This replaces the whole of Common, so errors of our own can only be added after it.
  o.Common = ParseOptions(common);
  // An error from the common parser is kept in preference to this one.
  if (o.Common.Error.empty() && o.Common.Root) o.Common.Error = "--root is for Linux's folders";
  for (const std::string_view arg : common) {
    // The number comes from the parsed options, not from the argument's text. Without the option,
    // the default set in TWindowsOptions stands.
    if (arg.starts_with("--search-time")) o.SearchSeconds = o.Common.SearchSeconds;
  }
  return o;
}

// The limits and default in this text are typed in, so change them by hand when the parser's
// values change.
std::string WindowsHelpText() {
  return R"(usage: kyrrowen-doctor [--probe] [--watch]
       kyrrowen-doctor --pair[=sync|=1+2] [--search-time=SECONDS]

Says why Kyrrowen cannot find or open a Wii Remote. It checks, in order:
Windows' Bluetooth functions; the Bluetooth radio, present and on; the Wii
Remotes Windows remembers (paired with a PIN, connected, HID service on);
every HID interface with its ids, and whether each Wii Remote's
(RVL-CNT-01, product 0306, and RVL-CNT-01-TR, product 0330) opens for
reading and writing, and why not. One line per finding, with what to do
after "->".

  --pair      pair a remote with the PIN it expects, which Windows' own
              dialog cannot type: press the red SYNC button under the
              battery cover first, then run this; it searches for about
              10 s, removes an earlier pairing of the same remote, pairs,
              switches its HID service on and waits for it to open
  --pair=1+2  the same for a remote woken with 1 and 2 together: paired
              for this session only
  --search-time=SECONDS
              how long --pair searches, 1 to 30 (10 by default: the
              search ends only when its time is up)
  --probe     also talk to each remote that opens: ask for its status
              (battery, LEDs) and read its accelerometer calibration
  --watch     show the live state of the first remote that opens on one
              line (buttons, acceleration, IR points, battery, LEDs) until
              Ctrl+C; this switches its IR camera on
  --help      this text

Exit status: 0 when a Wii Remote can be opened (with --pair: when the
paired remote's interface opens), 1 when none can, 2 for a wrong command
line.
)";
}

}  // namespace doctor
