// The main window's logic on a fake view, with simulated remotes behind the
// component and a sound output that records what it was asked to play. The
// test thread is the main thread: it runs the queue's calls itself.
#include "app/form1_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/remote_model.h"
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/fake_device_events.h"
#include "tests/support/pump.h"
#include "tests/support/sword_moves.h"
#include "tests/support/watchdog.h"

namespace kyrrowen {
namespace {

using wmsim::TBytes;
using wmsim::TRemoteModel;
using wmsim::TSample;
using wmtest::Append;
using wmtest::kButtonA;
using wmtest::kButtonB;
using wmtest::kRest;
using wmtest::kSwingX;
using wmtest::Sample;
using wmtest::Starts;

// TLogicRig's default remote. Some expected error texts below spell out /dev/hidraw3 in full, so a
// new value here must be carried over to them.
constexpr const char* kFirstPath = "/dev/hidraw3";
constexpr const char* kSecondPath = "/dev/hidraw7";

// The motor bit is bit 0 of byte 1, where TwmOutputReport::SetRumble puts it. A report shorter
// than two bytes counts as motor off, which also keeps the read of bytes[1] inside the vector.
bool RumbleBit(const TBytes& bytes) { return bytes.size() >= 2 && (bytes[1] & 0x01) != 0; }

// A row of a table below is shown by its name.
template <class TCase>
  requires requires(const TCase& row) { row.name; }
// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes. The constraint keeps the template away from types that have no `name`.
void PrintTo(const TCase& row, std::ostream* os) { *os << row.name; }

// The controls as the logic sees them; counts every call, so that a call
// made after the window is gone shows.
class TFakeView final : public TForm1View {
 public:
  // Starts the list afresh: the tooltips are resized to stay one an entry, and the selection is
  // dropped, so the logic has to select a row itself after this call.
  void SetListEntries(const std::vector<std::string>& entries) override {
    ++Calls;
    Entries = entries;
    Tooltips.assign(entries.size(), "");
    Selection = -1;
  }
  // The selection stays where it was, even when the list was empty;
  // ARemoteAddedToAnEmptyListIsListedUnselected relies on that.
  void AddListEntry(const std::string& entry) override {
    ++Calls;
    Entries.push_back(entry);
    Tooltips.emplace_back();
  }
  // As a list box does: the selection moves with its entry, and to the next
  // one when its own goes.
  void RemoveListEntry(int index) override {
    ++Calls;
    Entries.erase(Entries.begin() + index);
    Tooltips.erase(Tooltips.begin() + index);
    // With three entries and row 1 selected, removing row 0 moves the selection to 0, still the
    // same path; removing row 1 leaves it at 1, now on the next path. When the last row is
    // selected and goes, the selection steps back one, to -1 if the list is then empty. A
    // selection of -1 stays -1.
    if (index < Selection || Selection >= static_cast<int>(Entries.size())) --Selection;
  }
  std::vector<std::string> ListEntries() const override { return Entries; }
  int ListSelection() const override { return Selection; }
  void SetListSelection(int index) override {
    ++Calls;
    Selection = index;
  }
  void SetListPlaceholder(const std::string& text) override {
    ++Calls;
    Placeholder = text;
  }
  void SetListEntryTooltip(int index, const std::string& text) override {
    ++Calls;
    // at() throws on a row that does not exist, so a tooltip set for a wrong entry does not pass
    // unseen.
    Tooltips.at(static_cast<std::size_t>(index)) = text;
  }
  void SetButtonCaption(const std::string& caption) override {
    ++Calls;
    Caption = caption;
  }
  void SetAxisText(int axis, const std::string& text) override {
    ++Calls;
    // Counts the sets of a box, changed text or not, so that a needless set shows in
    // BoxesShowTheNewestValuesWhenTheirTimerRunsOut.
    ++AxisSets;
    Axes.at(static_cast<std::size_t>(axis)) = text;
  }
  // A timer started again while it runs would put its call off, for as long
  // as reports keep coming.
  void StartAxisTimer() override {
    ++Calls;
    ++AxisTimerStarts;
    // ADD_FAILURE records the failure without leaving the call, so the logic goes on and the test
    // still tells what came of it.
    if (AxisTimerRunning) ADD_FAILURE() << "the boxes' timer was started while it ran";
    // Stays set until RunAxisTimer clears it: no real time passes for this timer.
    AxisTimerRunning = true;
  }
  void SetBatteryPosition(int position) override {
    ++Calls;
    Battery = position;
  }
  void SetBatteryDescription(const std::string& text) override {
    ++Calls;
    BatteryText = text;
  }
  bool RumbleOnSwing() const override { return Rumble; }
  void ShowMessage(const std::string& text) override {
    ++Calls;
    Messages.push_back(text);
  }
  void ShowError(const std::string& text) override {
    ++Calls;
    Errors.push_back(text);
  }
  // The window's messages handled during a pulse step: OnPulseStep.
  void PulseStep() override {
    ++Calls;
    // Counted before the hook runs, so the hook's first step is 1. The count is not reset between
    // pulses: a second pulse on the same view would go on from 22, after the 21 steps of the
    // first.
    ++PulseSteps;
    if (OnPulseStep) OnPulseStep(PulseSteps);
  }

  std::vector<std::string> Entries;
  std::vector<std::string> Tooltips;  // one an entry
  int Selection = -1;
  std::optional<std::string> Placeholder;  // none until the logic sets one
  std::string Caption = "Connect";         // as the front end builds the button
  std::array<std::string, 3> Axes;
  int AxisSets = 0;
  int AxisTimerStarts = 0;
  bool AxisTimerRunning = false;  // started, its call not yet made
  int Battery = 0;
  std::string BatteryText;
  bool Rumble = false;
  std::vector<std::string> Messages;
  std::vector<std::string> Errors;
  int PulseSteps = 0;
  std::function<void(int step)> OnPulseStep;
  // Raised by the calls that change or show something; the const questions ListEntries,
  // ListSelection and RumbleOnSwing leave it alone.
  int Calls = 0;
};

// What the logic asked to play, with what the remote had felt by then.
class TRecordingSound final : public TSoundOutput {
 public:
  struct TPlay {
    std::string Name;
    std::size_t RumbleChanges = 0;  // of the remote, when the sound started
  };

  void Play(const std::string& fileName) override {
    // Takes the length of the rumble history at this moment, so a test can tell whether the motor
    // was switched before or after the sound began. With no remote watched it is 0.
    Plays.push_back({fileName, FRemote != nullptr ? FRemote->RumbleHistory().size() : 0});
  }
  // Keeps a pointer, not a copy: the remote has to outlive the last Play.
  void Watch(const TRemoteModel& remote) { FRemote = &remote; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TPlay& play : Plays) names.push_back(play.Name);
    return names;
  }

  std::vector<TPlay> Plays;

 private:
  const TRemoteModel* FRemote = nullptr;
};

// The logic on simulated remotes. Torn down from the bottom up: the logic
// (and with it the reader thread) first, the backend last. With `watch`, the
// logic follows the notices of Events.
class TLogicRig {
 public:
  // The remotes at `unopenable` are present but cannot be opened; `more`
  // adds further devices before the window is made.
  // `source`, when given, is the watcher's source instead of Events.
  explicit TLogicRig(const std::vector<std::string>& paths = {kFirstPath},
                     const std::vector<std::string>& unopenable = {}, bool watch = false,
                     const std::function<void(wmsim::TSimulatedHidBackend&)>& more = {},
                     std::unique_ptr<wm::THidDeviceEventSource> source = nullptr) {
    // The devices are set up before the logic is made and FormCreate runs, so the first listing
    // finds them as the test wants them.
    for (const std::string& path : paths) Backend.AddRemote(path);
    for (const std::string& path : unopenable) Backend.SetOpenable(path, false);
    if (more) more(Backend);
    // The first path is the one watched. A test that judges RumbleChanges on another remote has to
    // call Watch itself.
    if (!paths.empty()) Sound.Watch(Remote(paths.front()));
    // The hook may run on the reader thread, which hands over the reports, hence the atomic
    // counter.
    Queue.SetWakeHook([this] { ++Wakes; });
    std::unique_ptr<wm::THidDeviceEventSource> events = std::move(source);
    if (watch) {
      auto fake = std::make_unique<wmtest::TFakeDeviceEvents>();
      // The raw pointer is taken before the move: the logic's side owns the fake from then on, and
      // Events serves to feed it. It takes the place of a `source` given as well, and must not be
      // used once Logic is released.
      Events = fake.get();
      events = std::move(fake);
    }
    Logic = std::make_unique<TForm1Logic>(View, Queue, Backend, Sound, ".", std::move(events), Errors);
    Logic->FormCreate();
  }
  ~TLogicRig() {
    const wmtest::TWatchdog watchdog("releasing the logic");
    // Released here, by hand, while the watchdog lives and the members the logic refers to still
    // exist. In the teardown test Logic is already null, and the reset does nothing.
    Logic.reset();
  }
  TLogicRig(const TLogicRig&) = delete;
  TLogicRig& operator=(const TLogicRig&) = delete;

  TRemoteModel& Remote(const std::string& path = kFirstPath) { return Backend.Remote(path); }
  // Dereferences Logic, so it is not for use after Logic was reset.
  wm::TWiimote& Wiimote() { return *Logic->Wiimote1; }
  bool Pump(const std::function<bool()>& done) { return wmtest::PumpUntil(Queue, done); }
  // The boxes' timer runs out, when it was started.
  void RunAxisTimer() {
    if (!View.AxisTimerRunning) return;
    // Cleared before the call, so that the logic may start the timer again from inside it without
    // tripping the check in StartAxisTimer.
    View.AxisTimerRunning = false;
    Logic->AxisTimerTimer();
  }
  // Pumps until `done`, the boxes' timer running out whenever it is due: as
  // if its interval passed between two looks.
  bool PumpShowing(const std::function<bool()>& done) {
    // RunAxisTimer comes first, so `done` judges the boxes after the newest texts went in. Plain
    // Pump leaves the timer running and the boxes as they are, which some tests need.
    return Pump([&] {
      RunAxisTimer();
      return done();
    });
  }

  // A click on Button1 through the window's error handler.
  void Click() {
    // Button1Click can throw, as with EListError for a missing selection; Handle turns that into
    // an entry of View.Errors, and the test goes on.
    Logic->Handle([this] { Logic->Button1Click(); });
  }
  // Connects with the entry selected now; true once the caption says so.
  bool Connect() {
    // Button1 connects or disconnects depending on the state, so call this while disconnected: on
    // a connected remote the click would disconnect, and the wait for the caption would run out.
    Click();
    return Pump([this] { return View.Caption == "Disconnect"; });
  }
  // Connected, and the calibration has come in.
  bool ConnectCalibrated() {
    // The third value of AccelOne is 0 until the calibration is known; samples scripted before
    // that would not yet give g values.
    return Connect() && Pump([this] { return Wiimote().AccelOne()[2] != 0; });
  }
  // `count` ticks of Timer1, each answered by a status report that is
  // handed to the logic; true once all the answers have come.
  bool Ticks(int count) {
    int seen = 0;
    // The logic's own handler is kept and still called, so the logic sees the reports as usual.
    const wm::TwmOnReportProc original = Wiimote().OnNewReport;
    Wiimote().OnNewReport = [&seen, original](const wm::TwmReport& report) {
      // Counts by report id, so a status report the remote sends unasked would count too.
      seen += report.GetByte(0) == wm::TwmInputReportStatus::kId ? 1 : 0;
      original(report);
    };
    // The ticks are sent in one go, then the answers are awaited. A tick while disconnected sends
    // nothing, so the wait would run out and give false.
    for (int tick = 0; tick < count; ++tick) Logic->Timer1Timer();
    const bool done = Pump([&] { return seen >= count; });
    // Put back before returning: the wrapper holds a reference to the local `seen`, which ends
    // with this function.
    Wiimote().OnNewReport = original;
    return done;
  }

  std::vector<TBytes> Outputs(const std::string& path = kFirstPath) { return wmtest::OutputBytes(Remote(path)); }

  // Hands the logic one notice and waits until it has been dealt with.
  bool Notice(wm::THidDeviceChange change, const std::string& path = {}) {
    // Events is set when the rig was made with `watch`; without it this would go through a null
    // pointer. Change the backend first, then call this, as the logic looks at the device when it
    // handles the notice.
    Events->Feed({change, path});
    return Pump([this] { return Events->AllDelivered(); });
  }

  wmsim::TSimulatedHidBackend Backend;
  wm::TwmMainThreadQueue Queue;
  std::atomic<int> Wakes{0};  // calls handed to the main thread
  TFakeView View;
  TRecordingSound Sound;
  std::ostringstream Errors;                    // what the logic says outside any click
  wmtest::TFakeDeviceEvents* Events = nullptr;  // owned by the logic's watcher
  std::unique_ptr<TForm1Logic> Logic;
};

// --- Start -------------------------------------------------------------------

struct TListCase {
  const char* name;
  std::vector<std::string> present;
  // The expected selection: the first row when there is one, -1 for an empty list.
  int selection;
};

class Form1LogicStart : public testing::TestWithParam<TListCase> {};

TEST_P(Form1LogicStart, ListsThePathsSelectsTheFirstAndLowersBothFlags) {
  // Nothing is pumped or clicked: what is checked is what FormCreate left behind.
  TLogicRig rig(GetParam().present);
  EXPECT_EQ(rig.View.Entries, GetParam().present);
  EXPECT_EQ(rig.View.Selection, GetParam().selection);
  EXPECT_FALSE(rig.Logic->Sword().FBladeOn);
  EXPECT_FALSE(rig.Logic->Sword().FSwinging);
  EXPECT_TRUE(rig.View.Errors.empty());
  EXPECT_EQ(rig.View.Battery, 0);
  // Five events assigned; the sword needs neither release nor hold.
  wm::TWiimote& remote = rig.Wiimote();
  EXPECT_TRUE(remote.OnButtonDown && remote.OnConnected && remote.OnDisconnected && remote.OnNewReport &&
              remote.OnStatus);
  EXPECT_FALSE(remote.OnButtonUp);
  EXPECT_FALSE(remote.OnButtonIsDown);
  EXPECT_FALSE(remote.Connected());
}

INSTANTIATE_TEST_SUITE_P(Rows, Form1LogicStart,
                         testing::Values(TListCase{"NoRemote", {}, -1}, TListCase{"OneRemote", {kFirstPath}, 0},
                                         TListCase{"TwoRemotes", {kFirstPath, kSecondPath}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The empty list's placeholder -----------------------------------------------

struct TPlaceholderCase {
  const char* name;
  std::vector<std::string> present;
  std::vector<std::string> unopenable;
  std::vector<std::string> entries;
  // The exact text. An empty one still has to be set, as the optional in the view tells a text set
  // to nothing from one never set.
  const char* placeholder;
};

class Form1LogicPlaceholder : public testing::TestWithParam<TPlaceholderCase> {};

TEST_P(Form1LogicPlaceholder, TheEmptyListSaysWhyAndTheDoctorIsTheNextStep) {
  TLogicRig rig(GetParam().present, GetParam().unopenable);
  // A remote that cannot be opened stays out of the list, and the placeholder carries its cause;
  // once another remote is listed, the cause is not shown.
  EXPECT_EQ(rig.View.Entries, GetParam().entries);
  EXPECT_EQ(rig.View.Placeholder, std::optional<std::string>(GetParam().placeholder));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Form1LogicPlaceholder,
    testing::Values(
        TPlaceholderCase{"EmptySystem", {}, {}, {}, "No Wii Remote found.\nRun kyrrowen-doctor to see why."},
        TPlaceholderCase{"ARemoteWithoutAccess",
                         {kFirstPath},
                         {kFirstPath},
                         {},
                         "A Wii Remote may be present but cannot be opened (Permission denied).\n"
                         "Run kyrrowen-doctor to see why."},
        TPlaceholderCase{"OneRemote", {kFirstPath}, {}, {kFirstPath}, ""},
        TPlaceholderCase{
            "OneRemoteBesideOneWithoutAccess", {kFirstPath, kSecondPath}, {kFirstPath}, {kSecondPath}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct TCauseCase {
  const char* name;
  std::vector<wm::THidSkippedDevice> skipped;
  const char* placeholder;
};

class Form1LogicPlaceholderCause : public testing::TestWithParam<TCauseCase> {};

TEST_P(Form1LogicPlaceholderCause, NamesTheFirstCauseTheListingGave) {
  // ListPlaceholder is a static function of the entries and the skipped devices, so odd causes can
  // be tried without a rig. A cause without text drops the parentheses as well.
  EXPECT_EQ(TForm1Logic::ListPlaceholder({}, GetParam().skipped), GetParam().placeholder);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Form1LogicPlaceholderCause,
    testing::Values(TCauseCase{"TwoCausesTheFirstShown",
                               {{"/sys/class/hidraw/hidraw0/device/uevent", {5, "Input/output error"}},
                                {"/dev/hidraw1", {13, "Permission denied"}}},
                               "A Wii Remote may be present but cannot be opened (Input/output error).\n"
                               "Run kyrrowen-doctor to see why."},
                    TCauseCase{"ACauseWithoutText",
                               {{"/dev/hidraw0", {13, ""}}},
                               "A Wii Remote may be present but cannot be opened.\nRun kyrrowen-doctor to see why."}),
    [](const auto& info) { return std::string(info.param.name); });
TEST(Form1Logic, ListsRemotesOfBothProductsAndNothingElse) {
  TLogicRig rig({}, {}, false, [](wmsim::TSimulatedHidBackend& backend) {
    backend.AddRemote("/dev/hidraw0", 0x0330);
    // Product 0x0331 has to stay out of the list although it lies right beside 0x0330, so a check
    // by range or by the first digits would fail here.
    backend.AddOtherDevice("/dev/hidraw1", 0x057E, 0x0331);
    backend.AddRemote("/dev/hidraw2", 0x0306);
  });
  EXPECT_EQ(rig.View.Entries, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw2"}));
  EXPECT_EQ(rig.View.Selection, 0);
  rig.Sound.Watch(rig.Remote("/dev/hidraw0"));
  ASSERT_TRUE(rig.Connect());
  EXPECT_EQ(rig.Backend.Opens("/dev/hidraw0"), 1);
}

// --- The list follows the remotes present -------------------------------------

TEST(Form1Logic, TheListFollowsRemotesThatComeAndGoAndTheSelectionItsPath) {
  // Starts with two remotes and goes through the table in order; a row begins with the list and
  // selection the row before it left, so rows cannot be moved or taken out alone.
  TLogicRig rig({"/dev/hidraw0", "/dev/hidraw1"}, {}, /*watch=*/true);
  // Set straight in the view, as a user's choice, on /dev/hidraw1. The rows then follow that path:
  // 1 at first, 0 when the entry above goes, -1 when it goes itself.
  rig.View.Selection = 1;
  struct TStep {
    const char* name;
    std::function<void()> change;  // on the backend, before the notice
    // Fed after `change`, so the logic finds the backend already in its new state.
    wm::THidDeviceChange notice;
    const char* path;
    std::vector<std::string> entries;
    int selection;
  };
  using C = wm::THidDeviceChange;
  wmsim::TSimulatedHidBackend& backend = rig.Backend;
  const TStep steps[] = {
      {"a remote comes: at the end",
       [&] { backend.AddRemote("/dev/hidraw2"); },
       C::Added,
       "/dev/hidraw2",
       {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"},
       1},
      {"it is told again: no second entry",
       [] {},
       C::Added,
       "/dev/hidraw2",
       {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"},
       1},
      {"another HID device comes: not listed",
       [&] { backend.AddOtherDevice("/dev/hidraw3", 0x046D, 0xC52B); },
       C::Added,
       "/dev/hidraw3",
       {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"},
       1},
      {"a Wii Remote Plus comes",
       [&] { backend.AddRemote("/dev/hidraw4", 0x0330); },
       C::Added,
       "/dev/hidraw4",
       {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw4"},
       1},
      {"one above the selection goes: the selection stays on its path",
       [&] { backend.Vanish("/dev/hidraw0"); },
       C::Removed,
       "/dev/hidraw0",
       {"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw4"},
       0},
      {"a device that is not listed goes: nothing changes",
       [] {},
       C::Removed,
       "/dev/hidraw3",
       {"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw4"},
       0},
      {"the selected one goes: nothing selected",
       [&] { backend.Vanish("/dev/hidraw1"); },
       C::Removed,
       "/dev/hidraw1",
       {"/dev/hidraw2", "/dev/hidraw4"},
       -1},
      {"a remote that cannot be opened comes: not listed",
       [&] {
         // Both are done before the notice, so the logic finds the remote closed to it at its
         // first look. The next row opens access and sends Changed, which brings the remote into
         // the list.
         backend.AddRemote("/dev/hidraw5");
         backend.SetOpenable("/dev/hidraw5", false);
       },
       C::Added,
       "/dev/hidraw5",
       {"/dev/hidraw2", "/dev/hidraw4"},
       -1},
      {"its access changed",
       [&] { backend.SetOpenable("/dev/hidraw5", true); },
       C::Changed,
       "/dev/hidraw5",
       {"/dev/hidraw2", "/dev/hidraw4", "/dev/hidraw5"},
       -1},
      {"notices were lost: the list is made right",
       [&] {
         // Two changes with no notice of their own, then one Missed without a path: the logic has
         // to compare the whole list with the devices present. Here hidraw2 drops out and hidraw6
         // joins at the end.
         backend.Vanish("/dev/hidraw2");
         backend.AddRemote("/dev/hidraw6");
       },
       C::Missed,
       "",
       {"/dev/hidraw4", "/dev/hidraw5", "/dev/hidraw6"},
       -1},
      {"the watcher stops: the list stays",
       [] {},
       C::Stopped,
       "",
       {"/dev/hidraw4", "/dev/hidraw5", "/dev/hidraw6"},
       -1},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // Stops the test on failure, since the rows after it build on this one.
    ASSERT_TRUE(rig.Notice(step.notice, step.path));
    EXPECT_EQ(rig.View.Entries, step.entries);
    EXPECT_EQ(rig.View.Selection, step.selection);
  }
  // Connect with nothing selected is still the index error.
  rig.Click();
  EXPECT_EQ(rig.View.Errors, std::vector<std::string>{"List index out of bounds (-1)"});
  // A remote that came is connected by its entry.
  rig.View.Selection = 2;
  // Row 2 is now /dev/hidraw6, the remote found by the Missed row.
  rig.Sound.Watch(rig.Remote("/dev/hidraw6"));
  ASSERT_TRUE(rig.Connect());
  EXPECT_EQ(rig.Backend.Opens("/dev/hidraw6"), 1);
}

TEST(Form1Logic, ARemoteAddedToAnEmptyListIsListedUnselected) {
  TLogicRig rig({}, {}, /*watch=*/true);
  ASSERT_TRUE(rig.View.Entries.empty());
  rig.Backend.AddRemote("/dev/hidraw9");
  ASSERT_TRUE(rig.Notice(wm::THidDeviceChange::Added, "/dev/hidraw9"));
  EXPECT_EQ(rig.View.Entries, std::vector<std::string>{"/dev/hidraw9"});
  // A listed remote is selected at start, but one that comes later is not: picking it is left to
  // the user.
  EXPECT_EQ(rig.View.Selection, -1);
  EXPECT_EQ(rig.View.Placeholder, std::optional<std::string>(""));
}

TEST(Form1Logic, TheListThatBecomesEmptySaysWhyAgain) {
  TLogicRig rig({"/dev/hidraw0"}, {}, /*watch=*/true);
  EXPECT_EQ(rig.View.Placeholder, std::optional<std::string>(""));
  rig.Backend.Vanish("/dev/hidraw0");
  ASSERT_TRUE(rig.Notice(wm::THidDeviceChange::Removed, "/dev/hidraw0"));
  EXPECT_TRUE(rig.View.Entries.empty());
  // The same text as at a start with no devices: a vanished remote leaves no cause behind.
  EXPECT_EQ(rig.View.Placeholder, std::optional<std::string>("No Wii Remote found.\nRun kyrrowen-doctor to see why."));
}

// --- Button1: connect --------------------------------------------------------

struct TNoEntryCase {
  const char* name;
  std::vector<std::string> present;
  int selection;  // set before the click
  const char* error;
};

class Form1LogicNoEntry : public testing::TestWithParam<TNoEntryCase> {};

TEST_P(Form1LogicNoEntry, ConnectShowsTheIndexErrorEveryTimeAndChangesNothing) {
  TLogicRig rig(GetParam().present);
  rig.View.Selection = GetParam().selection;
  // Raised so that it tells whether the connect sequence ran: a click that gets past the selection
  // lowers it, so here it has to be up still at the end.
  rig.Logic->Sword().FBladeOn = true;
  try {
    // Called without Handle to see the exception's type; the clicks further down go through Handle
    // and show its text.
    rig.Logic->Button1Click();
    ADD_FAILURE() << "no index error";
  } catch (const EListError& error) {
    EXPECT_STREQ(error.what(), GetParam().error);
  }
  // Two clicks, two error entries: the first must not silence the second or leave a state that
  // changes it.
  for (int press = 1; press <= 2; ++press) rig.Click();
  EXPECT_EQ(rig.View.Errors, (std::vector<std::string>{GetParam().error, GetParam().error}));
  EXPECT_TRUE(rig.View.Messages.empty());
  EXPECT_TRUE(rig.Logic->Sword().FBladeOn);
  EXPECT_EQ(rig.View.Caption, "Connect");
  EXPECT_FALSE(rig.Wiimote().Connected());
  for (const std::string& path : GetParam().present) {
    // Neither an open nor a write, even when the path is listed: the row number is refused before
    // the device is touched.
    EXPECT_EQ(rig.Backend.Opens(path), 0);
    EXPECT_TRUE(rig.Backend.WriteAttempts(path).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Form1LogicNoEntry,
    testing::Values(TNoEntryCase{"NoRemotePresent", {}, -1, "List index out of bounds (-1)"},
                    TNoEntryCase{"RemoteListedSelectionCleared", {kFirstPath}, -1, "List index out of bounds (-1)"},
                    TNoEntryCase{"SelectionPastTheList", {kFirstPath}, 1, "List index out of bounds (1)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TChoiceCase {
  const char* name;
  int choose;  // -1: leave the selection as it is
  const char* expected;
  const char* other;
};

class Form1LogicChoice : public testing::TestWithParam<TChoiceCase> {};

TEST_P(Form1LogicChoice, TheSelectedEntryConnects) {
  TLogicRig rig({kFirstPath, kSecondPath});
  // -1 keeps the selection made at start, so that row of the table also tests that the start
  // selects an entry that works.
  if (GetParam().choose >= 0) rig.View.Selection = GetParam().choose;
  ASSERT_TRUE(rig.Connect());
  EXPECT_EQ(rig.Backend.Opens(GetParam().expected), 1);
  EXPECT_EQ(rig.Backend.Opens(GetParam().other), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, Form1LogicChoice,
                         testing::Values(TChoiceCase{"FirstAsSelectedAtStart", -1, kFirstPath, kSecondPath},
                                         TChoiceCase{"SecondSelected", 1, kSecondPath, kFirstPath}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Form1Logic, ConnectAfterAFailedOneUsesTheEntrySelectedThen) {
  TLogicRig rig({kFirstPath, kSecondPath});
  // Access is taken away after the listing, so the entry is still there and the failure comes from
  // the open itself.
  rig.Backend.SetOpenable(kFirstPath, false);
  rig.Click();
  EXPECT_EQ(rig.View.Caption, "Connect");
  EXPECT_FALSE(rig.Wiimote().Connected());
  EXPECT_TRUE(rig.Backend.WriteAttempts(kFirstPath).empty());
  EXPECT_EQ(rig.View.Errors, std::vector<std::string>{"Cannot connect to /dev/hidraw3: Permission denied.\n"
                                                      "Run kyrrowen-doctor to see why."});
  rig.View.Selection = 1;
  // The same component and logic after a failed open: nothing of the first try may stand in the
  // way of the second remote.
  ASSERT_TRUE(rig.Connect());
  EXPECT_EQ(rig.Backend.Opens(kSecondPath), 1);
}

// A click whose Connect does not open the remote runs the rest of the
// sequence as always (it sends nothing), then shows why, with the doctor as
// the next step.
struct TFailedConnectCase {
  const char* name;
  std::function<void(wmsim::TSimulatedHidBackend&)> spoil;
  const char* error;
};

class Form1LogicFailedConnect : public testing::TestWithParam<TFailedConnectCase> {};

TEST_P(Form1LogicFailedConnect, ShowsThePathTheCauseAndTheDoctorAfterTheSequence) {
  TLogicRig rig;
  // Done after the rig listed the remote, so the click meets a device that could be opened at the
  // listing.
  GetParam().spoil(rig.Backend);
  rig.Logic->Sword().FBladeOn = true;
  rig.Click();
  EXPECT_EQ(rig.View.Errors, std::vector<std::string>{GetParam().error});
  // Unlike a click with no valid row, this one runs the whole sequence, so the blade goes off
  // although nothing was opened.
  EXPECT_FALSE(rig.Logic->Sword().FBladeOn);
  EXPECT_TRUE(rig.Backend.WriteAttempts(kFirstPath).empty());
  EXPECT_EQ(rig.View.Caption, "Connect");
  EXPECT_TRUE(rig.Logic->FormClose());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Form1LogicFailedConnect,
    testing::Values(
        TFailedConnectCase{"NoAccess", [](wmsim::TSimulatedHidBackend& b) { b.SetOpenable(kFirstPath, false); },
                           "Cannot connect to /dev/hidraw3: Permission denied.\nRun kyrrowen-doctor to see why."},
        TFailedConnectCase{"GoneSinceListed", [](wmsim::TSimulatedHidBackend& b) { b.Vanish(kFirstPath); },
                           "Cannot connect to /dev/hidraw3: No such file or directory.\n"
                           "Run kyrrowen-doctor to see why."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Form1Logic, ConnectFailureLeavesOutACauseWithoutText) {
  // An empty error record drops the colon along with the cause.
  EXPECT_EQ(TForm1Logic::ConnectFailure("/dev/hidraw0", {}),
            "Cannot connect to /dev/hidraw0.\nRun kyrrowen-doctor to see why.");
}

// --- Each entry's tooltip tells the remote ------------------------------------

TEST(Form1Logic, EachEntrysTooltipGivesTheRemotesNameModelAndAddress) {
  TLogicRig rig({}, {}, /*watch=*/true, [](wmsim::TSimulatedHidBackend& backend) {
    backend.AddRemote("/dev/hidraw0");
    backend.SetIdentity("/dev/hidraw0", "Nintendo RVL-CNT-01", "00:1f:32:00:00:01");
    backend.AddRemote("/dev/hidraw1", 0x0330);
    backend.SetIdentity("/dev/hidraw1", "Nintendo RVL-CNT-01-TR", "00:1f:32:00:00:02");
    backend.AddRemote("/dev/hidraw2");  // the system told nothing more
  });
  EXPECT_EQ(rig.View.Entries, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"}));
  // One line each for name, model and address, in that order; a part the system did not tell is
  // left out with its line break. The model follows the product id, 0x0330 being the Plus.
  EXPECT_EQ(rig.View.Tooltips, (std::vector<std::string>{
                                   "Nintendo RVL-CNT-01\nWii Remote\nBluetooth address 00:1f:32:00:00:01",
                                   "Nintendo RVL-CNT-01-TR\nWii Remote Plus\nBluetooth address 00:1f:32:00:00:02",
                                   "Wii Remote",
                               }));
  // One that comes later has its own; the others keep theirs.
  rig.Backend.AddRemote("/dev/hidraw3");
  rig.Backend.SetIdentity("/dev/hidraw3", "", "00:1f:32:00:00:03");
  ASSERT_TRUE(rig.Notice(wm::THidDeviceChange::Added, "/dev/hidraw3"));
  // The removal is from the top, so the later tooltips must move up with their entries.
  rig.Backend.Vanish("/dev/hidraw0");
  ASSERT_TRUE(rig.Notice(wm::THidDeviceChange::Removed, "/dev/hidraw0"));
  EXPECT_EQ(rig.View.Tooltips, (std::vector<std::string>{
                                   "Nintendo RVL-CNT-01-TR\nWii Remote Plus\nBluetooth address 00:1f:32:00:00:02",
                                   "Wii Remote",
                                   "Wii Remote\nBluetooth address 00:1f:32:00:00:03",
                               }));
}

TEST(Form1Logic, AnEntryOfAnUnknownProductWithoutNameOrAddressHasNoTooltip) {
  // Products 0 and 0x0331 match neither model, so no model line appears; with no name and no
  // address either, the tooltip is empty.
  EXPECT_EQ(TForm1Logic::EntryTooltip({"/dev/hidraw0", 0, "", ""}), "");
  EXPECT_EQ(TForm1Logic::EntryTooltip({"/dev/hidraw0", 0x0331, "Something", ""}), "Something");
}

// A watcher that stopped says so once, with its cause; the list stays.
class TFailingDeviceEvents final : public wm::THidDeviceEventSource {
 public:
  wm::THidDeviceWait WaitNext() override {
    // Fails at the first call, as if the system's watch broke off at once, and carries the cause
    // the message must quote.
    return {wm::THidDeviceWaitStatus::Failed, {}, "udev monitor: Bad file descriptor"};
  }
  // WaitNext never blocks, so there is no wait to break off.
  void Interrupt() override {}
};

TEST(Form1Logic, AWatcherThatStoppedSaysSoOnceWithItsCause) {
  TLogicRig rig({kFirstPath}, {}, false, {}, std::make_unique<TFailingDeviceEvents>());
  // Waits for the newline, so that the text compared below is a whole line.
  ASSERT_TRUE(rig.Pump([&] { return rig.Errors.str().find('\n') != std::string::npos; }));
  EXPECT_EQ(rig.View.Entries, std::vector<std::string>{kFirstPath});
  EXPECT_TRUE(rig.View.Errors.empty());
  // Runs what is still queued, so that a second line, if there were one, could reach Errors before
  // the comparison.
  rig.Queue.RunPending();
  EXPECT_EQ(rig.Errors.str(),
            "kyrrowen: the list of remotes no longer follows the remotes present (udev monitor: Bad file "
            "descriptor); restart Kyrrowen to list them again\n");
}

// --- Button1: connected, then disconnect ---------------------------------------

struct TBatteryCase {
  const char* name;
  std::uint8_t battery;
  // The bar ends at 100, while the battery byte goes up to 255: 96 shows as 96, 192 as 100.
  int bar;
  const char* description;
};

class Form1LogicConnect : public testing::TestWithParam<TBatteryCase> {};

TEST_P(Form1LogicConnect, ShowsTheRemoteAndDisconnectClearsTheBoxes) {
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  remote.SetBattery(GetParam().battery);
  // 0.5 g, -0.5 g and 1 g with the default calibration.
  remote.SetSample(Sample({141, 115, 154}));
  // Both raised to tell them apart: connecting lowers the blade and leaves the swing flag alone,
  // and the disconnect does not touch that flag either.
  rig.Logic->Sword().FBladeOn = true;
  rig.Logic->Sword().FSwinging = true;
  ASSERT_TRUE(rig.ConnectCalibrated());
  EXPECT_FALSE(rig.Logic->Sword().FBladeOn);
  EXPECT_TRUE(rig.Logic->Sword().FSwinging);

  // LED 1 lit, then a status request.
  const std::vector<TBytes> out = rig.Outputs();
  // Finds the first LED report; the report right after it must be the status request. The checks
  // before the dereferences stop the test if either is missing.
  const auto leds = std::find_if(out.begin(), out.end(), [](const TBytes& b) { return Starts(b, {0x11}); });
  ASSERT_NE(leds, out.end());
  EXPECT_TRUE(Starts(*leds, {0x11, 0x10}));
  ASSERT_NE(leds + 1, out.end());
  // A second byte of 0 means that the motor bit is clear as well.
  EXPECT_TRUE(Starts(*(leds + 1), {0x15, 0x00}));
  EXPECT_EQ(remote.LEDs(), 0x01);

  // The values shown are those the component held at the report before.
  ASSERT_TRUE(rig.Pump([&] { return rig.Wiimote().Accel(0) != 0.0f; }));
  // The tick brings a status report, which carries the battery byte. By then the component holds
  // the sample's values, so the boxes can get them.
  ASSERT_TRUE(rig.Ticks(1));
  EXPECT_EQ(rig.View.Battery, GetParam().bar);
  EXPECT_EQ(rig.View.BatteryText, GetParam().description);
  rig.RunAxisTimer();
  // These figures put 0 g at 128 and 1 g 26 counts above it: (141 - 128) / 26 is 0.5, (115 - 128)
  // / 26 is -0.5 and (154 - 128) / 26 is 1.
  EXPECT_EQ(rig.View.Axes, (std::array<std::string, 3>{"0.5", "-0.5", "1"}));

  rig.Click();
  EXPECT_EQ(rig.View.Caption, "Connect");
  EXPECT_FALSE(rig.Wiimote().Connected());
  EXPECT_EQ(rig.Backend.Closes(kFirstPath), 1);
  // Hands over what is still queued, and then the timer gets its chance to run out; either could
  // fill the boxes again.
  rig.Queue.RunPending();
  rig.RunAxisTimer();
  EXPECT_EQ(rig.View.Axes, (std::array<std::string, 3>{"", "", ""}));
  // Battery, selection and swing flag keep their values; the boxes are what the disconnect clears.
  EXPECT_EQ(rig.View.Battery, GetParam().bar);
  EXPECT_EQ(rig.View.Selection, 0);
  EXPECT_TRUE(rig.Logic->Sword().FSwinging);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Form1LogicConnect,
    testing::Values(TBatteryCase{"Battery96", 96, 96, "About 48% (battery byte 0x60; fresh batteries give about 0xC8)"},
                    TBatteryCase{"Battery100IsFull", 100, 100,
                                 "About 50% (battery byte 0x64; fresh batteries give about 0xC8)"},
                    TBatteryCase{"Battery192FillsTheBar", 192, 100,
                                 "About 96% (battery byte 0xC0; fresh batteries give about 0xC8)"},
                    TBatteryCase{"Battery255FillsTheBar", 255, 100,
                                 "About 100% (battery byte 0xFF; fresh batteries give about 0xC8)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader has a report in hand, waiting for the main thread, when the
// user clicks Disconnect; it is handed over after the boxes were emptied.
TEST(Form1Logic, AReportInHandWhenDisconnectingLeavesTheBoxesEmpty) {
  TLogicRig rig;
  ASSERT_TRUE(rig.ConnectCalibrated());
  // Two samples in a loop, one count apart on the first axis, keep changing values coming for as
  // long as the test looks.
  std::vector<TSample> moving;
  Append(moving, Sample({141, 115, 154}), 1);
  Append(moving, Sample({142, 115, 154}), 1);
  rig.Remote().SetScript(moving, /*loop=*/true);
  ASSERT_TRUE(rig.PumpShowing([&] { return !rig.View.Axes[0].empty() && rig.View.Axes[0] != "0"; }));

  // What is queued now is handed over; then wait until the reader queues the
  // next one.
  rig.Queue.RunPending();
  // Read after the queue was emptied, so a higher count later means a call that was queued since
  // and has not been run.
  const int wakes = rig.Wakes.load();
  // The loop does not pump, or it would hand over the very report it waits for. The deadline keeps
  // a silent reader from holding the test for good.
  const auto deadline = std::chrono::steady_clock::now() + wmtest::kGuard;
  while (rig.Wakes.load() == wakes && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Without a report in hand the rest would prove nothing, so the test stops here.
  ASSERT_GT(rig.Wakes.load(), wakes);
  rig.Click();
  EXPECT_EQ(rig.View.Caption, "Connect");
  // At least one call ran after the click: the report in hand did go through the queue, and the
  // boxes must have stayed empty all the same.
  EXPECT_GE(rig.Queue.RunPending(), 1u);
  rig.RunAxisTimer();
  EXPECT_EQ(rig.View.Axes, (std::array<std::string, 3>{"", "", ""}));
}

// --- Timer1 ------------------------------------------------------------------

class Form1LogicTimer : public testing::TestWithParam<bool> {};

TEST_P(Form1LogicTimer, TicksRequestStatusOnlyWhileConnected) {
  const bool connected = GetParam();
  TLogicRig rig;
  ASSERT_TRUE(rig.Connect());
  // Button1 again, which disconnects: the state tested is the one after a disconnect, not that of
  // a fresh window.
  if (!connected) rig.Click();
  ASSERT_EQ(rig.Wiimote().Connected(), connected);
  // WriteAttempts is the backend's record and is compared by its growth, while ClearRecords
  // empties the remote's own, so that Outputs holds what comes after it.
  const std::size_t attemptsBefore = rig.Backend.WriteAttempts(kFirstPath).size();
  rig.Remote().ClearRecords();
  for (int tick = 0; tick < 3; ++tick) rig.Logic->Timer1Timer();
  if (!connected) {
    EXPECT_EQ(rig.Backend.WriteAttempts(kFirstPath).size(), attemptsBefore);
    return;
  }
  std::vector<TBytes> expected(3, TBytes{0x15, 0x00});
  std::vector<TBytes> heads;
  // Just the first two bytes are compared; 0x15 with 0x00 is a status request with the motor bit
  // clear. Three ticks must give three of them and no other report.
  for (const TBytes& bytes : rig.Outputs()) heads.push_back({bytes.begin(), bytes.begin() + 2});
  EXPECT_EQ(heads, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, Form1LogicTimer, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Connected" : "AfterADisconnect"; });

// --- The acceleration boxes ----------------------------------------------------

// Reports start the boxes' timer once; when it runs out the boxes show the
// newest report's values, and a box is set only when its text changes.
TEST(Form1Logic, BoxesShowTheNewestValuesWhenTheirTimerRunsOut) {
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  ASSERT_TRUE(rig.ConnectCalibrated());
  // 0.5 g, -0.5 g and 1 g with the default calibration.
  remote.SetSample(Sample({141, 115, 154}));
  ASSERT_TRUE(rig.PumpShowing([&] { return rig.View.Axes == std::array<std::string, 3>{"0.5", "-0.5", "1"}; }));
  // The counts so far; the checks below go by the difference, as it is not fixed how often the
  // boxes were set until now.
  const int sets = rig.View.AxisSets;
  const int starts = rig.View.AxisTimerStarts;

  // At 26 counts to 1 g around 128 this is 1 g, -1 g and 0 g, so all three boxes have to change.
  remote.SetSample(Sample({154, 102, 128}));
  // Pump and not PumpShowing: the component takes the new values while the boxes' timer is left
  // running.
  ASSERT_TRUE(rig.Pump([&] { return rig.Wiimote().Accel(0) == 1.0f; }));
  ASSERT_TRUE(rig.Ticks(3));
  EXPECT_EQ(rig.View.Axes, (std::array<std::string, 3>{"0.5", "-0.5", "1"}));
  // Several reports have come since the last run-out, and the timer was started once for all of
  // them.
  EXPECT_EQ(rig.View.AxisTimerStarts, starts + 1);
  rig.RunAxisTimer();
  EXPECT_EQ(rig.View.Axes, (std::array<std::string, 3>{"1", "-1", "0"}));
  // 0.5 to 1, -0.5 to -1 and 1 to 0: three texts changed, three boxes set.
  EXPECT_EQ(rig.View.AxisSets, sets + 3);

  // The same values again: the timer runs, no box is set.
  ASSERT_TRUE(rig.Ticks(2));
  // The run-out above allowed a new start, and a report made it although its values were the same.
  EXPECT_EQ(rig.View.AxisTimerStarts, starts + 2);
  rig.RunAxisTimer();
  EXPECT_EQ(rig.View.AxisSets, sets + 3);

  // One axis moves: one box is set.
  remote.SetSample(Sample({154, 102, 141}));
  ASSERT_TRUE(rig.PumpShowing([&] { return rig.View.Axes[2] == "0.5"; }));
  EXPECT_EQ(rig.View.Axes, (std::array<std::string, 3>{"1", "-1", "0.5"}));
  // The third value alone moved, from 128 to 141 or 0 to 0.5, so one set is added to the three
  // before.
  EXPECT_EQ(rig.View.AxisSets, sets + 4);
}

// --- Close -------------------------------------------------------------------

TEST(Form1Logic, CloseIsRefusedWhileConnectedAndAllowedAfterDisconnect) {
  TLogicRig rig;
  // Never connected: the close is allowed without a message, which the count of one at the end
  // confirms.
  EXPECT_TRUE(rig.Logic->FormClose());
  ASSERT_TRUE(rig.Connect());
  EXPECT_FALSE(rig.Logic->FormClose());
  EXPECT_EQ(rig.View.Messages, std::vector<std::string>{"Please disconnect all wiimotes first!"});
  EXPECT_TRUE(rig.Wiimote().Connected());
  EXPECT_EQ(rig.View.Caption, "Disconnect");
  rig.Click();
  EXPECT_TRUE(rig.Logic->FormClose());
  EXPECT_EQ(rig.View.Messages.size(), 1u);
}

// --- The sword through the remote ------------------------------------------------

TEST(Form1Logic, ButtonATogglesTheBladeWithItsSounds) {
  TLogicRig rig;
  ASSERT_TRUE(rig.ConnectCalibrated());
  // Every press the component reports, passed on to the logic.
  std::vector<wm::TwmButton> pressed;
  const wm::TwmOnButtonProc original = rig.Wiimote().OnButtonDown;
  // Wraps the handler the logic assigned and calls it on, so `pressed` records the component's
  // presses while the sword works as usual.
  rig.Wiimote().OnButtonDown = [&, original](wm::TwmButton button) {
    pressed.push_back(button);
    original(button);
  };
  // B comes after A in the script, so once it is reported the A press has been dealt with, and a
  // sound too many would be there to see.
  const auto pressedB = [&] { return std::count(pressed.begin(), pressed.end(), wm::TwmButton::wmbB) > 0; };

  std::vector<TSample> script;
  Append(script, Sample(kRest), 3);
  Append(script, Sample(kRest, kButtonA), 20);  // held: one press
  Append(script, Sample(kRest), 5);
  Append(script, Sample(kRest, kButtonB), 5);  // not A: nothing
  Append(script, Sample(kRest), 5);
  rig.Remote().SetScript(script);
  ASSERT_TRUE(rig.Pump(pressedB));
  EXPECT_EQ(rig.Sound.Names(), std::vector<std::string>{"fx4.wav"});
  EXPECT_TRUE(rig.Logic->Sword().FBladeOn);

  // A second press of A, with the blade on, must switch it off and play the other sound.
  script.clear();
  Append(script, Sample(kRest, kButtonA), 5);
  Append(script, Sample(kRest), 5);
  rig.Remote().SetScript(script);
  ASSERT_TRUE(rig.Pump([&] { return rig.Sound.Plays.size() == 2; }));
  EXPECT_EQ(rig.Sound.Names(), (std::vector<std::string>{"fx4.wav", "fx5.wav"}));
  EXPECT_FALSE(rig.Logic->Sword().FBladeOn);
  // Twenty samples with A held gave one press and the second script one more, with B between them.
  EXPECT_EQ(pressed, (std::vector<wm::TwmButton>{wm::TwmButton::wmbA, wm::TwmButton::wmbB, wm::TwmButton::wmbA}));
}

class Form1LogicSwing : public testing::TestWithParam<bool> {};

TEST_P(Form1LogicSwing, ASwingPlaysASoundAndPulsesTheRumbleWhenTicked) {
  const bool rumbleOnSwing = GetParam();
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  rig.View.Rumble = rumbleOnSwing;
  ASSERT_TRUE(rig.ConnectCalibrated());
  // The window's messages are handled at every step while the motor runs.
  std::vector<std::size_t> changesAtStep;
  rig.View.OnPulseStep = [&](int) { changesAtStep.push_back(remote.RumbleHistory().size()); };
  remote.SetScript(wmtest::IgniteAndSwing());

  // The script lights the blade and then swings, so the second sound is the swing's.
  ASSERT_TRUE(rig.Pump([&] { return rig.Sound.Plays.size() == 2; }));
  // With the box ticked the pulse also has to end, which makes two switches, on and off. Unticked,
  // there is nothing more to wait for.
  ASSERT_TRUE(rig.Pump([&] { return !rumbleOnSwing || remote.RumbleHistory().size() == 2; }));
  // A copy, since Plays may grow and move its elements while the ticks below are pumped.
  const TRecordingSound::TPlay swing = rig.Sound.Plays[1];
  EXPECT_EQ(rig.Sound.Plays[0].Name, "fx4.wav");
  EXPECT_TRUE(std::ranges::count(kSwingSounds, swing.Name) == 1) << swing.Name;
  EXPECT_EQ(swing.RumbleChanges, 0u);  // the sound comes first
  // One swing, one sound, one pulse at most: the rest that follows re-arms.
  ASSERT_TRUE(rig.Ticks(5));
  // Five answered ticks leave time for more reports to be handled; a second sound for the same
  // swing would show here.
  EXPECT_EQ(rig.Sound.Plays.size(), 2u);
  EXPECT_FALSE(rig.Logic->Sword().FSwinging);

  if (!rumbleOnSwing) {
    EXPECT_TRUE(remote.RumbleHistory().empty());
    EXPECT_EQ(rig.View.PulseSteps, 0);
    // Stricter than an empty history: no report written to the remote had the motor bit set,
    // either.
    for (const TBytes& bytes : rig.Outputs()) EXPECT_FALSE(RumbleBit(bytes));
    return;
  }
  const auto history = remote.RumbleHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(history[0].On);
  EXPECT_FALSE(history[1].On);
  // 21 steps, each with one switch on record: the motor went on before the first step and off
  // after the last.
  EXPECT_EQ(changesAtStep, std::vector<std::size_t>(21, 1));
  EXPECT_FALSE(rig.Wiimote().Rumble());
}

INSTANTIATE_TEST_SUITE_P(Rows, Form1LogicSwing, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RumbleTicked" : "RumbleUnticked"; });

TEST(Form1Logic, EachPulseStepPutsBackTheMotorAnotherWriterSwitchedOff) {
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  rig.View.Rumble = true;
  ASSERT_TRUE(rig.ConnectCalibrated());
  // The kernel's driver writes its mode, rumble bit clear, after every
  // status report; the timer's status request falls into the pulse.
  remote.SetOtherHost([&remote](const TBytes& reply) {
    // Answers a status reply, id 0x20, with a mode report whose second byte is 0, so the motor bit
    // goes off as a side effect.
    if (reply.at(0) == 0x20) remote.HandleOutput(TBytes{0x12, 0x00, 0x30});
  });
  std::vector<bool> runningAtStep;
  rig.View.OnPulseStep = [&](int step) {
    // Read before the status request of step 3, so that step itself still sees the motor as the
    // pulse left it.
    runningAtStep.push_back(remote.Rumble());
    // One request in the middle of the pulse stands for the timer's tick and sets the other writer
    // off once.
    if (step == 3) rig.Wiimote().RequestStatus();
  };
  remote.SetScript(wmtest::IgniteAndSwing());
  // Waits for the end of the whole pulse: 21 steps seen and the component's rumble flag down
  // again.
  ASSERT_TRUE(rig.Pump([&] { return runningAtStep.size() == 21 && !rig.Wiimote().Rumble(); }));
  EXPECT_EQ(runningAtStep, std::vector<bool>(21, true));
  std::vector<bool> switches;
  for (const auto& change : remote.RumbleHistory()) switches.push_back(change.On);
  // On at the start, off by the other writer, on again by a later pulse step, off at the end.
  EXPECT_EQ(switches, (std::vector<bool>{true, false, true, false}));
  // Taken off so that the hook does not answer a status reply that comes while the rig is torn
  // down.
  remote.SetOtherHost({});
}

TEST(Form1Logic, SwingsAreHeardAcrossANunchukPluggedInAndOut) {
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  ASSERT_TRUE(rig.ConnectCalibrated());
  remote.SetScript(wmtest::IgniteAndSwing());
  ASSERT_TRUE(rig.Pump([&] { return rig.Sound.Plays.size() == 2; }));
  // A swing and the rest that re-arms it. The blade is already on from the first script, so a
  // round adds one sound.
  std::vector<TSample> swing;
  Append(swing, Sample(kSwingX), 3);
  Append(swing, Sample(kRest), 3);
  // The remote's unasked status report stops its reports until a mode is
  // set again; the plug and the unplug each send one.
  for (const bool plug : {true, false}) {
    SCOPED_TRACE(plug ? "plugged in" : "unplugged");
    if (plug) {
      remote.PlugExtension(wmsim::Nunchuk());
    } else {
      remote.UnplugExtension();
    }
    const wm::TwmExtensionKind kind = plug ? wm::TwmExtensionKind::wmeNunchuk : wm::TwmExtensionKind::wmeNone;
    // Waits until the component knows of the change; a swing scripted sooner could be over before
    // reports flow again.
    ASSERT_TRUE(rig.Pump([&] { return rig.Wiimote().Extension().Kind() == kind; }));
    // Taken anew in each round, as the count carries on from the one before.
    const std::size_t before = rig.Sound.Plays.size();
    remote.SetScript(swing);
    ASSERT_TRUE(rig.Pump([&] { return rig.Sound.Plays.size() == before + 1; }));
    EXPECT_EQ(std::ranges::count(kSwingSounds, rig.Sound.Plays.back().Name), 1);
    // The mode was set again after the status report that stopped the stream; otherwise the swing
    // would not have been heard.
    EXPECT_EQ(remote.ReportingMode(), 0x33);
  }
}

TEST(Form1Logic, SwingSoundsAreDrawnFromAllFiveAndNoOther) {
  TLogicRig rig;
  ASSERT_TRUE(rig.ConnectCalibrated());
  // Set by hand, without a press of A, so no blade sound gets among the swing sounds.
  rig.Logic->Sword().FBladeOn = true;
  // A hundred swings, each re-armed by the rest after it: one sound each.
  constexpr int kSwings = 100;
  std::vector<TSample> script;
  // If the five are drawn evenly, the chance that 100 draws miss one of them is about 5 * 0.8^100,
  // or one in a billion, so a missing sound is hardly bad luck.
  for (int swing = 0; swing < kSwings; ++swing) {
    Append(script, Sample(kSwingX), 1);
    // One sample of rest is enough to re-arm the sword for the next swing.
    Append(script, Sample(kRest), 1);
  }
  rig.Remote().SetScript(script);
  ASSERT_TRUE(rig.Pump([&] { return rig.Sound.Plays.size() == kSwings; }));
  const std::vector<std::string> names = rig.Sound.Names();
  // The set drops the repeats, so the comparison finds a sound never drawn as well as one that
  // does not belong.
  const std::set<std::string> drawn(names.begin(), names.end());
  EXPECT_EQ(drawn, (std::set<std::string>{kSwingSounds.begin(), kSwingSounds.end()}));
}

TEST(Form1Logic, DisconnectDuringAPulseStopsTheMotorBeforeClosing) {
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  rig.View.Rumble = true;
  ASSERT_TRUE(rig.ConnectCalibrated());
  // The user clicks Disconnect while the motor runs.
  bool runningAtClick = false;
  rig.View.OnPulseStep = [&](int step) {
    // One step alone clicks; a click at every step would disconnect and connect in turn.
    if (step != 2) return;
    runningAtClick = remote.Rumble();
    // Runs inside the pulse, as a click does when the window handles its messages between steps:
    // the disconnect completes before the pulse goes on.
    rig.Click();
  };
  remote.SetScript(wmtest::IgniteAndSwing());

  // The pulse counts its steps out to 21 although the remote is let go at step 2.
  ASSERT_TRUE(rig.Pump([&] { return rig.View.PulseSteps == 21; }));
  EXPECT_TRUE(runningAtClick);
  EXPECT_EQ(rig.View.Caption, "Connect");
  EXPECT_EQ(rig.Backend.Closes(kFirstPath), 1);
  EXPECT_FALSE(remote.Rumble());
  const auto outputs = rig.Outputs();
  ASSERT_FALSE(outputs.empty());
  // The last report before the close has the motor bit clear, or the remote would be left
  // rumbling.
  EXPECT_FALSE(RumbleBit(outputs.back()));
  const auto history = remote.RumbleHistory();
  // On and off, once each: the steps after the disconnect did not switch the motor on again.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(history[0].On && !history[1].On);
  // The pulse's closing switch-off found no device and wrote nothing.
  for (const auto& attempt : rig.Backend.WriteAttempts(kFirstPath)) EXPECT_TRUE(attempt.Delivered);
  EXPECT_FALSE(rig.Wiimote().Rumble());
  // The window still works.
  EXPECT_TRUE(rig.Connect());
}

TEST(Form1Logic, BatteryDescriptionsGiveTheByteAndItsShareOfAFreshRemote) {
  struct TRow {
    std::uint8_t battery;
    const char* text;
  };
  // The share is of 0xC8, or 200, rounded and held at 100: 0x9A is 154, and 154 / 200 is 77%. 0xC9
  // would give 100.5% and shows as 100%.
  const TRow rows[] = {
      {0x00, "About 0% (battery byte 0x00; fresh batteries give about 0xC8)"},
      {0x01, "About 1% (battery byte 0x01; fresh batteries give about 0xC8)"},  // 0.5 rounds up
      {0x9A, "About 77% (battery byte 0x9A; fresh batteries give about 0xC8)"},
      {0xC7, "About 100% (battery byte 0xC7; fresh batteries give about 0xC8)"},  // 99.5 rounds up
      {0xC8, "About 100% (battery byte 0xC8; fresh batteries give about 0xC8)"},
      {0xC9, "About 100% (battery byte 0xC9; fresh batteries give about 0xC8)"},
  };
  // The byte is printed as an int, since a std::uint8_t would come out as a character.
  for (const TRow& row : rows) EXPECT_EQ(BatteryDescription(row.battery), row.text) << int{row.battery};
}

// --- A remote that goes away, and a request to quit ----------------------------

struct TGoneCase {
  const char* name;
  int atPulseStep;  // 0: while the remote only streams
};

class Form1LogicGone : public testing::TestWithParam<TGoneCase> {};

TEST_P(Form1LogicGone, ARemoteThatGoesAwayLetsTheWindowCloseAndTheNextRemoteConnect) {
  TLogicRig rig({kFirstPath, kSecondPath});
  rig.View.Rumble = true;
  ASSERT_TRUE(rig.ConnectCalibrated());
  // With 0 the remote goes here, while reports stream; with another number it goes inside that
  // pulse step.
  if (GetParam().atPulseStep == 0) {
    rig.Backend.Vanish(kFirstPath);
  } else {
    rig.View.OnPulseStep = [&](int step) {
      if (step == GetParam().atPulseStep) rig.Backend.Vanish(kFirstPath);
    };
    rig.Remote().SetScript(wmtest::IgniteAndSwing());
  }
  // Nobody clicks: the caption changes because the loss is noticed and the remote let go without
  // the user.
  ASSERT_TRUE(rig.Pump([&] { return rig.View.Caption == "Connect"; }));
  EXPECT_FALSE(rig.Wiimote().Connected());
  // Closed once: neither the handling of the loss nor the rest of the pulse may close it again.
  EXPECT_EQ(rig.Backend.Closes(kFirstPath), 1);
  if (GetParam().atPulseStep != 0) {
    EXPECT_EQ(rig.View.PulseSteps, 21);
  }
  EXPECT_TRUE(rig.Logic->FormClose());
  EXPECT_TRUE(rig.View.Messages.empty());
  EXPECT_TRUE(rig.View.Errors.empty());

  // This rig does not watch, so no notice removed the lost remote's entry, and the second remote
  // is still row 1.
  rig.View.Selection = 1;
  rig.Sound.Watch(rig.Remote(kSecondPath));
  EXPECT_TRUE(rig.Connect());
  EXPECT_EQ(rig.Backend.Opens(kSecondPath), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, Form1LogicGone,
                         testing::Values(TGoneCase{"WhileStreaming", 0}, TGoneCase{"DuringAPulse", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Form1Logic, AQuitRequestDuringAPulseStopsTheMotorLetsTheRemoteGoAndAllowsTheClose) {
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  rig.View.Rumble = true;
  ASSERT_TRUE(rig.ConnectCalibrated());
  bool runningAtRequest = false;
  // False at first, so the check below fails too if step 5 is never reached.
  bool mayClose = false;
  rig.View.OnPulseStep = [&](int step) {
    if (step != 5) return;
    runningAtRequest = remote.Rumble();
    // Asked from inside the pulse: the remote has to be let go and the answer given before the
    // pulse has ended.
    mayClose = rig.Logic->QuitRequested();
  };
  remote.SetScript(wmtest::IgniteAndSwing());
  ASSERT_TRUE(rig.Pump([&] { return rig.View.PulseSteps == 21; }));
  EXPECT_TRUE(runningAtRequest);
  EXPECT_TRUE(mayClose);
  EXPECT_FALSE(rig.Wiimote().Connected());
  EXPECT_EQ(rig.View.Caption, "Connect");
  EXPECT_EQ(rig.Backend.Closes(kFirstPath), 1);
  const auto outputs = rig.Outputs();
  ASSERT_FALSE(outputs.empty());
  EXPECT_FALSE(RumbleBit(outputs.back()));
  EXPECT_FALSE(remote.Rumble());
  // FormClose agrees with the quit request: nothing is connected any more, so it shows no message.
  EXPECT_TRUE(rig.Logic->FormClose());
  EXPECT_TRUE(rig.View.Messages.empty());
}

TEST(Form1Logic, AQuitRequestWithoutRumbleSendsNothingAndOneThatCannotCloseSaysSo) {
  struct TRow {
    const char* name;
    bool connect;
    bool closeFails;
    bool mayClose;
  };
  const TRow rows[] = {
      {"not connected", false, false, true},
      {"connected", true, false, true},
      {"connected, the close fails", true, true, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TLogicRig rig;
    if (row.connect) {
      ASSERT_TRUE(rig.ConnectCalibrated());
    }
    // Set once the connection is up, so it bears on the close that QuitRequested tries.
    rig.Backend.SetCloseFails(kFirstPath, row.closeFails);
    const std::size_t written = rig.Backend.WriteAttempts(kFirstPath).size();
    EXPECT_EQ(rig.Logic->QuitRequested(), row.mayClose);
    EXPECT_EQ(rig.Backend.WriteAttempts(kFirstPath).size(), written) << "a disconnect sends nothing";
    // A failed close leaves the remote connected, and then the window may not go; in the other
    // rows nothing is connected afterwards.
    EXPECT_EQ(rig.Wiimote().Connected(), !row.mayClose);
    EXPECT_TRUE(rig.View.Messages.empty());
    // Undone so that the rig's teardown can close the remote.
    rig.Backend.SetCloseFails(kFirstPath, false);
  }
}

TEST(Form1Logic, ARemoteThatVanishesDuringAPulseLetsThePulseEndAndDisconnectWork) {
  TLogicRig rig;
  TRemoteModel& remote = rig.Remote();
  rig.View.Rumble = true;
  ASSERT_TRUE(rig.ConnectCalibrated());
  rig.View.OnPulseStep = [&](int step) {
    // Gone at step 2: later writes of the pulse, its switch-off included, meet a missing device.
    if (step == 2) rig.Backend.Vanish(kFirstPath);
  };
  remote.SetScript(wmtest::IgniteAndSwing());
  {
    const wmtest::TWatchdog watchdog("a pulse on a remote that vanished");
    ASSERT_TRUE(rig.Pump([&] { return rig.View.PulseSteps == 21; }));
  }
  // The switch-off found the remote gone: the write failed, and nobody was
  // told with an error box.
  const auto attempts = rig.Backend.WriteAttempts(kFirstPath);
  ASSERT_FALSE(attempts.empty());
  // The last attempt is the switch-off: it was tried, with the motor bit clear, and not delivered.
  EXPECT_FALSE(attempts.back().Delivered);
  EXPECT_FALSE(RumbleBit(attempts.back().Bytes));
  EXPECT_TRUE(rig.View.Errors.empty());
  // The user can still let the remote go.
  if (rig.Wiimote().Connected()) rig.Click();
  // The remote may have been let go by itself or by the click above, which is made only while
  // connected, since otherwise it would try to connect.
  EXPECT_FALSE(rig.Wiimote().Connected());
  EXPECT_EQ(rig.View.Caption, "Connect");
  EXPECT_TRUE(rig.Logic->FormClose());
}

// A remote that stops taking writes: each write waits out the backend's
// bound (1 s on hidraw) and fails, so every failing write stands for one
// such wait. A click on Connect makes 7 of them (camera off and its
// reporting report, the calibration read, continuous reporting, camera on
// and its reporting report, the LEDs): it returns within 7 s. A tick makes
// one; the click on Disconnect none, or one to stop a running motor, so the
// window lets the remote go within at most a second of the click.
TEST(Form1Logic, ARemoteThatTakesNoWritesCostsOneWaitPerWriteAndCanStillBeDisconnected) {
  struct Case {
    const char* name;
    bool rumbling;
    // A disconnect writes just to stop a running motor, so this is 1 with the motor running and 0
    // without.
    int disconnectWaits;
  };
  for (const Case c : {Case{"motor off", false, 0}, Case{"motor running", true, 1}}) {
    SCOPED_TRACE(c.name);
    TLogicRig rig;
    int waits = 0;
    // Counts a write and returns true for it, so `waits` is the number of writes a step tried.
    rig.Backend.SetWriteFilter(kFirstPath, [&](std::span<const std::uint8_t>) {
      ++waits;
      return true;
    });
    rig.Click();
    EXPECT_EQ(waits, 7);
    // Being connected rests on the open and not on the writes, so the button offers the way out
    // and no error is shown.
    EXPECT_EQ(rig.View.Caption, "Disconnect");
    EXPECT_TRUE(rig.View.Errors.empty());

    waits = 0;
    rig.Logic->Timer1Timer();
    EXPECT_EQ(waits, 1);

    // Comes before `waits` is set back to 0, so the write that starts the motor is not charged to
    // the disconnect.
    if (c.rumbling) rig.Wiimote().SetRumble(true);
    waits = 0;
    rig.Click();
    EXPECT_EQ(waits, c.disconnectWaits);
    EXPECT_FALSE(rig.Wiimote().Connected());
    EXPECT_EQ(rig.View.Caption, "Connect");
    // Disconnected, the timer writes nothing.
    waits = 0;
    rig.Logic->Timer1Timer();
    EXPECT_EQ(waits, 0);
  }
}

// --- Teardown ----------------------------------------------------------------

// --- A remote that comes back ---------------------------------------------------

constexpr const char* kAddress = "00:1f:32:00:00:01";
constexpr const char* kRemoteName = "Nintendo RVL-CNT-01";
// A path the first remote did not have before, so the path cannot tell that it is the same one;
// the address has to.
constexpr const char* kBackPath = "/dev/hidraw9";

// Two remotes told apart by their addresses, watched. Connect() clicks on
// the first and keeps what that Connect wrote.
class TComingBack {
 public:
  bool Connect() {
    Rig.Click();
    // Read before the queue is pumped, so it holds what the click itself wrote and nothing that
    // the remote's answers brought about later.
    ClickSequence = Rig.Outputs(kFirstPath);
    return Rig.Pump([this] { return Rig.View.Caption == "Disconnect"; });
  }
  // The remote at `path` goes out of range: its node goes, and the
  // component lets it go when it was connected.
  bool GoAway(const std::string& path) {
    // Asked before the node goes, while the answer still stands. If a remote is connected it has
    // to be the one at `path`, or the wait for the caption would run out.
    const bool connected = Rig.Wiimote().Connected();
    Rig.Backend.Vanish(path);
    // The loss is handled first and the Removed notice comes second, so the remote has been let go
    // before its entry leaves the list.
    return (!connected || Rig.Pump([this] { return Rig.View.Caption == "Connect"; })) &&
           Rig.Notice(wm::THidDeviceChange::Removed, path);
  }
  // A remote comes (back) at `path` under `address`.
  bool Come(const std::string& path, const std::string& address, bool openable = true) {
    Rig.Backend.AddRemote(path);
    // Name, address and access are in place before the notice, because the logic decides on
    // connecting when it handles that.
    Rig.Backend.SetIdentity(path, kRemoteName, address);
    Rig.Backend.SetOpenable(path, openable);
    return Rig.Notice(wm::THidDeviceChange::Added, path);
  }
  int Row(const std::string& path) const {
    const auto at = std::ranges::find(Rig.View.Entries, path);
    // -1 for a path not in the list, the same number the view uses for no selection.
    return at == Rig.View.Entries.end() ? -1 : static_cast<int>(at - Rig.View.Entries.begin());
  }

  // Built with `watch`, which GoAway and Come need for their notices. Both remotes have the same
  // name, which leaves the address to tell them apart.
  TLogicRig Rig{{kFirstPath, kSecondPath}, {}, /*watch=*/true, [](wmsim::TSimulatedHidBackend& backend) {
                  backend.SetIdentity(kFirstPath, kRemoteName, kAddress);
                  backend.SetIdentity(kSecondPath, kRemoteName, "00:1f:32:00:00:02");
                }};
  std::vector<TBytes> ClickSequence;
};

TEST(Form1LogicComingBack, ARemoteThatWentAwayByItselfIsConnectedAgainAsAClickWouldEachTime) {
  TComingBack t;
  ASSERT_TRUE(t.Connect());
  // An empty sequence would match whatever was sent later on.
  ASSERT_FALSE(t.ClickSequence.empty());
  std::string last = kFirstPath;
  // Two rounds: a remote that was connected again by itself must be remembered just like one that
  // was clicked, or the second return would not connect.
  for (const std::string back : {"/dev/hidraw9", "/dev/hidraw10"}) {
    SCOPED_TRACE(back);
    // The blade is up and the selection on the other remote, so that the return has to change
    // both.
    t.Rig.Logic->Sword().FBladeOn = true;
    t.Rig.View.Selection = t.Row(kSecondPath);
    ASSERT_TRUE(t.GoAway(last));
    t.Rig.Sound.Plays.clear();
    ASSERT_TRUE(t.Come(back, kAddress));
    EXPECT_EQ(t.Rig.Backend.Opens(back), 1);
    EXPECT_TRUE(t.Rig.Wiimote().Connected());
    EXPECT_EQ(t.Rig.View.Caption, "Disconnect");
    EXPECT_EQ(t.Rig.View.Selection, t.Row(back));
    EXPECT_FALSE(t.Rig.Logic->Sword().FBladeOn);
    EXPECT_TRUE(t.Rig.Sound.Plays.empty()) << "the blade goes off without a sound";
    // The same writes as the click's Connect, in the same order.
    const std::vector<TBytes> sent = t.Rig.Outputs(back);
    // Stops before the slice below, which would run past the end of a shorter vector.
    ASSERT_GE(sent.size(), t.ClickSequence.size());
    // Compares just the beginning: writes that follow from the remote's answers may have been
    // added since.
    EXPECT_EQ(std::vector<TBytes>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(t.ClickSequence.size())),
              t.ClickSequence);
    EXPECT_TRUE(t.Rig.View.Errors.empty());
    // The next round takes the remote away from where it is now, not from its first path.
    last = back;
  }
  // The second remote was selected when the first came back, yet it was not opened: the address
  // decided, not the selection.
  EXPECT_EQ(t.Rig.Backend.Opens(kSecondPath), 0);
}

struct TNotBackCase {
  const char* name;
  // Between the Connect of the first remote and the coming of one at
  // kBackPath under `address`.
  std::function<void(TComingBack&)> meanwhile;
  const char* address;
  bool connectedToSecond;  // at the end
};

class Form1LogicNotBack : public testing::TestWithParam<TNotBackCase> {};

TEST_P(Form1LogicNotBack, NothingConnectsByItself) {
  TComingBack t;
  ASSERT_TRUE(t.Connect());
  // An ASSERT that fails in `meanwhile` leaves the lambda alone, not the test; the failure is
  // still recorded.
  GetParam().meanwhile(t);
  ASSERT_TRUE(t.Come(kBackPath, GetParam().address));
  // Come returned after the notice was dealt with, so an open caused by it would be counted by
  // now.
  EXPECT_EQ(t.Rig.Backend.Opens(kBackPath), 0);
  EXPECT_EQ(t.Rig.Wiimote().Connected(), GetParam().connectedToSecond);
  EXPECT_EQ(t.Rig.Backend.Opens(kSecondPath), GetParam().connectedToSecond ? 1 : 0);
  EXPECT_TRUE(t.Rig.View.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Form1LogicNotBack,
    testing::Values(TNotBackCase{"AfterTheOwnerDisconnected",
                                 [](TComingBack& t) {
                                   // The owner lets the remote go before it goes away, so its
                                   // return is no reason to connect.
                                   t.Rig.Click();
                                   ASSERT_TRUE(t.GoAway(kFirstPath));
                                 },
                                 kAddress, false},
                    TNotBackCase{"AfterAQuitRequestLetItGo",
                                 [](TComingBack& t) {
                                   // QuitRequested disconnects, which counts as the owner's wish
                                   // and not as a loss.
                                   ASSERT_TRUE(t.Rig.Logic->QuitRequested());
                                   ASSERT_TRUE(t.GoAway(kFirstPath));
                                 },
                                 kAddress, false},
                    TNotBackCase{"AnotherRemoteComes", [](TComingBack& t) { ASSERT_TRUE(t.GoAway(kFirstPath)); },
                                 "00:1f:32:00:00:07", false},
                    TNotBackCase{"ARemoteWithoutAddressComes",
                                 [](TComingBack& t) { ASSERT_TRUE(t.GoAway(kFirstPath)); }, "", false},
                    TNotBackCase{"TheOwnerConnectedAnotherMeanwhile",
                                 [](TComingBack& t) {
                                   ASSERT_TRUE(t.GoAway(kFirstPath));
                                   // Looked up after the first entry went, since the second remote
                                   // has moved up from row 1 to row 0.
                                   t.Rig.View.Selection = t.Row(kSecondPath);
                                   // A connection made by hand ends the wait for the lost remote:
                                   // its return must not take the place of this one.
                                   t.Rig.Click();
                                   ASSERT_TRUE(t.Rig.Pump([&] { return t.Rig.View.Caption == "Disconnect"; }));
                                 },
                                 kAddress, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Form1LogicComingBack, ARemoteThatComesBackBeforeItCanBeOpenedIsConnectedOnceItCan) {
  TComingBack t;
  ASSERT_TRUE(t.Connect());
  ASSERT_TRUE(t.GoAway(kFirstPath));
  ASSERT_TRUE(t.Come(kBackPath, kAddress, /*openable=*/false));
  // The Added notice came, but without access there is no try at opening; the wish to connect has
  // to outlast it.
  EXPECT_EQ(t.Rig.Backend.Opens(kBackPath), 0);
  EXPECT_EQ(t.Row(kBackPath), -1);
  t.Rig.Backend.SetOpenable(kBackPath, true);
  // The same path, now openable: one Changed notice both lists the entry and connects it.
  ASSERT_TRUE(t.Rig.Notice(wm::THidDeviceChange::Changed, kBackPath));
  EXPECT_EQ(t.Rig.Backend.Opens(kBackPath), 1);
  EXPECT_EQ(t.Rig.View.Selection, t.Row(kBackPath));
  EXPECT_TRUE(t.Rig.Wiimote().Connected());
}

class Form1LogicTeardown : public testing::TestWithParam<bool> {};

TEST_P(Form1LogicTeardown, ReleasingTheLogicFiresOneDisconnectThatReachesNoControl) {
  const bool connected = GetParam();
  TLogicRig rig;
  if (connected) {
    ASSERT_TRUE(rig.ConnectCalibrated());
    std::vector<TSample> script;
    Append(script, Sample(kRest), 1);
    Append(script, Sample({129, 128, 150}), 1);
    // Looped, so that reports are still coming when the logic is released, which is when a late
    // call could reach the view.
    rig.Remote().SetScript(script, /*loop=*/true);
    ASSERT_TRUE(rig.PumpShowing([&] { return !rig.View.Axes[0].empty(); }));
  }
  int disconnects = 0;
  // -1 is no possible count, so a disconnect that never fires fails the comparison below as well.
  int callsAtDisconnect = -1;
  const wm::TNotifyEvent original = rig.Wiimote().OnDisconnected;
  // The wrapper still calls the logic's own handler: what that does to the view during the release
  // shows in Calls.
  rig.Wiimote().OnDisconnected = [&, original](wm::TObject& sender) {
    ++disconnects;
    callsAtDisconnect = rig.View.Calls;
    original(sender);
  };
  const std::string caption = rig.View.Caption;
  // Taken after the last pump, just before the release, so a rise from here on comes from the
  // teardown.
  const int calls = rig.View.Calls;
  {
    const wmtest::TWatchdog watchdog("releasing the logic");
    rig.Logic.reset();
  }
  // Once in both rows of the table, also when no remote was ever connected.
  EXPECT_EQ(disconnects, 1);
  // No control was touched before the disconnect came; the next check says the same for the
  // handler and what followed it.
  EXPECT_EQ(callsAtDisconnect, calls);
  EXPECT_EQ(rig.View.Calls, calls);
  EXPECT_EQ(rig.View.Caption, caption);
  if (connected) {
    EXPECT_EQ(rig.Backend.Closes(kFirstPath), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Form1LogicTeardown, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ConnectedReportsStreaming" : "NeverConnected"; });

}  // namespace
}  // namespace kyrrowen
