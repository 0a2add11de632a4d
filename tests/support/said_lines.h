// Test support: a stream buffer that takes what is written to it line by
// line, from any thread, and lets a test wait for the lines (the failure
// lines of the sound outputs, written on their own threads).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

namespace wmtest {

class TSaidLines : public std::streambuf {
 public:
  // The lines so far, once there are `count` or `guard` has passed.
  std::vector<std::string> WaitFor(std::size_t count, std::chrono::milliseconds guard) {
    std::unique_lock lock(FMutex);
    FChanged.wait_for(lock, guard, [&] { return FLines.size() >= count; });
    return FLines;
  }
  std::vector<std::string> Lines() {
    const std::lock_guard lock(FMutex);
    return FLines;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const std::lock_guard lock(FMutex);
    if (c == '\n') {
      FLines.push_back(std::move(FLine));
      FLine.clear();
      FChanged.notify_all();
    } else {
      FLine.push_back(static_cast<char>(c));
    }
    return c;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::string FLine;
  std::vector<std::string> FLines;
};

}  // namespace wmtest
