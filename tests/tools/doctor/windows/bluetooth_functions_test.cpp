// The binding by name, under wine on the system's own libraries: all or
// none, and each failure with its code and text.
#include "tools/doctor/windows/bluetooth_functions.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/tools/doctor/windows/fake_bluetooth.h"
#include "tools/doctor/windows/bluetooth_survey.h"
#include "tools/doctor/windows/pairing.h"

namespace doctor {
namespace {

// A function added to TBluetoothFunctions has to be added here and in NoneSet, or the tests do not
// notice when it stays unbound.
bool AllSet(const TBluetoothFunctions& f) {
  return f.FindFirstRadio && f.FindRadioClose && f.GetRadioInfo && f.IsConnectable && f.FindFirstDevice &&
         f.FindNextDevice && f.FindDeviceClose && f.EnumerateInstalledServices && f.RemoveDevice &&
         f.AuthenticateDevice && f.SetServiceState && f.CloseRadio;
}

// Not the same as !AllSet: a table bound in part fails both checks, and that is what shows a
// binding to be all or none.
bool NoneSet(const TBluetoothFunctions& f) {
  return !f.FindFirstRadio && !f.FindRadioClose && !f.GetRadioInfo && !f.IsConnectable && !f.FindFirstDevice &&
         !f.FindNextDevice && !f.FindDeviceClose && !f.EnumerateInstalledServices && !f.RemoveDevice &&
         !f.AuthenticateDevice && !f.SetServiceState && !f.CloseRadio;
}

TEST(BluetoothLibrary, BindsEveryFunctionFromBthprops) {
  const TBluetoothLibrary library;
  ASSERT_TRUE(library.Bound()) << library.Failure();
  EXPECT_EQ(library.Library(), "bthprops.cpl");
  EXPECT_TRUE(AllSet(library.Functions()));
}

TEST(BluetoothLibrary, BindsNoneWhenOneIsMissing) {
  // BluetoothApis.dll has no BluetoothAuthenticateDevice.
  const std::array<const char*, 1> names{"BluetoothApis.dll"};
  const TBluetoothLibrary library(names);
  EXPECT_FALSE(library.Bound());
  // 127 is the code for a procedure that was not found. The library itself loaded, so the text
  // names the function and the library it was looked up in.
  EXPECT_EQ(library.Failure(), "BluetoothAuthenticateDevice in BluetoothApis.dll: " + doctortest::Cause(127));
  EXPECT_TRUE(NoneSet(library.Functions()));
}

TEST(BluetoothLibrary, SaysWhyNoLibraryLoads) {
  // Two names, so that the text shows both the order of the attempts and how their failures are
  // joined.
  const std::array<const char*, 2> names{"kyrrowen-missing-1.dll", "kyrrowen-missing-2.dll"};
  const TBluetoothLibrary library(names);
  EXPECT_FALSE(library.Bound());
  // 126 is the code for a module that was not found, so no function is named here: the lookup
  // never began.
  EXPECT_EQ(library.Failure(), "kyrrowen-missing-1.dll: " + doctortest::Cause(126) +
                                   "; kyrrowen-missing-2.dll: " + doctortest::Cause(126));
  EXPECT_TRUE(NoneSet(library.Functions()));
}

// wine has the functions but no Bluetooth stack behind them.
TEST(BluetoothLibrary, WithoutARadioTheSurveyAndThePairingSaySo) {
  const TBluetoothLibrary library;
  ASSERT_TRUE(library.Bound()) << library.Failure();
  const TBluetoothFacts facts = SurveyBluetooth(library.Functions(), library.Failure());
  EXPECT_FALSE(facts.Radio);
  EXPECT_TRUE(facts.Remotes.empty());

  std::vector<TFinding> steps;
  int listings = 0;
  // The listing counts its calls, and the opener and the wait both answer false, so neither can
  // make this run look like a pairing.
  const TPairingSystem system{library.Functions(),
                              [&listings] {
                                ++listings;
                                return std::vector<std::string>{};
                              },
                              [](const std::string&, std::string&) { return false; }, [] { return false; }};
  const TPairingResult result = Pair(system, TPairButton::Sync, [&steps](const TFinding& f) { steps.push_back(f); });
  EXPECT_FALSE(result.Paired);
  // The missing radio is the first step and the last: one finding, with no note about a search
  // after it.
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].Level, TLevel::Problem);
  EXPECT_NE(steps[0].Text.find("radio"), std::string::npos) << steps[0].Text;
  // Not even the listing that is taken before the HID service is enabled was asked for.
  EXPECT_EQ(listings, 0);
}

}  // namespace
}  // namespace doctor
