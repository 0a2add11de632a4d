// The remote's service discovery server: the HID record (the report
// descriptor among its attributes) and the Device ID record, answered to the
// three SDP requests, in parts with a continuation state when the answer
// does not fit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace btremote {

using TBytes = std::vector<std::uint8_t>;

struct TSdpRecords {
  std::string Name;  // the service name of the HID record
  std::uint16_t Vendor = 0;
  std::uint16_t Product = 0;
  TBytes ReportDescriptor;
};

class TSdpServer {
 public:
  explicit TSdpServer(const TSdpRecords& records);

  // One request PDU in, one response PDU out (an error response for what it
  // cannot parse). `mtu` bounds the response's length.
  TBytes Answer(std::span<const std::uint8_t> request, std::size_t mtu) const;

  // The attributes of each record, (id, encoded value), in id order.
  struct TRecord {
    std::uint32_t Handle = 0;
    std::vector<std::pair<std::uint16_t, TBytes>> Attributes;
  };
  const std::vector<TRecord>& Records() const { return FRecords; }

 private:
  std::vector<TRecord> FRecords;
};

// Data elements, as SDP encodes them.
namespace sdp {
TBytes Uint8(std::uint8_t v);
TBytes Uint16(std::uint16_t v);
TBytes Uint32(std::uint32_t v);
TBytes Uuid16(std::uint16_t v);
TBytes Bool(bool v);
TBytes Text(std::span<const std::uint8_t> bytes);
TBytes Text(const std::string& text);
TBytes Sequence(std::initializer_list<TBytes> items);
TBytes Sequence(const std::vector<TBytes>& items);
}  // namespace sdp

}  // namespace btremote
