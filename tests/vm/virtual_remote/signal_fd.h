// Blocks the given signals and hands them out through a descriptor.
#pragma once

#include <initializer_list>
#include <optional>

namespace vremote {

class TSignalFd {
 public:
  // Throws std::system_error when the descriptor cannot be made.
  explicit TSignalFd(std::initializer_list<int> signals);
  ~TSignalFd();
  TSignalFd(const TSignalFd&) = delete;
  TSignalFd& operator=(const TSignalFd&) = delete;
  int Descriptor() const { return FFd; }
  // The next pending signal; nothing when none is.
  std::optional<int> Take();

 private:
  int FFd = -1;
};

}  // namespace vremote
