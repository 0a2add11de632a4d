// The HID side as Windows lists it: every HID interface with its ids, and
// the Wii Remotes as the program's backend lists them, with what it could
// not open and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>

namespace doctor {

struct THidInterface {
  std::string Path;
  bool IdsKnown = false;  // false: the device refused even a query
  std::uint16_t Vendor = 0;
  std::uint16_t Product = 0;
};

struct THidListing {
  std::vector<THidInterface> Interfaces;  // in the system's order
  std::string InterfacesFailure;          // not empty: SetupAPI gave no list
  std::vector<std::string> Remotes;       // the backend's: they open
  std::vector<wm::THidSkippedDevice> Skipped;
};

// Main thread.
THidListing ListHid(wm::THidBackend& backend);

// The backend's Wii Remote interfaces, as --pair waits for them.
std::vector<std::string> ListRemotes(wm::THidBackend& backend, std::vector<wm::THidSkippedDevice>& skipped);

}  // namespace doctor
