// Test support: a file descriptor owned by a test, closed with it.
#pragma once

#include <unistd.h>

#include <utility>

namespace wmtest {

// Closed with its owner; moved, never copied.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : FFd(fd) {}
  TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    Reset();
    FFd = std::exchange(other.FFd, -1);
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }

  int Get() const { return FFd; }
  int Release() { return std::exchange(FFd, -1); }
  void Reset() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd = -1;
};

}  // namespace wmtest
