/*
 * Parses a remote script into steps and plays them out in two forms. Parse sorts the steps by
 * time, and the other methods rely on that order. Samples renders button and motion steps into one
 * sample per tick, and Parts cuts that list at the waits. Plugs and unplugs go another way:
 * ExtensionEvents lists them and TExtensionTimeline applies them against the clock, where Start
 * must come before Apply, and Delay shifts what is still to come.
 */
#include "tests/vm/virtual_remote/remote_script.h"

#include <chrono>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace vremote {
namespace {

struct TButtonName {
  std::string_view Name;
  std::size_t Byte;  // 0 for report byte 1, 1 for report byte 2
  std::uint8_t Mask;
};

// Where the remote puts each button in bytes 1 and 2 of its reports.
constexpr TButtonName kButtons[] = {
    {"left", 0, 0x01}, {"right", 0, 0x02}, {"down", 0, 0x04}, {"up", 0, 0x08},    {"plus", 0, 0x10}, {"2", 1, 0x01},
    {"1", 1, 0x02},    {"b", 1, 0x04},     {"a", 1, 0x08},    {"minus", 1, 0x10}, {"home", 1, 0x80},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Reads one command word by word from the front. Each reading method consumes what it returns, and
// any mismatch throws a TScriptError that starts with the command's place.
class TLineParser {
 public:
  TLineParser(std::string_view line, std::string_view where) : FWhere(where) {
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) FWords.push_back(word);
  }

  bool AtEnd() const { return FNext == FWords.size(); }

  [[noreturn]] void Fail(const std::string& what) const { throw TScriptError(std::string(FWhere) + ": " + what); }

  std::string Word(std::string_view what) {
    if (AtEnd()) Fail("expected " + std::string(what) + " at the end");
    return FWords[FNext++];
  }

  // `keyword` must be given in lower case, since only the script's word is lowered before
  // comparing.
  void Expect(std::string_view keyword) {
    const std::string word = Word("'" + std::string(keyword) + "'");
    if (Lower(word) != keyword) Fail("expected '" + std::string(keyword) + "', found '" + word + "'");
  }

  double Number(std::string_view what) {
    const std::string word = Word(what);
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be the number, so a unit stands apart: "2.0 s" parses, "2.0s" does not.
    // from_chars also reads "inf" and "nan", which isfinite refuses.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
      Fail("expected " + std::string(what) + ", found '" + word + "'");
    }
    return value;
  }

  double Seconds(std::string_view what) {
    const double value = Number(what);
    if (value < 0.0) Fail(std::string(what) + " must not be negative");
    Expect("s");
    return value;
  }

  int Axis() {
    const std::string word = Lower(Word("an axis (x, y or z)"));
    if (word == "x") return 0;
    if (word == "y") return 1;
    if (word == "z") return 2;
    Fail("expected an axis (x, y or z), found '" + word + "'");
  }

  double G() {
    const double value = Number("an acceleration");
    Expect("g");
    return value;
  }

 private:
  // Only a view: the string passed as `where` must outlive the parser, which is why Parse keeps it
  // in a local variable.
  std::string_view FWhere;
  std::vector<std::string> FWords;
  std::size_t FNext = 0;
};

// Rounds to the nearest tick: 0.016 s is 1.6 ticks and becomes tick 2, 0.014 s becomes tick 1.
long Ticks(double seconds) { return std::lround(seconds / TRemoteScript::kTickSeconds); }

}  // namespace

TRemoteScript TRemoteScript::Parse(std::string_view text) {
  TRemoteScript script;
  std::size_t number = 0;
  while (!text.empty()) {
    // Pieces are split before '#' is looked for, so a ';' ends a comment as well. Blank and
    // comment-only pieces still count towards the number shown in errors.
    const std::size_t end = text.find_first_of(";\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

    const std::string where = "command " + std::to_string(number) + " ('" + std::string(line) + "')";
    TLineParser p(line, where);
    if (p.AtEnd()) continue;

    TScriptStep step;
    p.Expect("at");
    step.At = p.Seconds("a time");
    const std::string verb = Lower(p.Word("an action"));
    if (verb == "press") {
      step.Action = TAction::Press;
      const std::string name = Lower(p.Word("a button"));
      const auto* button = std::ranges::find(kButtons, name, &TButtonName::Name);
      if (button == std::end(kButtons)) p.Fail("unknown button '" + name + "'");
      // Only the button's own byte gets its mask and the other stays 0, so "a" gives {0x00, 0x08}
      // and both bytes can later be ORed into a sample.
      step.ButtonBits[button->Byte] = button->Mask;
      p.Expect("for");
      step.Duration = p.Seconds("a duration");
    } else if (verb == "swing") {
      step.Action = TAction::Swing;
      step.Axis = p.Axis();
      p.Expect("to");
      step.G = p.G();
      p.Expect("for");
      step.Duration = p.Seconds("a duration");
    } else if (verb == "hold") {
      step.Action = TAction::Hold;
      step.Axis = p.Axis();
      p.Expect("at");
      step.G = p.G();
    } else if (verb == "ramp") {
      step.Action = TAction::Ramp;
      step.Axis = p.Axis();
      p.Expect("for");
      step.Duration = p.Seconds("a duration");
    } else if (verb == "vanish") {
      step.Action = TAction::Vanish;
    } else if (verb == "plug") {
      step.Action = TAction::Plug;
      const std::string name = Lower(p.Word("an extension"));
      if (name == "nunchuk") {
        step.Extension = wmsim::Nunchuk();
      } else if (name == "clone-nunchuk") {
        step.Extension = wmsim::CloneNunchuk();
      } else if (name == "classic") {
        step.Extension = wmsim::Classic();
      } else if (name == "motionplus") {
        step.Extension = wmsim::MotionPlus();
      } else if (name == "motionplus-nunchuk") {
        step.Extension = wmsim::MotionPlus(wmsim::TExtensionType::Nunchuk);
      } else {
        p.Fail("unknown extension '" + name + "'");
      }
    } else if (verb == "unplug") {
      step.Action = TAction::Unplug;
    } else if (verb == "wait") {
      step.Action = TAction::Wait;
    } else {
      p.Fail("unknown action '" + verb + "'");
    }
    if (!p.AtEnd()) p.Fail("unexpected '" + p.Word("") + "' after the command");
    script.FSteps.push_back(step);
  }
  // Later holds win over earlier ones at the same tick.
  std::ranges::stable_sort(script.FSteps, {}, &TScriptStep::At);
  return script;
}

wmsim::TExtensionInput ExtensionInput() {
  wmsim::TExtensionInput input;
  input.StickX = 0xE0;
  input.StickY = 0x40;
  input.Accel = {512, 512, 712};
  input.Z = true;
  input.LeftX = 60;
  input.ClassicButtons = 0x0001;  // A
  input.Speed = {8192 + 400, 8192, 8192};
  return input;
}

std::vector<TExtensionEvent> TRemoteScript::ExtensionEvents() const {
  std::vector<TExtensionEvent> events;
  for (const auto& step : FSteps) {
    if (step.Action == TAction::Plug) events.push_back({step.At, step.Extension});
    if (step.Action == TAction::Unplug) events.push_back({step.At, std::nullopt});
  }
  return events;
}

void TExtensionTimeline::Start(const TRemoteScript& script, wmsim::TTime start) {
  // Starting again drops whatever was left of an earlier script.
  FEvents.clear();
  for (const auto& event : script.ExtensionEvents()) {
    FEvents.emplace_back(
        start + std::chrono::duration_cast<wmsim::TClock::duration>(std::chrono::duration<double>(event.At)),
        event.Extension);
  }
}

std::vector<std::string> TExtensionTimeline::Apply(wmsim::TRemoteModel& model, wmsim::TTime now) {
  std::vector<std::string> done;
  // Several events may have fallen due since the last call; they are applied in time order, and
  // each is erased so that it happens once.
  while (!FEvents.empty() && now >= FEvents.front().first) {
    if (FEvents.front().second) {
      model.PlugExtension(*FEvents.front().second);
      done.emplace_back("plug");
    } else {
      model.UnplugExtension();
      done.emplace_back("unplug");
    }
    FEvents.erase(FEvents.begin());
  }
  return done;
}

void TExtensionTimeline::Delay(wmsim::TClock::duration by) {
  // Every remaining event moves by the same amount, which keeps their order and spacing.
  for (auto& event : FEvents) event.first += by;
}

std::optional<wmsim::TTime> TExtensionTimeline::Next() const {
  if (FEvents.empty()) return std::nullopt;
  return FEvents.front().first;
}

// Entries 0 to 2 of the calibration are the raw bytes at 0 g, entries 4 to 6 those at 1 g, and the
// result lies on the line through both. With 128 and 154, 3 g gives 128 + 3 * 26 = 206, while 5 g
// would give 258 and is clamped to 255.
std::uint8_t TRemoteScript::RawAccel(double g, int axis, const wmsim::TCalibration& calibration) {
  const double zero = calibration[static_cast<std::size_t>(axis)];
  const double one = calibration[static_cast<std::size_t>(axis) + 4];
  const double raw = std::round(zero + g * (one - zero));
  return static_cast<std::uint8_t>(std::clamp(raw, 0.0, 255.0));
}

std::vector<wmsim::TSample> TRemoteScript::Samples(const wmsim::TSample& rest,
                                                   const wmsim::TCalibration& calibration) const {
  // Starts at 1 so that a script without motions still yields a sample to hold.
  long count = 1;
  for (const auto& step : FSteps) {
    const long start = Ticks(step.At);
    switch (step.Action) {
      case TAction::Press:
      case TAction::Swing:
      case TAction::Ramp:
        // The extra sample shows the state after the motion, since the last one is held. A swing
        // at 4.0 s for 0.2 s covers ticks 400 to 419 and needs 421 samples, tick 420 being the
        // first without it.
        count = std::max(count, start + std::max(1L, Ticks(step.Duration)) + 1);
        break;
      case TAction::Hold:
        count = std::max(count, start + 1);
        break;
      case TAction::Vanish:
      case TAction::Plug:
      case TAction::Unplug:
      case TAction::Wait:
        break;
    }
  }

  std::vector<wmsim::TSample> samples(static_cast<std::size_t>(count));
  for (long tick = 0; tick < count; ++tick) {
    // Each tick is built afresh from `rest`, so a finished motion needs no undoing. The loops
    // below run in order of precedence: on the same axis a ramp overrides a hold, and a swing
    // overrides both.
    wmsim::TSample sample = rest;
    const auto active = [tick](const TScriptStep& step) {
      const long start = Ticks(step.At);
      // The end tick is excluded, and a duration that rounds to zero still lasts one tick, so a
      // very short press is not lost.
      return tick >= start && tick < start + std::max(1L, Ticks(step.Duration));
    };
    for (const auto& step : FSteps) {
      if (step.Action == TAction::Hold && tick >= Ticks(step.At)) {
        sample.Accel[static_cast<std::size_t>(step.Axis)] = RawAccel(step.G, step.Axis, calibration);
      }
    }
    for (const auto& step : FSteps) {
      if (step.Action == TAction::Ramp && active(step)) {
        // The count starts at 0 when the ramp does, whatever the axis held before, and wraps from
        // 255 to 0 after 256 ticks.
        sample.Accel[static_cast<std::size_t>(step.Axis)] = static_cast<std::uint8_t>((tick - Ticks(step.At)) & 0xFF);
      }
    }
    for (const auto& step : FSteps) {
      if (step.Action == TAction::Swing && active(step)) {
        sample.Accel[static_cast<std::size_t>(step.Axis)] = RawAccel(step.G, step.Axis, calibration);
      }
    }
    for (const auto& step : FSteps) {
      if (step.Action == TAction::Press && active(step)) {
        // ORed in, so presses that overlap hold their buttons together.
        sample.Buttons[0] |= step.ButtonBits[0];
        sample.Buttons[1] |= step.ButtonBits[1];
      }
    }
    samples[static_cast<std::size_t>(tick)] = sample;
  }
  return samples;
}

// Every sample lands in exactly one part, and there is one part more than there are waits. With
// 421 samples and a wait at 2.0 s, the first part takes samples 0 to 199 and the second 200 to
// 420.
std::vector<TRemoteScript::TPart> TRemoteScript::Parts(const wmsim::TSample& rest,
                                                       const wmsim::TCalibration& calibration) const {
  const std::vector<wmsim::TSample> samples = Samples(rest, calibration);
  std::vector<TPart> parts{{.From = 0.0, .Samples = {}}};
  std::size_t from = 0;
  for (const auto& step : FSteps) {
    if (step.Action != TAction::Wait) continue;
    // A wait after the last motion is cut back to the end: at 7.0 s, tick 700 becomes 421 and the
    // part after it is empty.
    const auto at = std::min(samples.size(), static_cast<std::size_t>(Ticks(step.At)));
    parts.back().Samples.assign(samples.begin() + static_cast<std::ptrdiff_t>(std::min(from, at)),
                                samples.begin() + static_cast<std::ptrdiff_t>(at));
    parts.push_back({.From = step.At, .Samples = {}});
    from = at;
  }
  parts.back().Samples.assign(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end());
  return parts;
}

std::optional<double> TRemoteScript::VanishAt() const {
  // The steps are in time order, so the first vanish found is the earliest.
  for (const auto& step : FSteps) {
    if (step.Action == TAction::Vanish) return step.At;
  }
  return std::nullopt;
}

}  // namespace vremote
