// The memory reads sent and not yet answered, and the matching of a reply
// (0x21) to the read it answers. Another program on the device (the
// kernel's own driver, say) reads the remote's memory too, and its replies
// reach every reader: a reply is taken as an answer only when its address
// and its size (or an error) fit a read of ours; any other is no one's.
// A read the remote never answers is forgotten after kReadReplyTimeout.
// Main thread only, as the component that holds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace wm {

class TwmInputReportReadMemory;

using TwmReadClock = std::chrono::steady_clock;

// A remote answers a read within a few report periods; a read left without
// a reply this long never gets one.
inline constexpr std::chrono::milliseconds kReadReplyTimeout{1000};

struct TwmPendingRead {
  std::string Tag;
  std::uint32_t Address = 0;  // address space in the top byte, as sent
  std::uint16_t Size = 0;     // 1 to 16: one reply answers the whole read
  TwmReadClock::time_point Sent;
};

// What a reply carries: bytes 4 and 5 the low 16 bits of the address read,
// byte 3 the size less one (bits 7 to 4) and an error (bits 3 to 0).
struct TwmReadReply {
  std::uint16_t Address = 0;
  std::uint8_t Size = 0;
  std::uint8_t Error = 0;
  static TwmReadReply Of(const TwmInputReportReadMemory& report);
};

class TwmPendingReads {
 public:
  void Add(std::string tag, std::uint32_t address, std::uint16_t size, TwmReadClock::time_point sent);
  // Removes and returns the oldest read that `reply` answers: the same low
  // 16 bits of the address, and the size asked for unless the reply carries
  // an error. Nothing, and nothing removed, for a reply to no read of ours.
  std::optional<TwmPendingRead> Take(const TwmReadReply& reply);
  // Drops the reads sent kReadReplyTimeout or longer before `now`.
  void Expire(TwmReadClock::time_point now);
  // The pending reads under `tag`, its ASCII letters compared without
  // regard to case.
  std::size_t Count(std::string_view tag) const;
  // Tags oldest first.
  std::deque<std::string> Tags() const;
  bool Empty() const { return FReads.empty(); }

 private:
  std::deque<TwmPendingRead> FReads;  // oldest first
};

// ASCII letters compared without regard to case.
bool SameTagIgnoringCase(std::string_view a, std::string_view b);

}  // namespace wm
