// What a person does with the virtual remote, as a small script:
//
//   at 2.0 s press A for 0.1 s
//   at 4.0 s swing x to 3 g for 0.2 s
//   at 0 s hold z at 0.5 g
//   at 1.0 s ramp x for 2 s
//   at 6.0 s vanish
//   at 1.0 s plug nunchuk
//   at 3.0 s unplug
//   at 7.0 s wait
//
// One command a line (or separated by ';'); '#' starts a comment. Times are
// seconds from the script's start. `press` holds a button (A, B, 1, 2, plus,
// minus, home, up, down, left, right); `swing` drives one axis to an
// acceleration in g for a while, then lets it back; `hold` sets an axis from
// then on; `ramp` makes the axis's raw byte count up by one every tick (a
// report stream whose every report differs); `vanish` takes the remote away;
// `plug` puts an extension into its port (nunchuk, clone-nunchuk, classic,
// motionplus, motionplus-nunchuk), which then senses kExtensionInput;
// `unplug` takes it out; `wait` stops the script's clock there, holding what
// the remote does, until its carrier lets it go on (the script's parts, one
// a wait).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sim/remote_model.h"

namespace vremote {

class TScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TAction { Press, Swing, Hold, Ramp, Vanish, Plug, Unplug, Wait };

struct TScriptStep {
  TAction Action = TAction::Press;
  double At = 0.0;                           // seconds
  double Duration = 0.0;                     // seconds; press, swing and ramp
  int Axis = 0;                              // 0 x, 1 y, 2 z; swing, hold and ramp
  double G = 0.0;                            // swing and hold
  std::array<std::uint8_t, 2> ButtonBits{};  // press: raw bits of bytes 1 and 2
  wmsim::TExtension Extension;               // plug
};

// What a plugged extension senses: the stick right and down (0xE0, 0x40), 1 g
// on Z, Z held; a Classic Controller's A and left stick; a Motion Plus turning
// on yaw.
wmsim::TExtensionInput ExtensionInput();

// A plug (with its extension) or an unplug (nothing), `At` seconds from the
// script's start.
struct TExtensionEvent {
  double At = 0.0;
  std::optional<wmsim::TExtension> Extension;
};

class TRemoteScript {
 public:
  static constexpr double kTickSeconds = 0.010;

  // Throws TScriptError naming the command that is wrong.
  static TRemoteScript Parse(std::string_view text);

  const std::vector<TScriptStep>& Steps() const { return FSteps; }

  // One sample per 10 ms tick from the script's start until the last motion
  // has ended (the last sample is then held): `rest` with the steps applied,
  // accelerations turned into raw bytes by `calibration`.
  std::vector<wmsim::TSample> Samples(const wmsim::TSample& rest, const wmsim::TCalibration& calibration) const;

  // Samples() cut at each wait: the first part from the start, each next one
  // from a wait on (empty when the motions have ended before it). `From` is
  // the wait's time, 0 for the first part.
  struct TPart {
    double From = 0.0;
    std::vector<wmsim::TSample> Samples;
  };
  std::vector<TPart> Parts(const wmsim::TSample& rest, const wmsim::TCalibration& calibration) const;

  // The plugs and unplugs in time order.
  std::vector<TExtensionEvent> ExtensionEvents() const;

  // Seconds from the start at which the remote vanishes, if it does.
  std::optional<double> VanishAt() const;

  // Raw byte of `g` on `axis` under `calibration`, clamped to 0..255.
  static std::uint8_t RawAccel(double g, int axis, const wmsim::TCalibration& calibration);

 private:
  std::vector<TScriptStep> FSteps;
};

// A script's plugs and unplugs on the clock, each applied to the remote's
// model when it falls due (both virtual remotes use it).
class TExtensionTimeline {
 public:
  // Script time 0 is `start`.
  void Start(const TRemoteScript& script, wmsim::TTime start);
  // Plugs or unplugs every event due by `now`; "plug" or "unplug" for each,
  // for the log.
  std::vector<std::string> Apply(wmsim::TRemoteModel& model, wmsim::TTime now);
  // When the next event falls due; nothing when none is left.
  std::optional<wmsim::TTime> Next() const;
  // The events left fall due that much later (the script waited).
  void Delay(wmsim::TClock::duration by);

 private:
  std::vector<std::pair<wmsim::TTime, std::optional<wmsim::TExtension>>> FEvents;  // in time order
};

}  // namespace vremote
