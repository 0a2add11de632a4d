/*
 * Plays the remote's side of the link: it takes the output reports a host writes, keeps the state
 * they set, and queues the input reports a remote would send, each with a due time. Time is cut
 * into ticks, and no thread runs: the past ticks become reports only when a call brings the state
 * up to now through Advance. Calls that change what data reports carry do this first, so that
 * earlier ticks still show the old state. One mutex guards all state; the change hook and the
 * other host are called after it is released.
 */
#include "tests/sim/remote_model.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "tests/sim/extension_model.h"

namespace wmsim {

namespace {

// The longest report in either direction. Shorter output reports are padded with zeros to this
// size, so the handlers can read any byte of it without a length check.
constexpr std::size_t kWire = 22;
using TWire = std::array<std::uint8_t, kWire>;

constexpr std::uint8_t kRumbleBit = 0x01;
constexpr std::uint8_t kAckRequestBit = 0x02;
constexpr std::uint8_t kEnableBit = 0x04;
constexpr std::uint8_t kErrorOk = 0x00;
constexpr std::uint8_t kErrorBadAddress = 0x08;
constexpr std::uint8_t kIRBasic = 1;
constexpr std::uint8_t kIRExtended = 3;

// A data report (0x30, 0x31 or 0x33) built on the stack, so that the search
// for the next change allocates nothing.
struct TData {
  TWire Bytes{};
  std::size_t Length = 0;
  // Compares all 22 bytes, also those past Length, so unused bytes must stay 0 or an unchanged
  // report would look new.
  friend bool operator==(const TData&, const TData&) = default;
  TBytes ToBytes() const { return TBytes(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(Length)); }
};

struct TQueued {
  TTime Due;
  TBytes Bytes;
};

// Limits instead of cutting bits off: 1500 is 0x5DC, and its low 10 bits alone would put the point
// at 476, while the clamp holds it at the edge, 1023.
std::uint16_t Clamp10(std::uint16_t v) { return std::min<std::uint16_t>(v, 1023); }

}  // namespace

// All of the model's state, with the work done on it. The mutex is not recursive, so the functions
// below the marker must not lock it or call NotifyChange; the public methods lock once and call
// into them.
struct TRemoteModel::TState {
  // Calls the change hook; the caller holds no lock.
  void NotifyChange() {
    std::function<void()> hook;
    {
      const std::lock_guard lock(Mutex);
      // Copied under the lock and called outside it, so the hook may call the model back without a
      // deadlock, and may even be replaced while it runs.
      hook = ChangeHook;
    }
    if (hook) hook();
  }

  TClockFn Clock;
  mutable std::mutex Mutex;
  mutable std::condition_variable OutputWritten;
  std::function<void()> ChangeHook;
  std::function<void(const TBytes&)> OtherHost;
  std::vector<TBytes> NewReplies;  // for OtherHost, taken out of the lock

  TTime Anchor;               // tick 0
  std::int64_t NextTick = 0;  // the first tick not yet turned into reports
  std::deque<TQueued> Queue;  // reports due, oldest first
  // What change reporting compares with. Empty means that the next tick reports whatever it holds.
  std::optional<TData> LastSent;

  // Never empty: SampleAtTick takes its front and divides by its size. SetScript keeps this when
  // it is given no samples.
  std::vector<TSample> Script{TSample{}};
  bool Loop = false;
  std::int64_t ScriptFirstTick = 0;  // the tick that carries sample 0

  std::vector<TOutputRecord> Outputs;
  std::vector<TRumbleChange> RumbleHistory;
  bool Rumble = false;
  std::uint8_t LEDs = 0;
  std::uint8_t Mode = 0x30;
  bool Continuous = false;
  bool IRClock = false;   // 0x13
  bool IREnable = false;  // 0x1A
  std::uint8_t Battery = 0xC0;
  std::vector<std::uint8_t> Eeprom = std::vector<std::uint8_t>(kEepromSize, 0);
  // Keyed by the space byte above the 24-bit offset, such as 0x04B00030. Only written bytes have
  // an entry; the others read as 0. The extension port's registers are kept in Extension instead.
  std::map<std::uint32_t, std::uint8_t> Registers;
  TExtensionModel Extension;
  bool DataStopped = false;  // after an unsolicited status report, until 0x12

  // --- Everything below runs with Mutex held ------------------------------

  TTime TickTime(std::int64_t tick) const { return Anchor + tick * kTickPeriod; }

  // The last tick at or before `t`; -1 before tick 0.
  std::int64_t TickAtOrBefore(TTime t) const {
    // Integer division rounds towards zero, so without this test a time just before the anchor
    // would count as tick 0.
    if (t < Anchor) return -1;
    return (t - Anchor) / kTickPeriod;
  }

  const TSample& SampleAtTick(std::int64_t tick) const {
    if (tick <= ScriptFirstTick) return Script.front();
    const auto n = static_cast<std::int64_t>(Script.size());
    const std::int64_t i = tick - ScriptFirstTick;
    // With 3 samples from tick 10, tick 14 is index 4: a loop gives sample 1, otherwise the last
    // sample, 2, is held.
    return Script[static_cast<std::size_t>(Loop ? i % n : std::min(i, n - 1))];
  }

  // Sample 0 of a script is what the remote senses from the moment it is
  // set; later samples from their tick on.
  const TSample& SampleAtTime(TTime t) const { return SampleAtTick(TickAtOrBefore(t)); }

  bool CameraOn() const { return IRClock && IREnable; }

  std::uint8_t IRMode() const {
    const auto it = Registers.find(kIRModeRegister);
    return it == Registers.end() ? 0 : it->second;
  }

  void LayoutIR(const TSample& sample, std::span<std::uint8_t, 12> ir) const {
    // 0xFF bytes mean no point seen. They stay so with the camera off, in any other IR mode, for
    // absent points in extended mode, and in the last two bytes in basic mode, which fills only
    // 10.
    std::ranges::fill(ir, 0xFF);
    if (!CameraOn()) return;
    const std::uint8_t mode = IRMode();
    if (mode == kIRBasic) {
      // Two points in five bytes: X low, Y low, packed high bits, X low, Y low.
      for (std::size_t pair = 0; pair < 2; ++pair) {
        const std::size_t at = pair * 5;
        std::uint8_t packed = 0;
        for (std::size_t j = 0; j < 2; ++j) {
          const std::optional<TIRPoint>& p = sample.IR[pair * 2 + j];
          const std::uint16_t x = p ? Clamp10(p->X) : 0x3FF;
          const std::uint16_t y = p ? Clamp10(p->Y) : 0x3FF;
          const std::size_t lo = at + (j == 0 ? 0 : 3);
          ir[lo] = static_cast<std::uint8_t>(x & 0xFF);
          ir[lo + 1] = static_cast<std::uint8_t>(y & 0xFF);
          const int shift = j == 0 ? 4 : 0;
          // The first point takes the upper four bits, the second the lower four, each with Y
          // above X. For a first point with x 0x2A5 and y 0x13C, the high bits 2 and 1 give 0x20
          // and 0x40, so 0x60.
          packed = static_cast<std::uint8_t>(packed | (((y >> 8) & 3) << (shift + 2)) | (((x >> 8) & 3) << shift));
        }
        ir[at + 2] = packed;
      }
    } else if (mode == kIRExtended) {
      for (std::size_t k = 0; k < 4; ++k) {
        const std::optional<TIRPoint>& p = sample.IR[k];
        if (!p) continue;
        const std::uint16_t x = Clamp10(p->X);
        const std::uint16_t y = Clamp10(p->Y);
        ir[k * 3] = static_cast<std::uint8_t>(x & 0xFF);
        ir[k * 3 + 1] = static_cast<std::uint8_t>(y & 0xFF);
        // For x 512, y 300 and size 5 the high bits are 2 and 1, so this byte is 0x40 + 0x20 +
        // 0x05 = 0x65, after the low bytes 0x00 and 0x2C.
        ir[k * 3 + 2] = static_cast<std::uint8_t>((((y >> 8) & 3) << 6) | (((x >> 8) & 3) << 4) | (p->Size & 0x0F));
      }
    }
  }

  // Modes with extension bytes: the extension's 6 bytes first in their
  // field, the rest of the field 0; basic IR where the mode has it.
  void LayoutExtensionMode(const TSample& sample, std::int64_t tick, TWire& bytes) const {
    struct TLayout {
      std::uint8_t Mode;
      // Offsets into the report. 0 can stand for none because byte 0 always holds the report id.
      std::size_t Accel, IR, Ext;  // 0: the mode has none
    };
    constexpr TLayout kLayouts[] = {
        {0x32, 0, 0, 3}, {0x34, 0, 0, 3}, {0x35, 3, 0, 6}, {0x36, 0, 3, 13}, {0x37, 3, 6, 16}, {0x3D, 0, 0, 1},
    };
    for (const TLayout& l : kLayouts) {
      if (l.Mode != Mode) continue;
      if (l.Accel != 0) std::ranges::copy(sample.Accel, bytes.begin() + static_cast<std::ptrdiff_t>(l.Accel));
      if (l.IR != 0) {
        std::array<std::uint8_t, 12> ir{};
        LayoutIR(sample, ir);
        // LayoutIR fills 12 bytes, but these modes have room for 10: in 0x36 they take bytes 3 to
        // 12, right up to the extension's at 13.
        std::copy_n(ir.begin(), 10, bytes.begin() + static_cast<std::ptrdiff_t>(l.IR));
      }
      std::ranges::copy(Extension.Data(tick), bytes.begin() + static_cast<std::ptrdiff_t>(l.Ext));
    }
  }

  // Changes no state, so NextReportTick can build reports for ticks still to come and only compare
  // them. The tick is passed besides the sample because the extension's data can differ from tick
  // to tick with the same sample.
  TData BuildData(const TSample& sample, std::int64_t tick) const {
    TData d;
    d.Length = InputLength(Mode);
    d.Bytes[0] = Mode;
    d.Bytes[1] = sample.Buttons[0];
    d.Bytes[2] = sample.Buttons[1];
    if (Mode == 0x31 || Mode == 0x33) std::ranges::copy(sample.Accel, d.Bytes.begin() + 3);
    if (Mode == 0x33) LayoutIR(sample, std::span<std::uint8_t, 12>(d.Bytes.data() + 6, 12));
    // Has to come after the buttons are set: mode 0x3D carries none, and its extension data, from
    // byte 1 on, overwrites them.
    if (Mode >= 0x32 && Mode != 0x33) LayoutExtensionMode(sample, tick, d.Bytes);
    return d;
  }

  // Only appends, so the queue stays in order of due time as long as past ticks are queued before
  // a reply that is due now. When it is full, the oldest report is lost.
  void Enqueue(TTime due, TBytes bytes) {
    Queue.push_back({due, std::move(bytes)});
    while (Queue.size() > kMaxQueued) Queue.pop_front();
  }

  // A reply to an output report; the other host sees it too.
  void Reply(TTime now, TBytes bytes) {
    if (OtherHost) NewReplies.push_back(bytes);
    Enqueue(now, std::move(bytes));
  }

  // Turns every tick up to `now` into the reports it sends.
  void Advance(TTime now) {
    const std::int64_t last = TickAtOrBefore(now);
    if (last < NextTick) return;
    // Ticks that pass while data is stopped are used up without a report, so setting the mode
    // again does not release a burst of old ones.
    if (DataStopped) {
      NextTick = last + 1;
      return;
    }
    if (Continuous) {
      // Every tick reports; only the newest kMaxQueued would stay queued.
      NextTick = std::max(NextTick, last - static_cast<std::int64_t>(kMaxQueued) + 1);
      for (; NextTick <= last; ++NextTick) {
        LastSent = BuildData(SampleAtTick(NextTick), NextTick);
        Enqueue(TickTime(NextTick), LastSent->ToBytes());
      }
      return;
    }
    // From change to change; a held sample costs one look.
    while (const std::optional<std::int64_t> tick = NextReportTick()) {
      if (*tick > last) break;
      LastSent = BuildData(SampleAtTick(*tick), *tick);
      Enqueue(TickTime(*tick), LastSent->ToBytes());
      // Moves past the tick just sent, so that the next search compares later ticks with this
      // report.
      NextTick = *tick + 1;
    }
    // Ticks without a change count as done too, so a later script or input cannot alter what they
    // were.
    NextTick = last + 1;
  }

  // The first tick from NextTick on that will send a report.
  std::optional<std::int64_t> NextReportTick() const {
    if (DataStopped) return std::nullopt;
    if (Continuous || !LastSent) return NextTick;
    const auto n = static_cast<std::int64_t>(Script.size());
    // A script may start after NextTick, with its first sample held until then. For 3 samples from
    // tick 10 and NextTick 4, the search runs to tick 12, or to 13 for a loop.
    const std::int64_t from = std::max(NextTick, ScriptFirstTick);
    // After one whole loop, or once the last sample is held, nothing new.
    const std::int64_t end = Loop ? from + n : std::max(NextTick, ScriptFirstTick + n - 1);
    for (std::int64_t t = NextTick; t <= end; ++t) {
      if (BuildData(SampleAtTick(t), t) != *LastSent) return t;
    }
    return std::nullopt;
  }

  std::array<std::uint8_t, 2> ButtonsAt(TTime now) const { return SampleAtTime(now).Buttons; }

  void SendAck(TTime now, std::uint8_t reportId, std::uint8_t error) {
    const auto b = ButtonsAt(now);
    Reply(now, TBytes{0x22, b[0], b[1], reportId, error});
  }

  // `extension`: the extension flag to send (an announced change), or the
  // port's own.
  void SendStatus(TTime now, std::optional<bool> extension = std::nullopt) {
    const auto b = ButtonsAt(now);
    const bool plugged = extension.value_or(Extension.Connected());
    // With LED bits 1, the camera on and an extension plugged in, this is 0x10 + 0x08 + 0x02 =
    // 0x1A.
    const auto flags = static_cast<std::uint8_t>((LEDs << 4) | (CameraOn() ? 0x08 : 0x00) | (plugged ? 0x02 : 0x00));
    Reply(now, TBytes{0x20, b[0], b[1], flags, 0x00, 0x00, Battery});
  }

  // The remote announces each change of the extension flag by itself, and
  // sends no data reports after it until the mode is set again.
  void AnnounceExtension(TTime now, const TExtensionModel::TFlagChanges& changes) {
    // The flag is passed in because the port is already in its final state here: for a change off
    // and on again, Connected() would give the same value in both reports.
    for (const bool plugged : changes) SendStatus(now, plugged);
    if (!changes.empty()) DataStopped = true;
  }

  static std::uint32_t Offset(const TWire& r) {
    return (static_cast<std::uint32_t>(r[2]) << 16) | (static_cast<std::uint32_t>(r[3]) << 8) | r[4];
  }
  // The lowest bit of this byte is the rumble bit, not part of the address: 0x05 means space 0x04
  // with rumble on.
  static std::uint32_t Space(const TWire& r) { return r[1] & 0xFEu; }

  void WriteMemory(TTime now, const TWire& r) {
    const std::uint32_t space = Space(r);
    const std::uint32_t offset = Offset(r);
    const std::size_t size = r[5];
    // The data field runs from byte 6 to byte 21, so more than 16 bytes cannot be in the report.
    // An EEPROM write that would cross the end is refused whole, with nothing stored.
    if (size > 16 || (space == 0 && offset + size > kEepromSize)) {
      SendAck(now, 0x16, kErrorBadAddress);
      return;
    }
    if (space != 0 && TExtensionModel::Owns(offset)) {
      TExtensionModel::TFlagChanges changes;
      // The acknowledgement goes out before the announcements, so the host sees the answer to its
      // write first. The write itself has already taken effect by then, as its error code is an
      // argument here.
      SendAck(now, 0x16, Extension.Write(offset, std::span<const std::uint8_t>(r.data() + 6, size), changes));
      AnnounceExtension(now, changes);
      return;
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (space == 0) {
        Eeprom[offset + i] = r[6 + i];
      } else {
        // The offset wraps within its 24 bits, so a write past 0xFFFFFF goes on at 0 and does not
        // spill into the space byte of the key.
        Registers[(space << 24) | ((offset + static_cast<std::uint32_t>(i)) & 0xFFFFFF)] = r[6 + i];
      }
    }
    SendAck(now, 0x16, kErrorOk);
  }

  void ReadMemory(TTime now, const TWire& r) {
    const std::uint32_t space = Space(r);
    const std::uint32_t offset = Offset(r);
    const std::size_t size = (static_cast<std::size_t>(r[5]) << 8) | r[6];
    const auto b = ButtonsAt(now);
    // One reply for each 16 bytes: a read of 40 gives replies of 16, 16 and 8. A size of 0 gives
    // none.
    for (std::size_t pos = 0; pos < size; pos += 16) {
      const std::size_t n = std::min<std::size_t>(16, size - pos);
      const std::uint32_t address = offset + static_cast<std::uint32_t>(pos);
      std::array<std::uint8_t, 16> extension{};
      // Checked for each part by its own address, so a long read that runs past the EEPROM's end
      // first delivers the parts that fit, then one error reply, and stops.
      const std::uint8_t error = space != 0 && TExtensionModel::Owns(address)
                                     ? Extension.Read(address, std::span(extension).first(n))
                                 : space == 0 && address + n > kEepromSize ? kErrorBadAddress
                                                                           : kErrorOk;
      // Full length whatever was read; the bytes after a short part, and all data bytes on an
      // error, stay 0.
      TBytes reply(InputLength(0x21), 0);
      reply[0] = 0x21;
      reply[1] = b[0];
      reply[2] = b[1];
      reply[3] = static_cast<std::uint8_t>(((n - 1) << 4) | error);
      reply[4] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
      reply[5] = static_cast<std::uint8_t>(address & 0xFF);
      if (error == kErrorOk) {
        for (std::size_t i = 0; i < n; ++i) {
          if (space == 0) {
            reply[6 + i] = Eeprom[address + i];
          } else if (TExtensionModel::Owns(address)) {
            reply[6 + i] = extension[i];
          } else {
            const auto it = Registers.find((space << 24) | ((address + static_cast<std::uint32_t>(i)) & 0xFFFFFF));
            reply[6 + i] = it == Registers.end() ? 0 : it->second;
          }
        }
      }
      Reply(now, std::move(reply));
      if (error != kErrorOk) return;
    }
  }

  void Handle(TTime now, const TWire& r) {
    // Each output report carries the rumble bit, whatever its id, so it is handled before the
    // switch. Only changes enter the history.
    const bool rumble = (r[1] & kRumbleBit) != 0;
    if (rumble != Rumble) {
      Rumble = rumble;
      RumbleHistory.push_back({now, rumble});
    }
    switch (r[0]) {
      case 0x11:
        LEDs = static_cast<std::uint8_t>(r[1] >> 4);
        break;
      case 0x12:
        // InputLength also knows 0x20 to 0x22, which are replies and not data modes, hence the
        // lower bound. An unknown mode leaves everything as it was, but is still acknowledged if
        // the host asked.
        if (InputLength(r[2]) != 0 && r[2] >= 0x30) {
          Mode = r[2];
          Continuous = (r[1] & kEnableBit) != 0;
          // Nothing else restarts the data after an extension change.
          DataStopped = false;
          LastSent.reset();  // the new mode reports at its first tick
        }
        break;
      case 0x13:
        IRClock = (r[1] & kEnableBit) != 0;
        break;
      case 0x1A:
        IREnable = (r[1] & kEnableBit) != 0;
        break;
      case 0x15:
        SendStatus(now);
        // The status report is itself the answer, so the acknowledge bit is not looked at. Memory
        // writes and reads return early for the same reason.
        return;
      case 0x16:
        WriteMemory(now, r);
        return;
      case 0x17:
        ReadMemory(now, r);
        return;
      default:
        break;
    }
    if ((r[1] & kAckRequestBit) != 0) SendAck(now, r[0], kErrorOk);
  }

  void SetScript(TTime now, std::vector<TSample> samples, bool loop) {
    // Past ticks have to be reported from the old script before it is replaced.
    Advance(now);
    if (samples.empty()) {
      // No samples means hold what is sensed now; this must read the old script, so it comes
      // before the move below.
      samples.push_back(SampleAtTime(now));
      loop = false;
    }
    Script = std::move(samples);
    Loop = loop;
    // Sample 0 falls on the first tick not yet reported, so no sample of the new script is
    // skipped.
    ScriptFirstTick = NextTick;
  }
};

// 0 marks an id the model does not send; Handle relies on this to refuse a mode.
std::size_t TRemoteModel::InputLength(std::uint8_t id) {
  switch (id) {
    case 0x20:
      return 7;
    case 0x21:
      return 22;
    case 0x22:
      return 5;
    case 0x30:
      return 3;
    case 0x31:
      return 6;
    case 0x33:
      return 18;
    case 0x32:
      return 11;
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x3D:
      return 22;
    default:
      return 0;
  }
}

TRemoteModel::TRemoteModel(TClockFn clock) : FState(std::make_unique<TState>()) {
  TState& s = *FState;
  s.Clock = clock ? std::move(clock) : TClockFn([] { return TClock::now(); });
  // Needs the clock set just above; all tick times are counted from here.
  s.Anchor = s.Clock();
  std::ranges::copy(kDefaultCalibration, s.Eeprom.begin() + kCalibrationAddress);
  // A remote that has just connected has nothing new to say in mode 0x30.
  s.LastSent = s.BuildData(s.Script.front(), 0);
}

TRemoteModel::~TRemoteModel() = default;

void TRemoteModel::HandleOutput(std::span<const std::uint8_t> report) {
  // An empty report has no id; it is neither recorded nor answered, and wakes nobody.
  if (report.empty()) return;
  std::vector<TBytes> replies;
  std::function<void(const TBytes&)> otherHost;
  {
    const std::lock_guard lock(FState->Mutex);
    TState& s = *FState;
    const TTime now = s.Clock();
    // Before the report is handled, so that ticks up to now still use the old mode and are queued
    // ahead of the reply.
    s.Advance(now);
    // Recorded as it came, at its full length; only the copy that Handle gets is cut or padded to
    // 22 bytes.
    s.Outputs.push_back({now, TBytes(report.begin(), report.end())});
    TWire r{};
    std::copy_n(report.begin(), std::min(report.size(), kWire), r.begin());
    s.Handle(now, r);
    replies.swap(s.NewReplies);
    otherHost = s.OtherHost;
  }
  FState->OutputWritten.notify_all();
  FState->NotifyChange();
  // Runs unlocked, so the other host may call the model. The function is not empty when there are
  // replies: Reply collects them only while one is set, and SetOtherHost clears them when it
  // changes.
  for (const TBytes& reply : replies) otherHost(reply);
}

std::optional<TBytes> TRemoteModel::TakeDueInput(TTime now) {
  const std::lock_guard lock(FState->Mutex);
  TState& s = *FState;
  s.Advance(now);
  // Gives one report a call; a caller that wants all that is due calls until nullopt.
  if (s.Queue.empty() || s.Queue.front().Due > now) return std::nullopt;
  TBytes bytes = std::move(s.Queue.front().Bytes);
  s.Queue.pop_front();
  return bytes;
}

std::optional<TTime> TRemoteModel::NextDueTime() const {
  const std::lock_guard lock(FState->Mutex);
  const TState& s = *FState;
  // Does not advance the state, so the time returned may already have passed; the report is then
  // due at once.
  if (!s.Queue.empty()) return s.Queue.front().Due;
  const std::optional<std::int64_t> tick = s.NextReportTick();
  if (!tick) return std::nullopt;
  return s.TickTime(*tick);
}

void TRemoteModel::DiscardDue(TTime now) {
  const std::lock_guard lock(FState->Mutex);
  // Turns past ticks into reports first, so that they are dropped as well and do not appear at the
  // next take.
  FState->Advance(now);
  std::erase_if(FState->Queue, [now](const TQueued& q) { return q.Due <= now; });
}

void TRemoteModel::SetOtherHost(std::function<void(const TBytes& reply)> watch) {
  const std::lock_guard lock(FState->Mutex);
  FState->OtherHost = std::move(watch);
  FState->NewReplies.clear();
}

void TRemoteModel::SetChangeHook(std::function<void()> hook) {
  const std::lock_guard lock(FState->Mutex);
  FState->ChangeHook = std::move(hook);
}

void TRemoteModel::SetBattery(std::uint8_t level) {
  {
    const std::lock_guard lock(FState->Mutex);
    // No Advance is needed, as the level goes only into status reports, which are built when they
    // are sent.
    FState->Battery = level;
  }
  FState->NotifyChange();
}

void TRemoteModel::SetCalibration(const TCalibration& calibration) {
  {
    const std::lock_guard lock(FState->Mutex);
    std::ranges::copy(calibration, FState->Eeprom.begin() + kCalibrationAddress);
  }
  FState->NotifyChange();
}

void TRemoteModel::PlugExtension(const TExtension& extension) {
  {
    const std::lock_guard lock(FState->Mutex);
    TState& s = *FState;
    const TTime now = s.Clock();
    // Ticks up to now still carry the old extension's data and are queued ahead of the
    // announcement, which then stops the data.
    s.Advance(now);
    s.AnnounceExtension(now, s.Extension.Plug(extension));
  }
  FState->NotifyChange();
}

void TRemoteModel::UnplugExtension() {
  {
    const std::lock_guard lock(FState->Mutex);
    TState& s = *FState;
    const TTime now = s.Clock();
    s.Advance(now);
    s.AnnounceExtension(now, s.Extension.Unplug());
  }
  FState->NotifyChange();
}

void TRemoteModel::SetExtensionInput(const TExtensionInput& input) {
  {
    const std::lock_guard lock(FState->Mutex);
    // Reports the ticks that have passed with the old input; the new one counts from the next tick
    // on.
    FState->Advance(FState->Clock());
    FState->Extension.SetInput(input);
  }
  FState->NotifyChange();
}

bool TRemoteModel::ExtensionConnected() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Extension.Connected();
}

bool TRemoteModel::ExtensionInitialised() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Extension.Initialised();
}

bool TRemoteModel::MotionPlusActive() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Extension.MotionPlusActive();
}

bool TRemoteModel::DataReportsStopped() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->DataStopped;
}

void TRemoteModel::SetSample(const TSample& sample) { SetScript({sample}, false); }

void TRemoteModel::SetScript(std::vector<TSample> samples, bool loop) {
  {
    const std::lock_guard lock(FState->Mutex);
    FState->SetScript(FState->Clock(), std::move(samples), loop);
  }
  FState->NotifyChange();
}

std::vector<TOutputRecord> TRemoteModel::Outputs() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Outputs;
}

bool TRemoteModel::WaitForOutputs(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FState->Mutex);
  // Returns at once when the count is already reached, and false on timeout. The timeout runs in
  // real time, not on the model's clock, so a test with a stopped clock still gets out.
  return FState->OutputWritten.wait_for(lock, timeout, [&] { return FState->Outputs.size() >= count; });
}

std::vector<TRumbleChange> TRemoteModel::RumbleHistory() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->RumbleHistory;
}

void TRemoteModel::ClearRecords() {
  const std::lock_guard lock(FState->Mutex);
  // Counts for WaitForOutputs start again from 0. The rumble state itself stays, so the next
  // history entry is still a real change.
  FState->Outputs.clear();
  FState->RumbleHistory.clear();
}

bool TRemoteModel::Rumble() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Rumble;
}

std::uint8_t TRemoteModel::LEDs() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->LEDs;
}

std::uint8_t TRemoteModel::ReportingMode() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Mode;
}

bool TRemoteModel::Continuous() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Continuous;
}

bool TRemoteModel::IREnabled() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->CameraOn();
}

std::uint8_t TRemoteModel::IRMode() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->IRMode();
}

std::optional<std::uint8_t> TRemoteModel::Register(std::uint32_t address) const {
  const std::lock_guard lock(FState->Mutex);
  // The address must include the space byte on top, as in the keys WriteMemory makes. nullopt
  // tells a register never written from one written with 0.
  const auto it = FState->Registers.find(address);
  if (it == FState->Registers.end()) return std::nullopt;
  return it->second;
}

std::map<std::uint32_t, std::uint8_t> TRemoteModel::Registers() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Registers;
}

std::uint8_t TRemoteModel::Battery() const {
  const std::lock_guard lock(FState->Mutex);
  return FState->Battery;
}

TCalibration TRemoteModel::Calibration() const {
  const std::lock_guard lock(FState->Mutex);
  TCalibration c{};
  // Read from the EEPROM itself, so it includes whatever a host has written over the block.
  std::copy_n(FState->Eeprom.begin() + kCalibrationAddress, c.size(), c.begin());
  return c;
}

TSample TRemoteModel::SampleAt(TTime now) const {
  const std::lock_guard lock(FState->Mutex);
  // Looks only at the current script: for a time before its first tick this is sample 0, not what
  // an earlier script held.
  return FState->SampleAtTime(now);
}

}  // namespace wmsim
