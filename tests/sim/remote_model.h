// The behaviour of one simulated Wii Remote, apart from how its reports
// travel. A carrier (the in-process HID backend, or a program that drives a
// /dev/uhid virtual device) hands it every output report the host writes and
// asks it for the input reports that are due.
//
// All reports are raw bytes, byte 0 being the report id. Input reports come
// at the real device's lengths (see InputLength). Every method is
// thread-safe: one internal mutex guards the whole state.
//
// Output reports (the rumble bit, 0x01 of byte 1, is taken from every one):
//  0x11  LEDs from bits 0x10..0x80 of byte 1.
//  0x12  reporting mode from byte 2 (0x30, 0x31, 0x33, and the modes with
//        extension bytes 0x32, 0x34, 0x35, 0x36, 0x37, 0x3D; any other id
//        leaves mode and flag alone) and the continuous flag 0x04 of byte 1.
//  0x13, 0x1A  the two IR camera enables, 0x04 of byte 1.
//  0x15  status request: a 0x20 reply with the buttons, byte 3 = LEDs
//        (0x10..0x80) | 0x08 when the camera is enabled, byte 6 = battery.
//  0x16  memory write: address space byte 1 & 0xFE (0x00 EEPROM, otherwise
//        registers), address bytes 2..4, size byte 5 (at most 16), data from
//        byte 6; acknowledged by 0x22 (buttons, 0x16, error: 0, or 8 for an
//        EEPROM address out of range or a size above 16).
//  0x17  memory read: address as for 0x16, size bytes 5..6 big-endian; 0x21
//        replies of at most 16 bytes each (byte 3 = (n-1)<<4 | error, bytes
//        4..5 = low 16 bits of the chunk's address, unused data bytes 0);
//        unwritten registers read 0; past the EEPROM's end, error 8; the
//        extension's registers (0xA4xxxx, 0xA6xxxx) error 7 while nothing
//        answers there.
//  Any other report with 0x02 in byte 1 is acknowledged by 0x22 as well.
//  Registers 0xA4xxxx and 0xA6xxxx are the extension port's (see
//  extension_model.h). Byte 3 of 0x20 has 0x02 while an extension answers
//  at 0xA4.
//  Each change of that flag (a plug, an unplug, a Motion Plus turned on or
//  off) sends a 0x20 unasked, after which no data report comes until the
//  next 0x12.
// The IR bytes of 0x33 follow the mode at 0x04B00033 while both enables are
// on: 1 basic (points 0/1 in bytes 6..10, points 2/3 in bytes 11..15), 3
// extended (four 3-byte entries); otherwise, and for empty points, 0xFF.
//
// Time. The remote samples its inputs on a fixed 10 ms grid ("ticks")
// anchored at construction. The model never reads the time by itself except
// through its clock (injectable; steady_clock by default), which stamps the
// output records and places state changes in time. TakeDueInput takes the
// carrier's `now` explicitly, and NextDueTime answers on the same clock.
//
// Reporting:
//  - Replies (0x20 status, 0x21 memory read, 0x22 acknowledgement) are due
//    at the moment of the output report that asked for them, and they come
//    before any streamed report of a later tick.
//  - Continuous mode (0x12 with 0x04 in byte 1): one report in the current
//    reporting mode (0x30, 0x31 or 0x33) at every tick, 100 a second.
//  - Otherwise: a report in the current mode at a tick whose report bytes
//    differ from the last one sent in that mode (a change of buttons, or of
//    the acceleration or IR data the mode carries), and once at the first
//    tick after the reporting mode is written.
//  - A host that does not take its reports loses the oldest: at most
//    kMaxQueued reports wait.
//
// Motion script. A script is a list of samples, one per tick: the first tick
// after SetScript carries sample 0, the next sample 1, and so on; after the
// last sample the script holds it (or starts over when looping).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tests/sim/extension_model.h"

namespace wmsim {

using TClock = std::chrono::steady_clock;
using TTime = TClock::time_point;
using TClockFn = std::function<TTime()>;
using TBytes = std::vector<std::uint8_t>;

// One IR point as the camera sees it: X and Y 0 to 1023, size 0 to 15.
struct TIRPoint {
  std::uint16_t X = 0;
  std::uint16_t Y = 0;
  std::uint8_t Size = 0;
  friend bool operator==(const TIRPoint&, const TIRPoint&) = default;
};

// What the remote senses at one tick.
struct TSample {
  // Raw bytes 1 and 2 of every input report (button bits, sent as they are).
  std::array<std::uint8_t, 2> Buttons{0x00, 0x00};
  // Raw acceleration bytes X, Y, Z; the default is a remote lying face up.
  std::array<std::uint8_t, 3> Accel{128, 128, 154};
  // Up to four points; an empty optional is a point the camera does not see.
  std::array<std::optional<TIRPoint>, 4> IR{};
  friend bool operator==(const TSample&, const TSample&) = default;
};

// One output report as the host wrote it.
struct TOutputRecord {
  TTime Time;
  TBytes Bytes;
};

// The rumble motor switched on or off.
struct TRumbleChange {
  TTime Time;
  bool On = false;
};

// The accelerometer calibration as kept at 0x0016 in the EEPROM: zero-g X,
// Y, Z, one unused byte, one-g X, Y, Z.
using TCalibration = std::array<std::uint8_t, 7>;
inline constexpr TCalibration kDefaultCalibration{128, 128, 128, 0, 154, 154, 154};

class TRemoteModel {
 public:
  static constexpr std::chrono::milliseconds kTickPeriod{10};
  static constexpr std::size_t kMaxQueued = 64;
  static constexpr std::uint32_t kCalibrationAddress = 0x00000016;
  static constexpr std::uint32_t kIRModeRegister = 0x04B00033;
  static constexpr std::size_t kEepromSize = 0x1700;

  // Length of input report `id` on the wire, id byte included: 0x20 7,
  // 0x21 22, 0x22 5, 0x30 3, 0x31 6, 0x32 11, 0x33 18, 0x34 to 0x37 and
  // 0x3D 22; 0 for any other id.
  static std::size_t InputLength(std::uint8_t id);

  // A remote just connected: reporting mode 0x30, not continuous, LEDs off,
  // rumble off, camera off, battery 0xC0, default calibration, the default
  // sample held. An empty `clock` means steady_clock.
  explicit TRemoteModel(TClockFn clock = {});
  ~TRemoteModel();
  TRemoteModel(const TRemoteModel&) = delete;
  TRemoteModel& operator=(const TRemoteModel&) = delete;

  // --- For the carrier -----------------------------------------------------

  // One output report written by the host (any length >= 1; missing bytes
  // count as 0). Every report is recorded; an empty one is ignored.
  void HandleOutput(std::span<const std::uint8_t> report);

  // The next input report due at `now` (replies first), removed from the
  // queue; nothing when none is due yet.
  std::optional<TBytes> TakeDueInput(TTime now);

  // When TakeDueInput will next have a report (a time <= now when one is due
  // already); nothing while none will come unless the state changes.
  std::optional<TTime> NextDueTime() const;

  // Drops every report due up to `now`, as a host that was not listening
  // would never see them (a carrier calls it when the device is opened).
  void DiscardDue(TTime now);

  // Called, without the model's lock held, after every change that can make
  // a report due sooner (every output report and every setter), so that a
  // carrier sleeping until NextDueTime can look again. May be called on any
  // thread; must not block for long. Empty to remove.
  void SetChangeHook(std::function<void()> hook);

  // Another host on the same remote, as the kernel's own driver is beside
  // hidraw: `watch` sees each reply (0x20, 0x21, 0x22) as the remote queues
  // it, on the thread of the output report that asked for it and without
  // the model's lock, and may write output reports of its own through
  // HandleOutput at once. Empty to remove.
  void SetOtherHost(std::function<void(const TBytes& reply)> watch);

  // --- Settings, from any thread -------------------------------------------

  void SetBattery(std::uint8_t level);
  void SetCalibration(const TCalibration& calibration);
  // The extension port: each plug or unplug that changes the flag sends its
  // status report unasked (an extension plugged over another is an unplug
  // and a plug).
  void PlugExtension(const TExtension& extension);
  void UnplugExtension();
  void SetExtensionInput(const TExtensionInput& input);
  // A one-sample script: the remote holds this sample from now on.
  void SetSample(const TSample& sample);
  // Samples in 10 ms steps from the next tick on; an empty script holds the
  // current sample.
  void SetScript(std::vector<TSample> samples, bool loop = false);

  // --- What the host has done ----------------------------------------------

  // Every output report written, in order, byte for byte.
  std::vector<TOutputRecord> Outputs() const;
  // Waits up to `timeout` until at least `count` output reports have been
  // written; true when they have.
  bool WaitForOutputs(std::size_t count, std::chrono::milliseconds timeout) const;
  // Every switch of the rumble motor, in order (it starts off).
  std::vector<TRumbleChange> RumbleHistory() const;
  // Forgets the output records and the rumble history (not the state).
  void ClearRecords();

  bool Rumble() const;
  // LED mask: bit n lit for LED n+1 (n = 0 to 3).
  std::uint8_t LEDs() const;
  // 0x30, 0x31 or 0x33.
  std::uint8_t ReportingMode() const;
  bool Continuous() const;
  // Both enables (0x13 and 0x1A) were last written with 0x04.
  bool IREnabled() const;
  // The byte at 0x04B00033 (0 until it is written).
  std::uint8_t IRMode() const;
  // A register byte the host wrote (register space, e.g. 0x04B00000..);
  // nothing when it was never written.
  std::optional<std::uint8_t> Register(std::uint32_t address) const;
  std::map<std::uint32_t, std::uint8_t> Registers() const;
  std::uint8_t Battery() const;
  TCalibration Calibration() const;
  bool ExtensionConnected() const;
  // The two init writes came since the extension was plugged.
  bool ExtensionInitialised() const;
  bool MotionPlusActive() const;
  // An unasked status report was sent and no 0x12 came since.
  bool DataReportsStopped() const;
  // The sample the remote senses at `now`.
  TSample SampleAt(TTime now) const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;  // every member behind one mutex
};

}  // namespace wmsim
