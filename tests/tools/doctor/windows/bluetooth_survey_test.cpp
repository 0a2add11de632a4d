// The Bluetooth side read through a scripted stack: the radio, the remotes
// Windows remembers (by name) with their HID service, and the failures.
#include "tools/doctor/windows/bluetooth_survey.h"

#include <gtest/gtest.h>

#include "tests/tools/doctor/windows/fake_bluetooth.h"

namespace doctor {
namespace {

// Serves as a service that is not HID, to fill the list ahead of the one that counts.
constexpr GUID kSerialPort{0x00001101, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};

TEST(BluetoothSurvey, ReadsTheRadioAndTheRemembersRemotesOnly) {
  doctortest::TFakeBluetooth fake;
  fake.Connectable = false;
  // The three flags are remembered, authenticated and connected. The headset has the same ones as
  // the first remote, so only its name can keep it out of the result.
  fake.Devices = {doctortest::Device(L"Nintendo RVL-CNT-01", {1, 2, 3, 4, 5, 6}, true, true, true),
                  doctortest::Device(L"Headset", {7, 7, 7, 7, 7, 7}, true, true, true),
                  doctortest::Device(L"Nintendo RVL-CNT-01-TR", {9, 8, 7, 6, 5, 4}, true, false, false)};
  // More services than the first call's room: asked again.
  fake.Services.assign(20, kSerialPort);
  // HID comes last of 21 services, so HidEnabled is true only if the whole list was fetched and
  // searched.
  fake.Services.push_back(kHidServiceClass);
  const TBluetoothFacts facts = SurveyBluetooth(fake.Functions(), "");
  ASSERT_TRUE(facts.Radio);
  EXPECT_EQ(facts.Radio->Name, "host");
  // Addresses are held lowest byte first and printed highest first: 0x11 to 0x66 in memory reads
  // 66:55:44:33:22:11.
  EXPECT_EQ(AddressText(facts.Radio->Address), "66:55:44:33:22:11");
  EXPECT_FALSE(facts.Radio->Connectable);
  ASSERT_EQ(facts.Remotes.size(), 2u);
  EXPECT_EQ(facts.Remotes[0].Name, "Nintendo RVL-CNT-01");
  EXPECT_EQ(AddressText(facts.Remotes[0].Address), "06:05:04:03:02:01");
  EXPECT_TRUE(facts.Remotes[0].Authenticated);
  EXPECT_TRUE(facts.Remotes[0].Connected);
  EXPECT_TRUE(facts.Remotes[0].HidEnabled);
  EXPECT_EQ(facts.Remotes[1].Name, "Nintendo RVL-CNT-01-TR");
  EXPECT_FALSE(facts.Remotes[1].Authenticated);
  EXPECT_FALSE(facts.Remotes[1].Connected);
  // No inquiry: only what Windows remembers.
  ASSERT_EQ(fake.Searches.size(), 1u);
  EXPECT_FALSE(fake.Searches[0].fIssueInquiry);
  // Both counters are back at zero, so the radio handle and the search were closed after use.
  EXPECT_EQ(fake.OpenRadios, 0);
  EXPECT_EQ(fake.OpenSearches, 0);
}

TEST(BluetoothSurvey, KeepsEachFailuresText) {
  {
    doctortest::TFakeBluetooth fake;
    // The fake's functions would all work here; the failure text alone keeps the survey from
    // searching.
    const TBluetoothFacts facts = SurveyBluetooth(fake.Functions(), "BluetoothFindFirstRadio in x.dll: error 127");
    EXPECT_EQ(facts.BindingFailure, "BluetoothFindFirstRadio in x.dll: error 127");
    EXPECT_TRUE(fake.Searches.empty());
  }
  {
    doctortest::TFakeBluetooth fake;
    fake.RadioPresent = false;
    const TBluetoothFacts facts = SurveyBluetooth(fake.Functions(), "");
    EXPECT_FALSE(facts.Radio);
    EXPECT_EQ(facts.RadioFailure, "");  // no radio is no failure
  }
  {
    doctortest::TFakeBluetooth fake;
    fake.RadioPresent = false;
    // With the default code, no more items, a missing radio is a plain fact. Another code means
    // that the lookup itself failed, and its text is kept.
    fake.RadioFindError = ERROR_CALL_NOT_IMPLEMENTED;
    EXPECT_EQ(SurveyBluetooth(fake.Functions(), "").RadioFailure, doctortest::Cause(120));
  }
  {
    doctortest::TFakeBluetooth fake;
    // The fake has no devices here, so the first search call fails with this code, which goes to
    // RemotesFailure and not to RadioFailure.
    fake.SearchError = ERROR_INVALID_PARAMETER;
    EXPECT_EQ(SurveyBluetooth(fake.Functions(), "").RemotesFailure, doctortest::Cause(87));
  }
  {
    doctortest::TFakeBluetooth fake;
    fake.Devices = {doctortest::Device(L"Nintendo RVL-CNT-01", {1, 2, 3, 4, 5, 6}, true, true, true)};
    // A failed service query does not drop the remote: it stays listed with HidEnabled false and
    // the cause beside it.
    fake.ServicesResult = ERROR_GEN_FAILURE;
    const TBluetoothFacts facts = SurveyBluetooth(fake.Functions(), "");
    ASSERT_EQ(facts.Remotes.size(), 1u);
    EXPECT_FALSE(facts.Remotes[0].HidEnabled);
    EXPECT_EQ(facts.Remotes[0].ServicesFailure, doctortest::Cause(31));
  }
}

}  // namespace
}  // namespace doctor
