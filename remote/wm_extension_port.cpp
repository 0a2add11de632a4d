/*
 * Finds out which extension is plugged in and turns its data into calibrated state and events. A
 * changed status flag or Identify starts a chain of register reads, with FStep naming the reply
 * awaited: an id, then for a directly connected Nunchuk or Classic its calibration, and finally
 * Settle, which publishes the kind. While the flag is down, or when no extension answers, the
 * inactive Motion Plus address is read instead. HandleData decodes by the settled kind and ignores
 * reports during identification. Replies, acknowledgements and the timeout check are all fed in
 * from outside.
 */
#include <kyrrowen/remote/wm_extension_port.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include <kyrrowen/remote/wm_button_events.h>

namespace wm {
namespace {

constexpr std::uint8_t kWriteReportId = 0x16;
// Treated as an answer rather than a fault: it means that the address read has no device behind
// it.
constexpr std::uint8_t kErrorNothingThere = 7;

std::string Hex(std::uint32_t address) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%08X", static_cast<unsigned>(address));
  return text.data();
}

std::string CodeText(std::uint8_t code) {
  std::string text = "error " + std::to_string(code);
  if (code == 7) text += " (nothing there)";
  if (code == 8) text += " (no such address)";
  return text;
}

// Copies N bytes without a check, so the caller must have tested the size.
template <std::size_t N>
std::array<std::uint8_t, N> First(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, N> bytes{};
  std::copy_n(data.begin(), N, bytes.begin());
  return bytes;
}

}  // namespace

bool IsExtensionTag(std::string_view tag) {
  return tag == kExtensionIdTag || tag == kMotionPlusIdTag || tag == kExtensionCalibrationTag;
}

std::string TwmExtensionError::Message() const {
  switch (Kind) {
    case TKind::wmxNone:
      return "";
    case TKind::wmxReadError:
      return "read of " + Hex(Address) + ": " + CodeText(Code);
    case TKind::wmxWriteError:
      return "write of " + Hex(Address) + ": " + CodeText(Code);
    case TKind::wmxNoReply:
      return "read of " + Hex(Address) + ": no reply";
    case TKind::wmxNotSent:
      break;
  }
  return "request for " + Hex(Address) + ": not written to the device";
}

TwmExtensionPort::TwmExtensionPort(TPort port, std::chrono::milliseconds replyBound)
    : FPort(std::move(port)), FReplyBound(replyBound) {}

// Raises no events. The flag starts as down, so a status report with it down starts nothing
// afterwards; Identify does so whatever the flag.
void TwmExtensionPort::Reset() {
  FStep = TStep::Idle;
  FWrites.clear();
  FFlag = false;
  FMotionPlusOn = false;
  FKind = TwmExtensionKind::wmeNone;
  FId = {};
  FNunchukCalibration = {};
  FClassicCalibration = {};
  FNunchuk = {};
  FClassic = {};
  FMotionPlus = {};
  FDataCount = 0;
  FLastError = {};
}

void TwmExtensionPort::HandleStatus(bool extensionFlag) {
  // FFlag may be empty after a Motion Plus switch. An empty optional equals neither true nor
  // false, so the next status report then starts an identification.
  if (FFlag == extensionFlag) return;
  FFlag = extensionFlag;
  Start();
}

void TwmExtensionPort::Identify() { Start(); }

void TwmExtensionPort::Start() {
  FStep = TStep::Idle;
  // Written as a comparison because FFlag may be empty; that case goes on to look for an
  // extension.
  if (FFlag == false) {
    // Nothing at 0xA4; an inactive Motion Plus (a -TR's own too) answers at 0xA6.
    SendRead(kMotionPlusIdTag, kMotionPlusIdRegister, kExtensionIdSize, TStep::ReadingMotionPlusId);
    return;
  }
  // 0x55 at 0xA400F0 would turn an active Motion Plus off again.
  if (!FMotionPlusOn) {
    // The id read follows without waiting for the acknowledgements. If a write cannot be sent,
    // SendWrite has reported it and left the step idle, so the identification ends here.
    if (!SendWrite(kExtensionInitRegister, kExtensionInitByte)) return;
    if (!SendWrite(kExtensionInit2Register, kExtensionInit2Byte)) return;
  }
  SendRead(kExtensionIdTag, kExtensionIdRegister, kExtensionIdSize, TStep::ReadingId);
}

bool TwmExtensionPort::SendRead(std::string_view tag, std::uint32_t address, std::uint16_t size, TStep step) {
  if (!FPort.Read(tag, address, size)) {
    FStep = TStep::Idle;
    Fail({TwmExtensionError::TKind::wmxNotSent, address, 0});
    return false;
  }
  // Set only once the read was accepted. The address serves later error messages, and the time
  // serves CheckReplyBound.
  FStep = step;
  FReadAddress = address;
  FReadSent = FPort.Now();
  return true;
}

bool TwmExtensionPort::SendWrite(std::uint32_t address, std::uint8_t value) {
  const std::array<std::uint8_t, 1> data{value};
  if (!FPort.WriteRegister(address, data)) {
    FStep = TStep::Idle;
    Fail({TwmExtensionError::TKind::wmxNotSent, address, 0});
    return false;
  }
  // Only writes that were sent are queued, in order, because HandleAck matches acknowledgements by
  // position.
  FWrites.push_back(address);
  return true;
}

void TwmExtensionPort::Fail(const TwmExtensionError& error) {
  FLastError = error;
  if (OnError) OnError(error);
}

// Takes an id from a reply that is not matched to a pending step, and only while idle with no
// extension known. The inactive id settles at once; a known active id merely starts a full
// identification, so that its calibration is read as well.
void TwmExtensionPort::HandleOtherReply(std::uint8_t error, std::span<const std::uint8_t> data) {
  if (error != 0 || data.size() < kExtensionIdSize || Identifying() || FKind != TwmExtensionKind::wmeNone) return;
  const TwmExtensionId id = First<6>(data);
  if (IsInactiveMotionPlusId(id)) {
    Settle(TwmExtensionKind::wmeMotionPlusInactive, id);
  } else if (KindOfExtensionId(id) != TwmExtensionKind::wmeUnknown) {
    FFlag = true;
    Start();
  }
}

void TwmExtensionPort::HandleAck(std::uint8_t reportId, std::uint8_t error) {
  if (reportId != kWriteReportId || FWrites.empty()) return;
  const std::uint32_t address = FWrites.front();
  FWrites.pop_front();
  // A refused write is reported but does not stop the identification; the id read that follows
  // decides the outcome.
  if (error != 0) Fail({TwmExtensionError::TKind::wmxWriteError, address, error});
}

void TwmExtensionPort::CheckReplyBound() {
  if (FStep == TStep::Idle || FPort.Now() - FReadSent < FReplyBound) return;
  // Once idle, a late reply no longer matches and is dropped. The kind settled before is kept.
  FStep = TStep::Idle;
  Fail({TwmExtensionError::TKind::wmxNoReply, FReadAddress, 0});
}

void TwmExtensionPort::HandleReadReply(std::string_view tag, std::uint8_t error, std::span<const std::uint8_t> data) {
  const bool expected = (FStep == TStep::ReadingId && tag == kExtensionIdTag) ||
                        (FStep == TStep::ReadingMotionPlusId && tag == kMotionPlusIdTag) ||
                        (FStep == TStep::ReadingCalibration && tag == kExtensionCalibrationTag);
  if (!expected) return;  // the reply to a read of an identification given up since
  // The remote answers in order: the acknowledgements of the writes before
  // this read have come.
  FWrites.clear();
  const TStep step = FStep;
  // Cleared before the branches below, since SendRead and Start set the next step and handlers may
  // run from Fail and Settle.
  FStep = TStep::Idle;
  const TwmExtensionError readError{TwmExtensionError::TKind::wmxReadError, FReadAddress, error};
  if (step == TStep::ReadingMotionPlusId) {
    // Other errors are reported, yet they also end in wmeNone below.
    if (error != 0 && error != kErrorNothingThere) Fail(readError);
    if (error == 0 && data.size() >= kExtensionIdSize &&
        KindOfExtensionId(First<6>(data)) != TwmExtensionKind::wmeUnknown) {
      // Another program's read at 0xA400FA answered first: an extension is there.
      FFlag = true;
      // With FFlag raised first, Start takes the extension path, and a later status report with
      // the flag up does not start it again.
      Start();
      return;
    }
    if (error == 0 && data.size() >= kExtensionIdSize && IsInactiveMotionPlusId(First<6>(data))) {
      Settle(TwmExtensionKind::wmeMotionPlusInactive, First<6>(data));
    } else {
      Settle(TwmExtensionKind::wmeNone, {});
    }
    return;
  }
  if (step == TStep::ReadingId) {
    if (error == kErrorNothingThere) {
      // Flagged, but gone by now: look for an inactive Motion Plus instead.
      SendRead(kMotionPlusIdTag, kMotionPlusIdRegister, kExtensionIdSize, TStep::ReadingMotionPlusId);
      return;
    }
    if (error != 0 || data.size() < kExtensionIdSize) {
      Fail(readError);
      return;
    }
    // Kept apart from FId, which must go on describing the settled extension until the calibration
    // has arrived.
    FReadId = First<6>(data);
    const TwmExtensionKind kind = KindOfExtensionId(FReadId);
    // Pass-through kinds skip this read and go on using the calibration stored when such a
    // controller was last connected directly, or the defaults after a reset.
    if ((CarriesNunchukData(kind) || CarriesClassicData(kind)) && !IsActiveMotionPlus(kind)) {
      SendRead(kExtensionCalibrationTag, kExtensionCalibrationRegister, kExtensionCalibrationSize,
               TStep::ReadingCalibration);
      return;
    }
    Settle(kind, FReadId);
    return;
  }
  // The calibration: a failed read leaves the defaults, and says why.
  const TwmExtensionKind kind = KindOfExtensionId(FReadId);
  TwmExtensionCalibrationBlock block{};
  const bool read = error == 0 && data.size() >= block.size();
  if (read) {
    block = First<16>(data);
  } else {
    Fail(readError);
  }
  // Only kinds that carry Classic or Nunchuk data get this far, so the other branch is the
  // Nunchuk.
  if (CarriesClassicData(kind)) {
    FClassicCalibration = read ? ParseClassicCalibration(block) : TwmClassicCalibration{};
  } else {
    FNunchukCalibration = read ? ParseNunchukCalibration(block) : TwmNunchukCalibration{};
  }
  Settle(kind, FReadId);
}

void TwmExtensionPort::Settle(TwmExtensionKind kind, const TwmExtensionId& id) {
  // Set before the early return, because activating and deactivating change it in advance and it
  // must match what was found even if the kind is the same.
  FMotionPlusOn = IsActiveMotionPlus(kind);
  // Finding the same extension again raises no OnChanged and lets the data count run on.
  if (kind == FKind && id == FId) return;
  // Buttons held on a Classic Controller that is gone go up.
  if (!CarriesClassicData(kind)) UpdateClassic({});
  FKind = kind;
  FId = id;
  FDataCount = 0;
  if (OnChanged) OnChanged();
}

void TwmExtensionPort::HandleData(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 6 || Identifying()) return;
  const TwmExtensionData d = bytes.first<6>();
  // Consulted only for the combined kinds, whose reports carry either gyro or controller data.
  // Each report updates one of the two states and leaves the other at its last value.
  const bool motionPlusData = IsMotionPlusData(d);
  switch (FKind) {
    case TwmExtensionKind::wmeNunchuk:
      FNunchuk = CalibrateNunchuk(DecodeNunchuk(d), FNunchukCalibration);
      break;
    case TwmExtensionKind::wmeClassic:
    case TwmExtensionKind::wmeClassicPro:
      UpdateClassic(DecodeClassic(d));
      break;
    case TwmExtensionKind::wmeMotionPlus:
      FMotionPlus = ScaleMotionPlus(DecodeMotionPlus(d));
      break;
    case TwmExtensionKind::wmeMotionPlusNunchuk:
      if (motionPlusData) {
        FMotionPlus = ScaleMotionPlus(DecodeMotionPlus(d));
      } else {
        FNunchuk = CalibrateNunchuk(DecodeNunchukPassThrough(d), FNunchukCalibration);
      }
      break;
    case TwmExtensionKind::wmeMotionPlusClassic:
      if (motionPlusData) {
        FMotionPlus = ScaleMotionPlus(DecodeMotionPlus(d));
      } else {
        UpdateClassic(DecodeClassicPassThrough(d));
      }
      break;
    default:
      // Kinds without a decoder leave FDataCount alone, so it counts decoded reports only.
      return;
  }
  ++FDataCount;
}

void TwmExtensionPort::UpdateClassic(const TwmClassicRaw& raw) {
  // The old buttons are copied before FClassic is replaced, and the events come last, so a handler
  // that looks at the state finds the new one.
  const TwmClassicButtons before = FClassic.Buttons;
  FClassic = CalibrateClassic(raw, FClassicCalibration);
  FireButtonEvents<TwmClassicButton>(before, FClassic.Buttons, kClassicButtonCount, OnClassicButtonDown,
                                     OnClassicButtonUp, OnClassicButtonIsDown);
}

bool TwmExtensionPort::ActivateMotionPlus(TwmExtensionKind passThrough) {
  // The announcing status reports identify it again, whatever their flag.
  FFlag.reset();
  // Makes the next Start skip the initialising writes, which would switch the Motion Plus off
  // again.
  FMotionPlusOn = true;
  return SendWrite(kMotionPlusInitRegister, kExtensionInitByte) &&
         SendWrite(kMotionPlusModeRegister, MotionPlusModeByte(passThrough));
}

bool TwmExtensionPort::DeactivateMotionPlus() {
  FFlag.reset();
  // Lets the next Start send the initialising writes again.
  FMotionPlusOn = false;
  return SendWrite(kExtensionInitRegister, kExtensionInitByte);
}

}  // namespace wm
