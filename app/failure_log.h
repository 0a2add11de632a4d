// Says each distinct failure once, as one line on a stream (standard error
// in the program): a sound that cannot play is told once where the user
// started the program, not at every swing. Any thread.
#pragma once

#include <iosfwd>
#include <mutex>
#include <set>
#include <string>

namespace kyrrowen {

class TFailureLog {
 public:
  explicit TFailureLog(std::ostream& out);
  TFailureLog(const TFailureLog&) = delete;
  TFailureLog& operator=(const TFailureLog&) = delete;

  // Writes `line` and a line break, unless the same line was written before.
  void Report(const std::string& line);

 private:
  std::mutex FMutex;
  std::set<std::string> FSaid;
  std::ostream& FOut;
};

}  // namespace kyrrowen
