// A file descriptor owned: closed with its owner. Private to the Linux backend.
#pragma once

#include <unistd.h>

namespace wm {

class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  const int FFd;
};

}  // namespace wm
