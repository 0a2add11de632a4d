// The output report lengths a HID report descriptor declares, so that each
// report can be sent at its own length rather than padded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace wm {

// Bytes on the wire of each output report id, the id byte included; 0 for
// an id the descriptor does not declare.
using THidOutputLengths = std::array<std::size_t, 256>;

// The lengths of the descriptor's output reports. All 0 for a descriptor
// without report ids, or one whose items run past its end. Items it does not
// know (a trailing zero byte, say) are passed over.
THidOutputLengths OutputReportLengths(std::span<const std::uint8_t> descriptor);

}  // namespace wm
