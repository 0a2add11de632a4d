// What a survey means to the person at the computer: one finding a line,
// each with what to do next, in the order of the checks.
#pragma once

#include <string>
#include <vector>

#include "tools/doctor/survey.h"

namespace doctor {

enum class TLevel { Ok, Note, Problem };

struct TFinding {
  TLevel Level = TLevel::Ok;
  std::string Text;
  std::string Advice;  // what to do; empty when nothing is to be done
};

// The checks in order: adapter, Nintendo's HID devices on Bluetooth, the
// modprobe blacklist, each remote's node (access, its causes, driver), the
// udev rule. `ruleName` is the rule file's name.
std::vector<TFinding> Findings(const TSurvey& survey, const std::string& ruleName);

// The nodes of remotes that open for reading and writing.
std::vector<std::string> OpenableNodes(const TSurvey& survey);

}  // namespace doctor
