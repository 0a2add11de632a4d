// The HID report descriptor of the virtual remote: a vendor usage page with
// one report id item per report, each at the real device's length, so that
// the kernel hands every input report on at exactly that length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vremote {

struct TReportLength {
  std::uint8_t Id;
  std::size_t Length;  // on the wire, the id byte included
};

// Input reports 0x20, 0x21, 0x22, 0x30, 0x31, 0x33 at the lengths the
// remote sends them.
std::vector<TReportLength> InputReportLengths();
// Output reports 0x11 to 0x1A at the lengths the remote takes them.
std::vector<TReportLength> OutputReportLengths();

std::vector<std::uint8_t> WiimoteReportDescriptor();

}  // namespace vremote
