/*
 * Gathers two views of the HID side: the present interfaces as SetupAPI enumerates them, and the
 * Wii Remotes as the backend lists them. The two are read independently, so a failure of the first
 * leaves its reason in the listing and the second is still asked.
 */
#include "tools/doctor/windows/hid_listing.h"

// clang-format off
#include <windows.h>
// After windows.h, whose types it uses.
#include <setupapi.h>
// mingw's hidsdi.h does not declare its functions extern "C" itself.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <cstddef>
#include <cstring>

#include <kyrrowen/remote/windows/win32_device_path.h>
#include <kyrrowen/remote/windows/win32_handle.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include "tools/doctor/windows/bluetooth_functions.h"

namespace doctor {
namespace {

// The ids through a handle that may neither read nor write.
bool Ids(const std::string& path, THidInterface& hid) {
  // Access 0 is enough for the attributes query and asks for no right to read or write reports.
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const wm::TUniqueHandle query(handle);
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  if (!HidD_GetAttributes(query.get(), &attributes)) return false;
  hid.Vendor = attributes.VendorID;
  hid.Product = attributes.ProductID;
  return true;
}

std::vector<THidInterface> Interfaces(std::string& failure) {
  std::vector<THidInterface> found;
  GUID hidGuid{};
  HidD_GetHidGuid(&hidGuid);
  const HDEVINFO set = SetupDiGetClassDevsA(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    failure = ErrorText(GetLastError());
    return found;
  }
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  // The path starts at this offset; sizeof would also count the path's first character and
  // padding.
  constexpr DWORD kHeaderSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data); ++index) {
    DWORD size = 0;
    // Called without a buffer only to learn the size. It reports failure even when that works, so
    // size is what gets checked.
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
    if (size <= kHeaderSize) continue;
    // DWORD elements give the record its alignment, and the count is rounded up: 101 bytes take 26
    // elements, 104 bytes.
    std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* const detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // SetupAPI expects the fixed structure's size here, not that of the whole buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr)) continue;
    THidInterface hid;
    hid.Path =
        wm::DevicePathForm(std::string_view(detail->DevicePath, strnlen(detail->DevicePath, size - kHeaderSize)));
    // An interface that refuses the query is still listed, with IdsKnown false and both ids 0.
    hid.IdsKnown = Ids(hid.Path, hid);
    found.push_back(std::move(hid));
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

}  // namespace

std::vector<std::string> ListRemotes(wm::THidBackend& backend, std::vector<wm::THidSkippedDevice>& skipped) {
  return backend.ListDevices(wm::kWiimoteVendorId, wm::kWiimoteProductIds, skipped);
}

THidListing ListHid(wm::THidBackend& backend) {
  THidListing listing;
  listing.Interfaces = Interfaces(listing.InterfacesFailure);
  listing.Remotes = ListRemotes(backend, listing.Skipped);
  return listing;
}

}  // namespace doctor
