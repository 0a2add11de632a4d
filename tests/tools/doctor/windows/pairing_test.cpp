// --pair on a scripted Bluetooth stack and HID listing: every step's line,
// the PIN's bytes after SYNC and after 1+2, the removal of an earlier
// pairing, and each failure with the steps after it left undone.
#include "tools/doctor/windows/pairing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tools/doctor/windows/fake_bluetooth.h"
#include "tools/doctor/report.h"

namespace doctor {
namespace {

// The zero byte, printed first, is the last in memory. It makes the PIN after 1+2 end in a null
// character, which is lost if the PIN is ever handled as a terminated string.
constexpr TBluetoothAddress kRemote{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x00};  // 00:E5:D4:C3:B2:A1
constexpr const char* kInterface = R"(\\?\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&0002057e_pid&0306#1)";

// Runs Pair on the fake stack together with a scripted HID listing, opener and wait. The counters
// go on from one Run to the next, so a test that runs more than once has to reset those it depends
// on. The script is public because the failure cases change it through a Pairing&, which protected
// members would not allow from a derived test class.
class Pairing : public testing::Test {
 protected:
  // The flags left at their defaults make this a fresh remote: not remembered, not authenticated,
  // not connected.
  Pairing() { FBluetooth.Devices = {doctortest::Device(L"Nintendo RVL-CNT-01", kRemote)}; }

  // The lines printed, one per step.
  std::vector<std::string> Run(TPairButton button = TPairButton::Sync, int searchSeconds = kDefaultSearchSeconds) {
    const TBluetoothFunctions functions = FBluetooth.Functions();
    const TPairingSystem system{functions,
                                [this] {
                                  // Counts from the very first call. With FInterfaceAt at 3, calls
                                  // 1 and 2 return nothing and call 3 returns FListed.
                                  ++FListings;
                                  // The interface comes with the third listing after the service.
                                  return FListings >= FInterfaceAt ? FListed : std::vector<std::string>{};
                                },
                                [this](const std::string& path, std::string& error) {
                                  // Noted before the answer is given, so FOpened also holds the
                                  // paths that were refused.
                                  FOpened.push_back(path);
                                  error = FOpenError;
                                  return FOpenError.empty();
                                },
                                [this] { return ++FWaits < FWaitLimit; }};
    std::vector<std::string> lines;
    // The findings are collected as they are reported, and the result goes to FResult, so a test
    // can check both after one call.
    FResult = Pair(
        system, button, [&lines](const TFinding& f) { lines.push_back(FormatFinding(f, false)); }, searchSeconds);
    return lines;
  }

 public:
  // The script, which the failure cases change.
  doctortest::TFakeBluetooth FBluetooth;
  std::vector<std::string> FListed{kInterface};
  int FInterfaceAt = 3;  // the first listing is the one before the service
  int FListings = 0;
  int FWaits = 0;
  // The wait returns at once and counts up before it compares: with a limit of 3, the first two
  // calls say to go on and the third says to give up.
  int FWaitLimit = 60;
  std::string FOpenError;
  std::vector<std::string> FOpened;
  TPairingResult FResult;
};

TEST_F(Pairing, PairsAFreshRemoteStepByStepAndEndsWhenItsInterfaceOpens) {
  const std::vector<std::string> lines = Run();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ok: Bluetooth radio host (66:55:44:33:22:11)",
                       "note: searching for a Wii Remote for 10 s",
                       "ok: found Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1)",
                       "ok: paired with Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1) with the radio's address as its PIN "
                       "(SYNC)",
                       "ok: HID service of Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1) enabled",
                       std::string("ok: HID interface ") + kInterface + " opens for reading and writing",
                   }));
  EXPECT_TRUE(FResult.Paired);
  EXPECT_EQ(FResult.Interface, kInterface);
  // A fresh remote has nothing to remove, so the log starts with the authentication. The radio is
  // closed last, since the steps before it need its handle.
  EXPECT_EQ(FBluetooth.Calls, (std::vector<std::string>{"authenticate 00:E5:D4:C3:B2:A1",
                                                        "enable hid 00:E5:D4:C3:B2:A1", "close radio"}));
  EXPECT_EQ(FBluetooth.OpenRadios, 0);
  EXPECT_EQ(FBluetooth.OpenSearches, 0);
  // An inquiry of about 10 s that also returns what Windows remembers.
  ASSERT_EQ(FBluetooth.Searches.size(), 1u);
  EXPECT_TRUE(FBluetooth.Searches[0].fIssueInquiry);
  // 8 units of 1.28 s are 10.24 s, which the note gives as 10 s.
  EXPECT_EQ(FBluetooth.Searches[0].cTimeoutMultiplier, 8);
  EXPECT_TRUE(FBluetooth.Searches[0].fReturnUnknown);
  EXPECT_TRUE(FBluetooth.Searches[0].fReturnRemembered);
}

TEST_F(Pairing, SearchesAsLongAsAsked) {
  // In the inquiry's units of 1.28 s.
  struct TCase {
    int seconds;
    UCHAR units;
    const char* says;
  };
  // The seconds go to the nearest unit and the note tells the time really searched: 30 / 1.28 =
  // 23.4 gives 23 units, and 23 * 1.28 = 29.4 is told as 29 s. For 5 s, 3.9 gives 4 units, or 5.12
  // s; for 1 s, 0.78 gives 1 unit.
  for (const TCase& c : {TCase{1, 1, "for 1 s"}, TCase{5, 4, "for 5 s"}, TCase{30, 23, "for 29 s"}}) {
    SCOPED_TRACE(c.seconds);
    // The fake keeps the searches of all runs, so without this the first entry would be an earlier
    // case's. FListings is not reset: the later runs see the interface before the service is
    // enabled and do not pair, which is why only the search and its note are checked.
    FBluetooth.Searches.clear();
    const std::vector<std::string> lines = Run(TPairButton::Sync, c.seconds);
    ASSERT_EQ(FBluetooth.Searches.size(), 1u);
    EXPECT_EQ(FBluetooth.Searches[0].cTimeoutMultiplier, c.units);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::string("note: searching for a Wii Remote ") + c.says);
  }
}

TEST_F(Pairing, ThePinIsTheHostsAddressAfterSyncAndTheRemotesAfterOneTwo) {
  struct TCase {
    TPairButton button;
    // A wstring and not a pointer, because the second PIN ends in a null character that has to
    // count.
    std::wstring pin;
    const char* says;
  };
  // rgBytes order: the lowest byte first, one byte a character.
  const std::vector<TCase> cases{
      {TPairButton::Sync, std::wstring{L'\x11', L'\x22', L'\x33', L'\x44', L'\x55', L'\x66'}, "(SYNC)"},
      {TPairButton::OneTwo, std::wstring{L'\xA1', L'\xB2', L'\xC3', L'\xD4', L'\xE5', L'\0'}, "(1+2)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.says);
    FBluetooth = {};
    FBluetooth.Devices = {doctortest::Device(L"Nintendo RVL-CNT-01-TR", kRemote)};
    // The listing taken before the service must be empty again. Otherwise the interface would
    // already be there in the second run, would pass for another remote's, and Paired would be
    // false.
    FListings = 0;
    const std::vector<std::string> lines = Run(c.button);
    EXPECT_EQ(FBluetooth.Passkey, c.pin);
    // The length handed over with the passkey: six also when the last character is null.
    EXPECT_EQ(FBluetooth.Passkey.size(), 6u);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[3].find(c.says), std::string::npos) << lines[3];
    EXPECT_TRUE(FResult.Paired);
  }
}

TEST_F(Pairing, RemovesAnEarlierPairingOfTheRemoteFirst) {
  // The two flags set are remembered and authenticated, which make this a remote paired earlier.
  FBluetooth.Devices = {doctortest::Device(L"Nintendo RVL-CNT-01", kRemote, true, true)};
  const std::vector<std::string> lines = Run();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "ok: removed the earlier pairing of Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1)");
  // The removal has to come before the authentication, so the order of the log counts here and not
  // just its content.
  EXPECT_EQ(FBluetooth.Calls, (std::vector<std::string>{"remove 00:E5:D4:C3:B2:A1", "authenticate 00:E5:D4:C3:B2:A1",
                                                        "enable hid 00:E5:D4:C3:B2:A1", "close radio"}));
  EXPECT_TRUE(FResult.Paired);
}

TEST_F(Pairing, TakesTheRemoteThatAnsweredOverOthersAndOverOneWindowsOnlyRemembers) {
  constexpr TBluetoothAddress kOld{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  // The keyboard answered but has the wrong name. The second device has a right name and comes
  // earlier in the list, but is only remembered. The third has a right name and neither flag.
  FBluetooth.Devices = {doctortest::Device(L"Keyboard", {9, 9, 9, 9, 9, 9}),
                        doctortest::Device(L"Nintendo RVL-CNT-01", kOld, true, true),
                        doctortest::Device(L"Nintendo RVL-CNT-01-TR", kRemote)};
  Run();
  // The log's first entry is the authentication of the third device, so the remembered remote did
  // not lose its pairing either.
  EXPECT_EQ(FBluetooth.Calls.front(), "authenticate 00:E5:D4:C3:B2:A1");
  EXPECT_TRUE(FResult.Paired);
}

TEST_F(Pairing, EachFailureSaysWhatToDoAndStopsThere) {
  struct TCase {
    const char* name;
    std::function<void(Pairing&)> script;
    std::string last;                // the last line, whole
    // Once a radio was found, the log ends with its closing whatever failed after that. Only the
    // two cases without a radio have an empty log.
    std::vector<std::string> calls;  // what changed before it
  };
  const std::string again = "run kyrrowen-doctor --pair again";
  const std::vector<TCase> cases{
      {"no radio",
       [](Pairing& t) { t.FBluetooth.RadioPresent = false; },
       "problem: no Bluetooth radio -> plug a Bluetooth adapter in, or switch Bluetooth on in Settings, then " + again,
       {}},
      {"the radio cannot be found",
       [](Pairing& t) {
         t.FBluetooth.RadioPresent = false;
         // This code and not the default one tells a failed lookup from a computer without a
         // radio, and it adds the cause to the line.
         t.FBluetooth.RadioFindError = ERROR_CALL_NOT_IMPLEMENTED;
       },
       "problem: the Bluetooth radio cannot be found: " + doctortest::Cause(120) +
           " -> plug a Bluetooth adapter in, or switch Bluetooth on in Settings, then " + again,
       {}},
      {"its address cannot be read",
       [](Pairing& t) { t.FBluetooth.RadioInfoResult = ERROR_GEN_FAILURE; },
       "problem: the Bluetooth radio's address cannot be read: " + doctortest::Cause(31) +
           " -> unplug the adapter and plug it in again, then " + again,
       {"close radio"}},
      {"no remote answers",
       [](Pairing& t) {
         // The search itself works and finds a device, but none with a remote's name. The next
         // case has no device at all and an error code, which gives a different line.
         t.FBluetooth.Devices = {doctortest::Device(L"Keyboard", {1, 2, 3, 4, 5, 6})};
       },
       "problem: no Nintendo RVL-CNT-01 or RVL-CNT-01-TR answered the search -> press the red SYNC button under the "
       "battery cover so that the LEDs blink, then " +
           again + " at once",
       {"close radio"}},
      {"the search fails",
       [](Pairing& t) {
         t.FBluetooth.Devices.clear();
         t.FBluetooth.SearchError = ERROR_INVALID_PARAMETER;
       },
       "problem: the search for devices failed: " + doctortest::Cause(87) +
           " -> check that Bluetooth is on in Settings, then " + again,
       {"close radio"}},
      {"the earlier pairing stays",
       [](Pairing& t) {
         t.FBluetooth.Devices = {doctortest::Device(L"Nintendo RVL-CNT-01", kRemote, true, true)};
         // The refused removal is still in the log, and no authentication follows: pairing does
         // not go on over a pairing that stays.
         t.FBluetooth.RemoveResult = ERROR_NOT_FOUND;
       },
       "problem: the earlier pairing of Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1) cannot be removed: " +
           doctortest::Cause(1168) + " -> remove the remote in Settings (Bluetooth & devices), then " + again,
       {"remove 00:E5:D4:C3:B2:A1", "close radio"}},
      {"the remote refuses the PIN",
       [](Pairing& t) { t.FBluetooth.AuthenticateResult = ERROR_CANCELLED; },
       "problem: pairing with Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1) failed: " + doctortest::Cause(1223) +
           " -> press the red SYNC button under the battery cover again, then " + again + " while the LEDs blink",
       {"authenticate 00:E5:D4:C3:B2:A1", "close radio"}},
      {"the HID service stays off",
       [](Pairing& t) { t.FBluetooth.ServiceStateResult = ERROR_SERVICE_DOES_NOT_EXIST; },
       "problem: the HID service of Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1) cannot be enabled: " +
           doctortest::Cause(1060) +
           " -> enable it in the remote's properties (Devices and Printers, Services: \"Drivers for keyboard, "
           "mice, etc. (HID)\"), or " +
           again,
       {"authenticate 00:E5:D4:C3:B2:A1", "enable hid 00:E5:D4:C3:B2:A1", "close radio"}},
      {"no interface comes",
       [](Pairing& t) {
         // The interface would come with listing 1000, but the third wait already says to give up.
         t.FInterfaceAt = 1000;
         t.FWaitLimit = 3;
       },
       "problem: no HID interface of Nintendo RVL-CNT-01 (00:E5:D4:C3:B2:A1) appeared -> press 1 and 2 to connect "
       "it; if it does not show up, run kyrrowen-doctor --pair again",
       {"authenticate 00:E5:D4:C3:B2:A1", "enable hid 00:E5:D4:C3:B2:A1", "close radio"}},
      {"the interface does not open",
       [](Pairing& t) {
         // A limit of 5 lets the third listing, which brings the interface, come before the waits
         // run out, so the last line is about opening it and not about a missing interface.
         t.FOpenError = "error 5: Access is denied.";
         t.FWaitLimit = 5;
       },
       std::string("problem: HID interface ") + kInterface +
           " cannot be opened: error 5: Access is denied. -> close programs that use the remote, then run "
           "kyrrowen-doctor",
       {"authenticate 00:E5:D4:C3:B2:A1", "enable hid 00:E5:D4:C3:B2:A1", "close radio"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture object serves all the cases, so what a script may have changed is set back
    // before the next one. A case that changes another field, such as FListed, needs that field
    // reset here too.
    FBluetooth = {};
    FBluetooth.Devices = {doctortest::Device(L"Nintendo RVL-CNT-01", kRemote)};
    FInterfaceAt = 3;
    FListings = 0;
    FWaits = 0;
    FWaitLimit = 60;
    FOpenError.clear();
    // Has to come after the resets, which would undo it, and before Run, which reads the script.
    c.script(*this);
    const std::vector<std::string> lines = Run();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_FALSE(FResult.Paired);
    // Compared whole, so a step carried out after the failed one makes the case fail.
    EXPECT_EQ(FBluetooth.Calls, c.calls);
    EXPECT_EQ(FBluetooth.OpenRadios, 0);
    EXPECT_EQ(FBluetooth.OpenSearches, 0);
  }
}

TEST_F(Pairing, AnInterfaceListedBeforeTheServiceIsAnotherRemotes) {
  const std::string other = R"(\\?\hid#other)";
  FListed = {other};
  // The interface is there from the first listing on, the one before the service is enabled, and
  // nothing new joins it. Pair must not take it for the new remote's, so the run ends when the
  // waits are used up.
  FInterfaceAt = 1;
  FWaitLimit = 3;
  Run();
  EXPECT_FALSE(FResult.Paired);
  // Not even tried: opening it could succeed and make another remote pass for the one just paired.
  EXPECT_TRUE(FOpened.empty());
}

}  // namespace
}  // namespace doctor
