// One Wii Remote: owns its connection and reader thread, turns input reports
// into held state and events on the main thread, and sends the commands.
// wiimote.cpp holds the state and the handling of input reports;
// wiimote_commands.cpp the commands, every one of which writes through Send.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_extension_port.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_object.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include <kyrrowen/remote/wm_pending_reads.h>
#include <kyrrowen/remote/wm_report_reader.h>

namespace wm {

inline constexpr std::uint32_t kAccelCalibrationAddress = 0x00000016;
inline constexpr std::uint16_t kAccelCalibrationSize = 7;
inline constexpr const char* kAccelCalibrationTag = "AccelCalibration";
// While the calibration is missing every acceleration report asks for it;
// no more than this many of those reads are outstanding at once.
inline constexpr std::size_t kMaxCalibrationReads = 4;

// The battery byte of a remote with fresh batteries, about; it falls as
// they run down.
inline constexpr std::uint8_t kBatteryFresh = 0xC8;
// A battery byte as a share of kBatteryFresh: 0 to 100, rounded to the
// nearest, 100 for anything at or above it.
int BatteryPercent(std::uint8_t battery);

// `AButton` is one of the eleven buttons.
using TwmOnButtonProc = std::function<void(TwmButton AButton)>;

// Everything of the component runs on the main thread, the thread that
// creates it and that runs `mainThread`'s queued calls.
class TCustomWiimote : public TObject {
 public:
  using TAxes = std::array<std::uint8_t, 3>;

  // Starts the reader thread at once, whether or not a device is open. When
  // a read finds the open device gone (unplugged, asleep, out of range), the
  // component closes it on the main thread at the next delivery, as
  // Disconnect does, and OnDisconnected fires. A report read from a device
  // that has been closed since is never delivered.
  explicit TCustomWiimote(TwmMainThreadQueue& mainThread, THidBackend& backend = SystemHidBackend());
  // Stops the reader and waits for its end, then releases the connection,
  // which fires OnDisconnected once; what that handler throws goes no
  // further (Disconnect passes it to its caller).
  // Must not run inside one of this component's handlers (a delivered
  // report's, or OnConnected's and OnDisconnected's): it would wait for ever
  // for the delivery that runs it, or return into a component that is gone.
  // There it ends the process at once: kMsgDestroyedInHandler on standard
  // error, then std::abort. Not a throw: nothing leaves a destructor, and a
  // compiler may unwind the members first, whose reader then waits for the
  // delivery that runs it. Not a deferred destruction either: the frames
  // that called the handler belong to the component and return into it.
  // A handler that wants its component gone leaves that to a later turn of
  // the main thread.
  ~TCustomWiimote() override;

  // State
  bool Connected() const;
  // Calibrated acceleration in g; 0 = x, 1 = y, 2 = z; 0.0 for other indices.
  float Accel(int index) const;
  std::uint8_t Battery() const { return FBattery; }
  // Battery as BatteryPercent gives it.
  int BatteryEstimate() const { return BatteryPercent(FBattery); }
  TwmButtons Buttons() const { return FButtons; }
  const TAxes& RawAccel() const { return FRawAccel; }
  const TAxes& AccelZero() const { return FAccelZero; }
  const TAxes& AccelOne() const { return FAccelOne; }
  std::uint8_t LEDs() const { return FLEDs; }
  bool Rumble() const { return FRumble; }
  std::uint8_t IRMode() const { return FIRMode; }
  std::uint8_t IRSensitivity() const { return FIRSensitivity; }
  const std::array<TwmIRPoint, 4>& IRPoints() const { return FIRPoints; }
  const std::array<std::uint8_t, 4>& IRSizes() const { return FIRSizes; }
  std::uint8_t IRCount() const { return FIRCount; }
  // Tags of the memory reads sent and not yet answered, oldest first; a read
  // goes when its reply comes, or kReadReplyTimeout after it was sent.
  std::deque<std::string> PendingReads() const { return FPendingReads.Tags(); }
  // Why the connection's most recent call into the device layer that failed
  // failed (an open, close, read or write); code 0 until the first failure.
  THidError LastError() const { return FConnection->LastError(); }

  // Commands; a failed write is not retried, and LastError() keeps its cause.
  // True when the device opened; then configures it (camera off,
  // calibration read, continuous buttons, acceleration and IR) in four
  // writes: against a device that takes none, it returns within four times
  // the backend's bound for one write.
  //
  // Another writer on the device (the kernel's own driver sets its mode,
  // rumble bit clear, after every status report) is outlasted: while
  // connected, the reporting mode this component set last is written again
  // after every status report and whenever a data report of another mode
  // arrives.
  bool Connect(const std::string& path);
  bool Disconnect();
  void SetLEDs(std::uint8_t bits);
  // Carries the rumble bit to the remote in the reporting mode's report,
  // which the remote does not answer with a status report (the one that
  // makes that other writer write over the motor). Calling it again with
  // the same value puts the motor's state back, as a caller that holds the
  // main thread through a rumble pulse does at each step.
  void SetRumble(bool on);
  void RequestStatus();
  // 0 switches the camera off; any other mode switches it on in that mode.
  void SetIRMode(std::uint8_t mode);
  void RequestCalibration();

  // The extension port (wiimote_extension.cpp): what is plugged in, its
  // calibration, its decoded state and the cause of its last failure. A
  // status report whose extension flag differs from the one known (lowered
  // after Connect) starts the identification, so RequestStatus finds an
  // extension plugged in; IdentifyExtension also finds an inactive Motion
  // Plus, which raises no flag. Its reads are matched to their replies as
  // the calibration's; one left unanswered for kReadReplyTimeout ends with
  // wmxNoReply at the next report that arrives.
  const TwmExtensionPort& Extension() const { return *FExtension; }
  // The data reporting mode: the id of `reportType` (an input class of a
  // data report: 0x30 to 0x37, 0x3D) and the continuous flag, kept in force
  // as every mode the component sets. Extension bytes come in 0x32, 0x34 to
  // 0x37 and 0x3D only; IR with them is basic IR (camera mode 1).
  void SetReportingMode(const TwmReportClass& reportType, bool continuous);
  void IdentifyExtension();
  // 0x55 to 0xA600F0, then 0x04 (alone), 0x05 (wmeNunchuk) or 0x07
  // (wmeClassic) to 0xA600FE; false when a write did not reach the device.
  bool ActivateMotionPlus(TwmExtensionKind passThrough = TwmExtensionKind::wmeNone);
  // 0x55 to 0xA400F0.
  bool DeactivateMotionPlus();

  static void BuildIRSensitivityBlock1(std::uint8_t level, TwmRawData& buffer);
  static void BuildIRSensitivityBlock2(std::uint8_t level, TwmRawData& buffer);

  // Dispatch of one input report; `AReport` is valid only during the call.
  // Catches nothing: an exception from a handler skips the rest.
  virtual void DoNewReport(const TwmReport& AReport);
  virtual void DoConnected(TObject& Sender);
  virtual void DoDisconnected(TObject& Sender);

 protected:
  TwmOnReportProc OnNewReport;
  TNotifyEvent OnStatus;
  TNotifyEvent OnConnected;
  TNotifyEvent OnDisconnected;
  TwmOnButtonProc OnButtonDown;
  TwmOnButtonProc OnButtonUp;
  TwmOnButtonProc OnButtonIsDown;
  // What is plugged in changed (Extension().Kind() or Id()); the reporting
  // mode has been set again by then.
  TNotifyEvent OnExtensionChanged;
  TwmOnExtensionErrorProc OnExtensionError;
  TwmOnClassicButtonProc OnClassicButtonDown;
  TwmOnClassicButtonProc OnClassicButtonUp;
  TwmOnClassicButtonProc OnClassicButtonIsDown;

 private:
  void HandleReadMemory(const TwmInputReportReadMemory& report);
  void HandleAccel(const TwmInputReportButtonsAccel& report);
  void HandleButtons(const TwmInputReportButtons& report);
  void HandleIR(const TwmInputReportButtonsAccelIR& report);
  void HandleStatus(const TwmInputReportStatus& report);
  // Writes the reporting mode again when `report` shows that it may have
  // been changed by someone else.
  void KeepReportingMode(const TwmReport& report);
  // The extension's part of every report.
  void HandleExtension(const TwmReport& report);
  std::unique_ptr<TwmExtensionPort> MakeExtensionPort();
  // Sets the rumble bit of `report` to FRumble and writes it.
  bool Send(TwmOutputReport& report);
  // Sends the reporting report of `reportType`, remembered as the mode in
  // force.
  bool SendReporting(const TwmReportClass& reportType, bool continuous);
  // The calibration read, and its tag when it was written.
  void SendCalibrationRead();
  // Runs one of the component's handlers, counted in FHandlerDepth.
  template <class TCall>
  void InHandler(const TCall& call);

  std::unique_ptr<TwmDeviceConnection> FConnection;
  std::unique_ptr<TwmReportReader> FReader;
  std::unique_ptr<TwmExtensionPort> FExtension;
  TwmPendingReads FPendingReads;
  // The reporting mode last sent: the remote's own at power-on until then.
  const TwmReportClass* FReportType = &ClassOf<TwmInputReportButtons>();
  bool FContinuous = false;
  TAxes FAccelZero{};
  TAxes FAccelOne{};
  std::array<float, 3> FAccel{};
  TAxes FRawAccel{};
  TwmButtons FButtons;
  std::uint8_t FLEDs = 0;
  bool FRumble = false;
  std::uint8_t FBattery = 0;
  std::uint8_t FIRMode = 0;
  std::uint8_t FIRSensitivity = 0;
  std::array<TwmIRPoint, 4> FIRPoints{};
  std::array<std::uint8_t, 4> FIRSizes{};
  std::uint8_t FIRCount = 0;
  int FHandlerDepth = 0;  // main thread: handlers of this component running now
};

// The component with its events open to assignment.
class TWiimote : public TCustomWiimote {
 public:
  using TCustomWiimote::OnButtonDown;
  using TCustomWiimote::OnButtonIsDown;
  using TCustomWiimote::OnButtonUp;
  using TCustomWiimote::OnClassicButtonDown;
  using TCustomWiimote::OnClassicButtonIsDown;
  using TCustomWiimote::OnClassicButtonUp;
  using TCustomWiimote::OnConnected;
  using TCustomWiimote::OnDisconnected;
  using TCustomWiimote::OnExtensionChanged;
  using TCustomWiimote::OnExtensionError;
  using TCustomWiimote::OnNewReport;
  using TCustomWiimote::OnStatus;
  using TCustomWiimote::TCustomWiimote;
};

}  // namespace wm
