/*
 * Drops repeated messages by a set insert under one mutex, which also keeps concurrent lines
 * whole.
 */
#include "app/failure_log.h"

#include <ostream>

namespace kyrrowen {

TFailureLog::TFailureLog(std::ostream& out) : FOut(out) {}

void TFailureLog::Report(const std::string& line) {
  const std::lock_guard lock(FMutex);
  if (!FSaid.insert(line).second) return;
  FOut << line << std::endl;
}

}  // namespace kyrrowen
