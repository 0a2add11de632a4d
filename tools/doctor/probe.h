// --probe: talks to one remote through the library's component: a status
// request and its reply (battery, LEDs), the calibration read, and the
// extension: its name and calibration.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include "tools/doctor/findings.h"

namespace doctor {

inline constexpr std::chrono::milliseconds kReplyWait{2000};

// Main thread. Connects to `node` (which configures the remote as Kyrrowen
// does: camera off, calibration read, continuous reports), asks for the
// status, waits at most `wait` for both replies and disconnects.
std::vector<TFinding> Probe(const std::string& node, wm::THidBackend& backend,
                            std::chrono::milliseconds wait = kReplyWait);

}  // namespace doctor
