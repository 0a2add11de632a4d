/*
 * Keeps the memory reads that await an answer, in the order they were added. A reply is decoded by
 * TwmReadReply::Of and handed to Take, which removes and returns the oldest read it fits. Reads
 * that get no reply leave through Expire.
 */
#include <kyrrowen/remote/wm_pending_reads.h>

#include <algorithm>
#include <cctype>

#include <kyrrowen/remote/wm_input_reports.h>

namespace wm {

bool SameTagIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The casts matter: std::tolower is undefined for a negative char.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

TwmReadReply TwmReadReply::Of(const TwmInputReportReadMemory& report) {
  // Size less one in the upper half, error in the lower: 0xF0 is 16 bytes without error.
  const std::uint8_t sizeAndError = report.GetByte(3);
  return TwmReadReply{
      .Address = static_cast<std::uint16_t>(report.GetByte(4) << 8 | report.GetByte(5)),
      .Size = static_cast<std::uint8_t>((sizeAndError >> 4) + 1),
      .Error = static_cast<std::uint8_t>(sizeAndError & 0x0F),
  };
}

void TwmPendingReads::Add(std::string tag, std::uint32_t address, std::uint16_t size, TwmReadClock::time_point sent) {
  FReads.push_back(TwmPendingRead{std::move(tag), address, size, sent});
}

std::optional<TwmPendingRead> TwmPendingReads::Take(const TwmReadReply& reply) {
  const auto answered = std::find_if(FReads.begin(), FReads.end(), [&](const TwmPendingRead& read) {
    // A reply carries just the low 16 address bits. One with an error is matched by address alone.
    return static_cast<std::uint16_t>(read.Address & 0xFFFF) == reply.Address &&
           (reply.Error != 0 || reply.Size == read.Size);
  });
  if (answered == FReads.end()) return std::nullopt;
  TwmPendingRead read = std::move(*answered);
  FReads.erase(answered);
  return read;
}

// Stops at the first read still young enough, so reads must be added in order of their `sent`
// times.
void TwmPendingReads::Expire(TwmReadClock::time_point now) {
  while (!FReads.empty() && now - FReads.front().Sent >= kReadReplyTimeout) FReads.pop_front();
}

std::size_t TwmPendingReads::Count(std::string_view tag) const {
  return static_cast<std::size_t>(std::count_if(
      FReads.begin(), FReads.end(), [&](const TwmPendingRead& r) { return SameTagIgnoringCase(r.Tag, tag); }));
}

std::deque<std::string> TwmPendingReads::Tags() const {
  std::deque<std::string> tags;
  for (const auto& read : FReads) tags.push_back(read.Tag);
  return tags;
}

}  // namespace wm
