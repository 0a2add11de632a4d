// What the Windows side's facts mean to the person at the computer, as
// findings of the same form as on Linux: the Bluetooth functions, the
// radio, the remotes Windows remembers, the HID interfaces and the remotes
// that open or not.
#pragma once

#include <vector>

#include "tools/doctor/findings.h"
#include "tools/doctor/windows/bluetooth_survey.h"
#include "tools/doctor/windows/hid_listing.h"

namespace doctor {

std::vector<TFinding> WindowsFindings(const TBluetoothFacts& bluetooth, const THidListing& hid);

}  // namespace doctor
