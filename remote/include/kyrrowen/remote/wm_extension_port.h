// The extension port of one remote, as the component sees it: it tells what
// is plugged in (from the status report's flag and an unasked status report,
// through the unencrypted initialisation and the id read), reads the
// calibration, turns the extension's data bytes into calibrated state and
// events, turns a Motion Plus on and off, and keeps the cause of each
// failure. It writes nothing itself: the owner gives it the ways to write a
// register and to send a read (TPort), hands it the replies matched to its
// reads, and every report it should see.
//
// Main thread only, as the component that owns it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kyrrowen/remote/wm_extension.h>
#include <kyrrowen/remote/wm_extension_calibration.h>
#include <kyrrowen/remote/wm_extension_decode.h>
#include <kyrrowen/remote/wm_pending_reads.h>

namespace wm {

// The tags of the port's reads: every read it sends carries one of them.
inline constexpr std::string_view kExtensionIdTag = "ExtensionId";
inline constexpr std::string_view kMotionPlusIdTag = "MotionPlusId";
inline constexpr std::string_view kExtensionCalibrationTag = "ExtensionCalibration";
bool IsExtensionTag(std::string_view tag);

// Why the port's last step failed.
struct TwmExtensionError {
  enum class TKind : std::uint8_t {
    wmxNone,
    wmxReadError,   // a 0x21 reply with an error: 7 nothing there, 8 no such address
    wmxWriteError,  // a 0x22 acknowledgement of a register write with an error
    wmxNoReply,     // a read left unanswered for the owner's reply bound
    wmxNotSent,     // a write or read could not be written to the device
  };
  TKind Kind = TKind::wmxNone;
  std::uint32_t Address = 0;  // the register read or written (0x04xxxxxx)
  std::uint8_t Code = 0;      // the remote's error code (read and write errors)
  // "read of 0x04A400FA: error 7 (nothing there)", ...; "" for wmxNone.
  std::string Message() const;
};

using TwmOnClassicButtonProc = std::function<void(TwmClassicButton AButton)>;
using TwmOnExtensionErrorProc = std::function<void(const TwmExtensionError& AError)>;

class TwmExtensionPort {
 public:
  struct TPort {
    // Writes `data` (1 to 16 bytes) at the register `address`; false when
    // the write did not reach the device.
    std::function<bool(std::uint32_t address, std::span<const std::uint8_t> data)> WriteRegister;
    // Sends a read of `size` bytes at `address` under `tag`; false when it
    // did not reach the device. Its reply comes back through HandleReadReply.
    std::function<bool(std::string_view tag, std::uint32_t address, std::uint16_t size)> Read;
    // Now, on the clock of the reply bound.
    std::function<TwmReadClock::time_point()> Now;
  };

  // `replyBound`: how long a read may go unanswered before it counts as lost.
  TwmExtensionPort(TPort port, std::chrono::milliseconds replyBound);

  // Events, called only when assigned, inside the call that caused them.
  std::function<void()> OnChanged;  // Kind or Id changed
  TwmOnExtensionErrorProc OnError;
  TwmOnClassicButtonProc OnClassicButtonDown;
  TwmOnClassicButtonProc OnClassicButtonUp;
  TwmOnClassicButtonProc OnClassicButtonIsDown;

  // --- What the owner hands in ---------------------------------------------

  // Every status report's extension flag (bit 1 of byte 3). A flag other
  // than the one known starts the identification again: a raised one at
  // 0xA4, a lowered one at 0xA6 (an inactive Motion Plus). Until a flag is
  // seen the port takes it as lowered, so a remote without an extension
  // costs no read; Identify looks at once.
  void HandleStatus(bool extensionFlag);
  // The reply matched to one of the port's reads (`tag` as sent): its error
  // nibble and its data.
  void HandleReadReply(std::string_view tag, std::uint8_t error, std::span<const std::uint8_t> data);
  // A memory reply that answers no read of the port's (another program's
  // read: the kernel's driver probes the extension too). Only the low 16
  // bits of an address come back, so the replies of reads at 0xA400FA and
  // 0xA600FA look alike but for their bytes; 6 id bytes of a known kind
  // (or of an inactive Motion Plus) tell where they come from. With nothing
  // known to be plugged in, such a reply starts the identification again.
  void HandleOtherReply(std::uint8_t error, std::span<const std::uint8_t> data);
  // Every acknowledgement: one of a register write that carries an error is
  // kept as the cause while the port has writes of its own outstanding.
  void HandleAck(std::uint8_t reportId, std::uint8_t error);
  // The extension bytes of a data report (at least 6).
  void HandleData(std::span<const std::uint8_t> bytes);
  // Ends a read left unanswered beyond the bound; the owner calls it on
  // every report.
  void CheckReplyBound();
  // Forgets everything: nothing plugged, nothing asked (a new connection).
  void Reset();

  // --- Commands --------------------------------------------------------------

  // Starts the identification now: at 0xA4 when the flag last seen was
  // raised, at 0xA6 otherwise (a -TR's built-in Motion Plus is found so).
  void Identify();
  // Turns on a Motion Plus that answers at 0xA6 (kind wmeMotionPlusInactive,
  // or an extension plugged into one), with `passThrough` (wmeNunchuk,
  // wmeClassic, or anything else for none); the remote announces the change
  // with status reports, which identify it again.
  bool ActivateMotionPlus(TwmExtensionKind passThrough);
  // Turns an active Motion Plus off: it goes back to 0xA6, and what is
  // plugged into it shows at 0xA4.
  bool DeactivateMotionPlus();

  // --- State -----------------------------------------------------------------

  TwmExtensionKind Kind() const { return FKind; }
  // The id bytes last read (those of an unknown extension too); zeros for none.
  const TwmExtensionId& Id() const { return FId; }
  // True while an identification is under way.
  bool Identifying() const { return FStep != TStep::Idle; }
  const TwmNunchukCalibration& NunchukCalibration() const { return FNunchukCalibration; }
  const TwmClassicCalibration& ClassicCalibration() const { return FClassicCalibration; }
  // The last decoded state of each; a pass-through form updates its own.
  const TwmNunchukState& Nunchuk() const { return FNunchuk; }
  const TwmClassicState& Classic() const { return FClassic; }
  const TwmMotionPlusState& MotionPlus() const { return FMotionPlus; }
  // Data reports decoded since the kind last changed.
  std::uint64_t DataCount() const { return FDataCount; }
  const TwmExtensionError& LastError() const { return FLastError; }

 private:
  enum class TStep : std::uint8_t { Idle, ReadingId, ReadingMotionPlusId, ReadingCalibration };

  void Start();
  bool SendRead(std::string_view tag, std::uint32_t address, std::uint16_t size, TStep step);
  bool SendWrite(std::uint32_t address, std::uint8_t value);
  void Fail(const TwmExtensionError& error);
  void Settle(TwmExtensionKind kind, const TwmExtensionId& id);
  void UpdateClassic(const TwmClassicRaw& raw);

  TPort FPort;
  std::chrono::milliseconds FReplyBound;
  TStep FStep = TStep::Idle;
  std::uint32_t FReadAddress = 0;
  TwmReadClock::time_point FReadSent{};
  std::deque<std::uint32_t> FWrites;  // register writes not yet acknowledged, oldest first
  // The flag last seen; nothing while a Motion Plus is turned on or off.
  std::optional<bool> FFlag = false;
  // A Motion Plus is on (or being turned on): identify it without the init
  // writes, the first of which would turn it off.
  bool FMotionPlusOn = false;
  TwmExtensionKind FKind = TwmExtensionKind::wmeNone;
  TwmExtensionId FId{};
  TwmExtensionId FReadId{};  // of the identification under way
  TwmNunchukCalibration FNunchukCalibration;
  TwmClassicCalibration FClassicCalibration;
  TwmNunchukState FNunchuk;
  TwmClassicState FClassic;
  TwmMotionPlusState FMotionPlus;
  std::uint64_t FDataCount = 0;
  TwmExtensionError FLastError;
};

}  // namespace wm
