// What the sound facts mean to the person at the computer, in the same
// one-line form as the other findings: the server, its default output, the
// program's sounds.
#pragma once

#include <vector>

#include "tools/doctor/findings.h"
#include "tools/doctor/sound_survey.h"

namespace doctor {

std::vector<TFinding> SoundFindings(const TSoundServerFacts& server, const TSoundFileFacts& files);

}  // namespace doctor
