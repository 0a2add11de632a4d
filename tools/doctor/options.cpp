/*
 * Turns the arguments into a TOptions and holds the help text. ParseOptions goes through them once
 * from left to right and stops at the first faulty one; rules between options wait until the loop
 * is done, so their order on the command line does not matter. A filled Error is the only sign of
 * failure, and the other fields may then be half set, so callers test it first.
 */
#include "tools/doctor/options.h"

#include <charconv>

namespace doctor {

TOptions ParseOptions(std::span<const std::string_view> args) {
  TOptions o;
  // SearchSeconds starts at 30, so its value cannot tell whether the option was given:
  // "--search-time=30" without --pair must still be refused.
  bool searchTime = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.Help = true;
    } else if (arg == "--probe") {
      o.Probe = true;
    } else if (arg == "--watch") {
      o.Watch = true;
    } else if (arg == "--pair") {
      o.Pair = true;
    } else if (arg.starts_with("--search-time=")) {
      const std::string_view value = arg.substr(std::string_view("--search-time=").size());
      int seconds = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // The number must fill the whole value: "5s" stops at the "s" and is refused. An empty value
      // or one too large for an int sets ec, and 0 and 31 fail the range.
      if (ec != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > 30) {
        o.Error = "--search-time takes 1 to 30 seconds";
        return o;
      }
      o.SearchSeconds = seconds;
      searchTime = true;
    } else if (arg == "--root" || arg.starts_with("--root=")) {
      std::string_view value;
      if (arg == "--root") {
        // Checked before the index moves on, or a final "--root" would read past the end.
        if (i + 1 == args.size()) {
          o.Error = "--root needs a folder";
          return o;
        }
        // Takes the next argument whatever it looks like and skips it in the loop: in "--root
        // --probe" the folder is "--probe".
        value = args[++i];
      } else {
        value = arg.substr(std::string_view("--root=").size());
      }
      // Catches "--root=" as well as an empty separate argument.
      if (value.empty()) {
        o.Error = "--root needs a folder";
        return o;
      }
      o.Root = std::filesystem::path(value);
    } else {
      o.Error = "unknown argument: " + std::string(arg);
      return o;
    }
  }
  // One rule needs Pair and the other its absence, so neither can overwrite the other's error.
  if (o.Pair && (o.Probe || o.Watch)) o.Error = "--pair goes without --probe and --watch";
  if (!o.Pair && searchTime) o.Error = "--search-time goes with --pair";
  return o;
}

std::string HelpText() {
  // The limits and the default of the search time are written out here; change them together with
  // ParseOptions and TOptions.
  return R"(usage: kyrrowen-doctor [--probe] [--watch] [--root DIR]
       kyrrowen-doctor --pair [--search-time=SECONDS]

Says why Kyrrowen cannot find or open a Wii Remote. It checks, in order: a
Bluetooth adapter; Nintendo's HID devices on Bluetooth; the hidraw node of
each Wii Remote (RVL-CNT-01, product 0306, and RVL-CNT-01-TR, product 0330):
whether it opens for reading and writing and, when it does not, why (the
node, the udev rule, the uaccess tag, the ACL); which kernel driver has the
remote; where the udev rule lies; and the sound: a server that answers, its
default output not muted, the program's seven sounds readable. One line per
finding, with what to do after "->".

  --probe     also talk to each remote that opens: ask for its status
              (battery, LEDs) and read its accelerometer calibration
  --watch     show the live state of the first remote that opens on one
              line (buttons, acceleration, IR points, battery, LEDs) until
              Ctrl+C; this switches its IR camera on. With no remote that
              opens, it says so and ends at once
  --pair      pair a Wii Remote instead, through BlueZ: power the adapter,
              search while you press the red SYNC button (up to 30 s),
              pair, trust and connect the first remote named Nintendo
              RVL-CNT-01 or RVL-CNT-01-TR, and check that its hidraw node
              opens; a remote paired already is only connected. It
              waits at most 30 s for Pair, 20 s for Connect and 10 s for
              the node; any other question to BlueZ 5 s
  --search-time=SECONDS
              how long --pair searches, 1 to 30 (default 30)
  --root DIR  look for /sys, /dev and the rules and modprobe folders below
              DIR (udev's tags are the running system's)
  --help      this text

Exit status: 0 when a Wii Remote can be opened (with --pair: when the
paired remote's node opens), 1 when none can, 2 for a wrong command line. Colour only on a terminal (and not with NO_COLOR set).
)";
}

}  // namespace doctor
