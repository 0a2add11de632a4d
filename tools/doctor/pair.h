// kyrrowen-doctor --pair: pairs, trusts and connects a Wii Remote through
// BlueZ, then waits for its hidraw node and checks that it opens. One line
// a step, in the findings' form; every failure says what to do. A remote
// BlueZ has paired already is only connected. Main thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <vector>

#include "tools/doctor/bluez_client.h"
#include "tools/doctor/node_access.h"
#include "tools/doctor/survey.h"

namespace doctor {

// After SYNC a remote stays discoverable for about 20 s.
inline constexpr std::chrono::seconds kDefaultSearch{30};
inline constexpr std::chrono::seconds kLongestSearch{30};

struct TPairSettings {
  std::chrono::seconds Search = kDefaultSearch;
  std::chrono::seconds PairWait{30};     // for Pair's answer
  std::chrono::seconds ConnectWait{20};  // for Connect's answer
  std::chrono::seconds NodeWait{10};
  TRoots Roots;  // where the hidraw nodes are looked for
  std::filesystem::path InputConf;
  std::vector<TRadio> Radios;  // the rfkill entries, from the survey
  bool Colour = false;
  bool Countdown = false;  // a countdown on the line, for a terminal
};

// `client` is nothing when the bus could not be opened (`openError` says
// why). True when the remote's node opens.
bool Pair(TBluezClient* client, const TBusError& openError, const TNodeAccess& access, const TPairSettings& settings,
          std::ostream& out);

// --pair on the running system: the system bus, the survey's rfkill
// entries; the exit status.
int PairCommand(const TRoots& roots, const std::filesystem::path& inputConf, const std::vector<TRadio>& radios,
                int searchSeconds, bool colour, std::ostream& out);

// What to do about a failed Pair or Connect, by D-Bus's error.
std::string PairAdvice(const TBusError& error);
std::string ConnectAdvice(const TBusError& error);

}  // namespace doctor
