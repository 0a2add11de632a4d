/*
 * Turns what the Bluetooth and HID surveys gathered into an ordered list of findings, each with a
 * level, a text and, where there is something to do, advice. One vector passes through both
 * halves, which only append to it and probe nothing themselves. The Bluetooth half must run first,
 * because advice in the HID half points the reader to "the Bluetooth lines above".
 */
#include "tools/doctor/windows/windows_findings.h"

#include <algorithm>
#include <cstdio>

#include "tools/doctor/remote_ids.h"

namespace doctor {
namespace {

constexpr const char* kPairAdvice = "run kyrrowen-doctor --pair and press the remote's red SYNC button";

// With vendor 057E and product 0306 this gives "057E:0306", nine characters and the terminator.
// The casts supply the unsigned int that %X reads from variadic arguments.
std::string Ids(const THidInterface& hid) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(hid.Vendor), static_cast<unsigned>(hid.Product));
  return text;
}

// Every product but the Plus id gets the plain remote's name, so call this only once
// IsWiimoteProduct has accepted the id.
std::string Model(std::uint16_t product) {
  return product == kWiimotePlusProductId ? "Wii Remote Plus (RVL-CNT-01-TR)" : "Wii Remote (RVL-CNT-01)";
}

// Checks run from the general to the particular, and a failure that leaves nothing further to
// report returns early.
void Bluetooth(const TBluetoothFacts& b, std::vector<TFinding>& out) {
  if (!b.BindingFailure.empty()) {
    out.push_back({TLevel::Problem, "the Bluetooth functions cannot be had: " + b.BindingFailure,
                   "Windows' Bluetooth support is missing or damaged: install the adapter's driver"});
    return;
  }
  // This return also guards the dereferences of b.Radio below.
  if (!b.Radio) {
    out.push_back({TLevel::Problem,
                   b.RadioFailure.empty() ? "no Bluetooth radio" : "no Bluetooth radio: " + b.RadioFailure,
                   "plug a Bluetooth adapter in, or switch Bluetooth on in Settings (Bluetooth & devices)"});
    return;
  }
  const std::string radio = "Bluetooth radio " + b.Radio->Name + " (" + AddressText(b.Radio->Address) + ")";
  // A radio that takes no connections does not end the checks: the remembered remotes are still
  // reported.
  if (b.Radio->Connectable) {
    out.push_back({TLevel::Ok, radio + " is on", {}});
  } else {
    out.push_back({TLevel::Problem, radio + " takes no connections", "switch Bluetooth on in Settings"});
  }
  if (!b.RemotesFailure.empty()) {
    out.push_back({TLevel::Problem, "the devices Windows remembers cannot be read: " + b.RemotesFailure, kPairAdvice});
    return;
  }
  if (b.Remotes.empty()) {
    out.push_back({TLevel::Problem, "Windows remembers no Wii Remote", kPairAdvice});
  }
  for (const TRememberedRemote& r : b.Remotes) {
    const std::string what = "paired " + r.Name + " (" + AddressText(r.Address) + ")";
    // Each remote gets exactly one finding, from the first condition that holds, so the order sets
    // the priority. A services failure is tested before HidEnabled so that unread services are not
    // reported as a switched-off one. A paired remote that is merely asleep ends as a Note, not a
    // Problem.
    if (!r.Authenticated) {
      out.push_back({TLevel::Problem, what + " was paired without its PIN, so Windows forgets it",
                     "remove it in Settings, then " + std::string(kPairAdvice)});
    } else if (!r.ServicesFailure.empty()) {
      out.push_back({TLevel::Problem, what + ": its services cannot be read: " + r.ServicesFailure, kPairAdvice});
    } else if (!r.HidEnabled) {
      out.push_back({TLevel::Problem, what + " has its HID service switched off", kPairAdvice});
    } else if (!r.Connected) {
      out.push_back({TLevel::Note, what + " is not connected", "press 1 and 2 on the remote to connect it"});
    } else {
      out.push_back({TLevel::Ok, what + ": connected, HID service on", {}});
    }
  }
}

// A listing failure is reported without returning, so interfaces and skipped devices that were
// gathered still get their lines.
void Hid(const THidListing& hid, std::vector<TFinding>& out) {
  if (!hid.InterfacesFailure.empty()) {
    out.push_back({TLevel::Problem, "the HID interfaces cannot be listed: " + hid.InterfacesFailure,
                   "restart the computer; if that does not help, Windows' HID support is damaged"});
  }
  bool anyRemote = false;
  for (const THidInterface& i : hid.Interfaces) {
    // Without ids the vendor and product cannot be compared, so the interface does not count
    // towards anyRemote.
    if (!i.IdsKnown) {
      out.push_back({TLevel::Note, "HID interface " + i.Path + ": its ids cannot be read", {}});
      continue;
    }
    const bool remote = i.Vendor == kWiimoteVendorId && IsWiimoteProduct(i.Product);
    anyRemote = anyRemote || remote;
    if (!remote) {
      out.push_back({TLevel::Note, "HID interface " + Ids(i) + " (not a Wii Remote): " + i.Path, {}});
    } else if (std::find(hid.Remotes.begin(), hid.Remotes.end(), i.Path) != hid.Remotes.end()) {
      out.push_back(
          {TLevel::Ok,
           "HID interface " + Ids(i) + " " + Model(i.Product) + ": " + i.Path + " opens for reading and writing",
           {}});
    }
  }
  // What the program's listing left out, with the system's text.
  for (const wm::THidSkippedDevice& s : hid.Skipped) {
    out.push_back({TLevel::Problem,
                   s.path + " cannot be opened: error " + std::to_string(s.error.code) + ": " + s.error.message,
                   "close other programs that hold the remote, or press 1 and 2 to connect it again"});
  }
  // Both tests are needed: a remote that is present but does not open must not be reported as
  // absent.
  if (hid.Remotes.empty() && !anyRemote) {
    out.push_back(
        {TLevel::Problem, "no HID interface of a Wii Remote (vendor 057E, product 0306 or 0330)",
         "the Bluetooth lines above say why; connect the remote with 1 and 2, or " + std::string(kPairAdvice)});
  }
}

}  // namespace

std::vector<TFinding> WindowsFindings(const TBluetoothFacts& bluetooth, const THidListing& hid) {
  std::vector<TFinding> out;
  Bluetooth(bluetooth, out);
  Hid(hid, out);
  return out;
}

}  // namespace doctor
