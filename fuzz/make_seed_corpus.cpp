// Writes the fuzz targets' first inputs: the reports the library sends on
// Connect and on switching the camera on, and what the simulated remote
// answers to them and then streams; and the texts the doctor reads from a
// system's device folders.
//   make_seed_corpus <dispatch folder> <hidraw folder> <sysfs text folder>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kyrrowen/remote/wm_report.h>
#include "tests/sim/remote_model.h"
#include "tests/support/known_reports.h"

namespace {

using wmtest::TBytes;

// The scene bytes of the dispatch target: mode index in bits 0-1, pending
// reads in bits 2-3, zero calibration in bit 4, the extension in bits 5-7.
constexpr std::uint8_t kModeOne = 0x01;
constexpr std::uint8_t kModeThree = 0x02;
constexpr std::uint8_t kOnePending = 0x04;
constexpr std::uint8_t kZeroCalibration = 0x10;
constexpr std::uint8_t kNunchuk = 0x20;
constexpr std::uint8_t kClassic = 0x40;
constexpr std::uint8_t kMotionPlusNunchuk = 0x80;

// A remote with `extension` plugged in (a Motion Plus turned on with
// `motionPlusMode`), reporting in `mode` continuously: what it sends over
// `ticks` ticks, its sticks, buttons and speeds moving.
std::vector<TBytes> ExtensionAnswers(const wmsim::TExtension& extension, std::uint8_t motionPlusMode, std::uint8_t mode,
                                     int ticks) {
  wmsim::TTime now{};
  wmsim::TRemoteModel remote([&now] { return now; });
  remote.PlugExtension(extension);
  if (motionPlusMode != 0) remote.HandleOutput(wmtest::Report22({0x16, 0x04, 0xA6, 0x00, 0xFE, 0x01, motionPlusMode}));
  remote.HandleOutput(wmtest::Report22({0x12, 0x04, mode}));
  std::vector<TBytes> answers;
  for (int tick = 0; tick <= ticks; ++tick) {
    wmsim::TExtensionInput input;
    input.StickX = static_cast<std::uint8_t>(20 * tick);
    input.Accel = {static_cast<std::uint16_t>(90 * tick), 512, static_cast<std::uint16_t>(1023 - 80 * tick)};
    input.C = tick % 2 == 0;
    input.Z = tick % 3 == 0;
    input.LeftX = static_cast<std::uint8_t>(5 * tick);
    input.ClassicButtons = static_cast<std::uint16_t>(0x1111 << (tick % 4));
    input.Speed = {static_cast<std::uint16_t>(1300 * tick), 8192, 16383};
    input.Slow = {tick % 2 == 0, true, false};
    remote.SetExtensionInput(input);
    while (const std::optional<TBytes> in = remote.TakeDueInput(now)) answers.push_back(*in);
    now += wmsim::TRemoteModel::kTickPeriod;
  }
  return answers;
}

// A remote that has been sent `outputs`, the reports it sends over `ticks`
// ticks of its own clock, at their lengths on the wire.
std::vector<TBytes> Answers(const std::vector<TBytes>& outputs, int ticks, bool moving) {
  wmsim::TTime now{};
  wmsim::TRemoteModel remote([&now] { return now; });
  for (const TBytes& output : outputs) remote.HandleOutput(output);
  if (moving) {
    std::vector<wmsim::TSample> script;
    for (int i = 0; i < ticks; ++i) {
      wmsim::TSample sample;
      sample.Buttons = {static_cast<std::uint8_t>(i & 0x1F), static_cast<std::uint8_t>(i & 0x9F)};
      sample.Accel = {static_cast<std::uint8_t>(100 + 9 * i), 128, static_cast<std::uint8_t>(200 - 7 * i)};
      sample.IR[0] = wmsim::TIRPoint{static_cast<std::uint16_t>(40 * i), 700, 3};
      if (i % 2 == 0) sample.IR[1] = wmsim::TIRPoint{1023, static_cast<std::uint16_t>(30 * i), 9};
      script.push_back(sample);
    }
    remote.SetScript(script);
  }
  std::vector<TBytes> answers;
  for (int tick = 0; tick <= ticks; ++tick) {
    while (const std::optional<TBytes> input = remote.TakeDueInput(now)) answers.push_back(*input);
    now += wmsim::TRemoteModel::kTickPeriod;
  }
  return answers;
}

std::vector<TBytes> Joined(std::vector<TBytes> a, const std::vector<TBytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The camera set up as for mode 1, with 3 in the mode register instead.
std::vector<TBytes> ExtendedModeSequence() {
  std::vector<TBytes> sequence = wmtest::IRModeOneSequence();
  for (TBytes& report : sequence) {
    if (report[0] == 0x16 && report[4] == 0x33) report[6] = 0x03;
  }
  return sequence;
}

// Dispatch input: the scene byte, then each report filled up to 22 bytes.
TBytes DispatchInput(std::uint8_t scene, const std::vector<TBytes>& reports) {
  TBytes input{scene};
  for (TBytes report : reports) {
    report.resize(wm::kReportSize, 0x00);
    input.insert(input.end(), report.begin(), report.end());
  }
  return input;
}

// Hidraw input: each report as a packet of its own length.
TBytes PacketInput(const std::vector<TBytes>& reports) {
  TBytes input;
  for (const TBytes& report : reports) {
    input.push_back(static_cast<std::uint8_t>(report.size()));
    input.insert(input.end(), report.begin(), report.end());
  }
  return input;
}

// What a remote's folders hold on a running system.
const std::vector<std::pair<std::string, std::string_view>> kSysfsTexts = {
    {"uevent",
     "DRIVER=wiimote\nHID_ID=0005:0000057E:00000306\nHID_NAME=Nintendo RVL-CNT-01\n"
     "HID_PHYS=00:1a:7d:da:71:13\nHID_UNIQ=00:19:1d:2a:3b:4c\nMODALIAS=hid:b0005g0000v0000057Ep00000306\n"},
    {"hid-name", "0005:0000057E:00000330.0007"},
    {"dev", "243:0\n"},
    {"modprobe", "# keep the kernel driver off\nblacklist hid-wiimote\noptions hid_wiimote x=1 # note\n"},
};

bool Write(const std::filesystem::path& folder, const std::string& name, const TBytes& bytes) {
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_seed_corpus <dispatch folder> <hidraw folder> <sysfs text folder>\n";
    return 2;
  }
  const std::filesystem::path dispatch = argv[1];
  const std::filesystem::path hidraw = argv[2];
  const std::filesystem::path sysfs = argv[3];
  for (const auto& folder : {dispatch, hidraw, sysfs}) std::filesystem::create_directories(folder);

  const std::vector<TBytes>& connect = wmtest::ConnectSequence();
  const std::vector<TBytes> modeOne = Joined(connect, wmtest::IRModeOneSequence());
  const std::vector<TBytes> modeThree = Joined(connect, ExtendedModeSequence());
  const std::vector<TBytes> connectAnswers = Answers(connect, 3, false);
  const std::vector<TBytes> modeOneStream = Answers(modeOne, 12, true);
  const std::vector<TBytes> modeThreeStream = Answers(modeThree, 12, true);

  bool written = true;
  written &= Write(dispatch, "connect", DispatchInput(kOnePending, connect));
  written &= Write(dispatch, "camera-mode-1", DispatchInput(kModeOne | kOnePending, wmtest::IRModeOneSequence()));
  written &= Write(dispatch, "connect-answers", DispatchInput(kOnePending, connectAnswers));
  written &= Write(dispatch, "connect-answers-zero-calibration",
                   DispatchInput(kZeroCalibration | kOnePending, connectAnswers));
  written &= Write(dispatch, "stream-mode-1", DispatchInput(kModeOne, modeOneStream));
  written &= Write(dispatch, "stream-mode-3", DispatchInput(kModeThree, modeThreeStream));
  written &= Write(dispatch, "nunchuk-0x35", DispatchInput(kNunchuk, ExtensionAnswers(wmsim::Nunchuk(), 0, 0x35, 12)));
  written &= Write(dispatch, "classic-0x3d", DispatchInput(kClassic, ExtensionAnswers(wmsim::Classic(), 0, 0x3D, 12)));
  written &= Write(dispatch, "classic-0x37",
                   DispatchInput(kClassic | kModeOne, ExtensionAnswers(wmsim::Classic(), 0, 0x37, 12)));
  written &= Write(dispatch, "motion-plus-nunchuk-0x32",
                   DispatchInput(kMotionPlusNunchuk,
                                 ExtensionAnswers(wmsim::MotionPlus(wmsim::TExtensionType::Nunchuk), 0x05, 0x32, 12)));
  written &= Write(dispatch, "nunchuk-plugged", DispatchInput(0, ExtensionAnswers(wmsim::Nunchuk(), 0, 0x36, 4)));

  written &= Write(hidraw, "connect-answers", PacketInput(connectAnswers));
  written &= Write(hidraw, "stream-mode-1", PacketInput(modeOneStream));
  written &= Write(hidraw, "stream-mode-3", PacketInput(modeThreeStream));
  // Longer and shorter than a report, and empty.
  written &= Write(hidraw, "odd-lengths", PacketInput({TBytes(64, 0x33), TBytes{0x20}, TBytes{}, TBytes(21, 0x21)}));
  for (const auto& [name, text] : kSysfsTexts) written &= Write(sysfs, name, TBytes(text.begin(), text.end()));
  // A POSIX ACL: version 2, the owner rw, user 1000 rw, the group r, mask rw, others none.
  written &= Write(sysfs, "acl", TBytes{2, 0,    0,    0,    0x01, 0,    6,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0,    6,
                                        0, 0xE8, 0x03, 0,    0,    0x04, 0,    4, 0,    0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0,
                                        6, 0,    0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF});
  if (!written) {
    std::cerr << "make_seed_corpus: could not write the corpus\n";
    return 1;
  }
  return 0;
}
