#include "remote/windows/win32_hid_backend.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// mingw's hidsdi.h does not declare its functions extern "C" itself.
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "remote/windows/win32_device_path.h"
#include "remote/windows/win32_handle.h"

namespace wm {
namespace {

constexpr DWORD kWriteWaitMs = 1000;
constexpr DWORD kOpenAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kOpenShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Enough to ask a device for its ids, granted where reading is not.
constexpr DWORD kQueryAccess = 0;

TUniqueHandle OpenDevice(const std::string& path, DWORD access = kOpenAccess) {
  HANDLE handle = CreateFileA(path.c_str(), access, kOpenShare, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return TUniqueHandle(handle);
}

// The event of one read or one write: manual reset, not signalled, unnamed.
TUniqueHandle CallEvent() { return TUniqueHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr)); }

DWORD WaitMilliseconds(std::chrono::milliseconds timeout) {
  // INFINITE is one above the longest finite wait.
  const auto bounded = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1);
  return static_cast<DWORD>(bounded);
}

class TDevice final : public TWin32HidDevice {
 public:
  TDevice(TUniqueHandle file, TUniqueHandle wake) : FFile(file.release()), FWake(std::move(wake)) {}
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;
  ~TDevice() override {
    TWin32Error ignored;
    Close(ignored);
  }

  using TWin32HidDevice::Close;
  using TWin32HidDevice::Read;
  using TWin32HidDevice::Write;

  THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                      TWin32Error& cause) override {
    const HANDLE file = FFile.load();
    if (file == nullptr) {
      cause = Win32Error(ERROR_INVALID_HANDLE);
      return {THidReadStatus::Error, 0, {}};
    }
    const TUniqueHandle event = CallEvent();
    if (!event) return Failed(cause);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD got = 0;
    if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped)) {
      if (!GetOverlappedResult(file, &overlapped, &got, FALSE)) return Failed(cause);
      return Completed(buffer, got);
    }
    if (GetLastError() != ERROR_IO_PENDING) return Failed(cause);

    const std::array<HANDLE, 2> waits{event.get(), FWake.get()};
    const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                                               WaitMilliseconds(timeout));
    if (woken == WAIT_OBJECT_0) {
      if (!GetOverlappedResult(file, &overlapped, &got, TRUE)) return Failed(cause);
      return Completed(buffer, got);
    }
    const TWin32Error waitFailure = woken == WAIT_FAILED ? LastWin32Error() : TWin32Error{};
    // The buffer, the record and the event stay until the read has ended. A
    // report that came between the wait and the cancel is returned, not
    // lost; otherwise the cancelled read's own outcome
    // (ERROR_OPERATION_ABORTED) is the cause of a timeout.
    CancelIo(file);
    if (GetOverlappedResult(file, &overlapped, &got, TRUE)) {
      if (got > 0) return Completed(buffer, got);
    } else {
      cause = LastWin32Error();
    }
    if (woken == WAIT_TIMEOUT) return {THidReadStatus::Timeout, 0, {}};
    if (woken == WAIT_OBJECT_0 + 1) return {THidReadStatus::Interrupted, 0, {}};
    cause = waitFailure;
    return {THidReadStatus::Error, 0, {}};
  }

  bool Write(std::span<const std::uint8_t> report, TWin32Error& cause) override {
    const HANDLE file = FFile.load();
    if (file == nullptr) {
      cause = Win32Error(ERROR_INVALID_HANDLE);
      return false;
    }
    const TUniqueHandle event = CallEvent();
    if (!event) return Fail(cause);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    if (WriteFile(file, report.data(), static_cast<DWORD>(report.size()), nullptr, &overlapped)) return true;
    if (GetLastError() != ERROR_IO_PENDING) return Fail(cause);
    if (WaitForSingleObject(event.get(), kWriteWaitMs) != WAIT_OBJECT_0) {
      // Only this thread's I/O on the handle: the reader's read goes on. A
      // write that ends cancelled fails with ERROR_OPERATION_ABORTED.
      CancelIo(file);
    }
    DWORD sent = 0;
    if (!GetOverlappedResult(file, &overlapped, &sent, TRUE)) return Fail(cause);
    return true;
  }

  void WakeReader() override { SetEvent(FWake.get()); }

  bool Close(TWin32Error& cause) override {
    const HANDLE file = FFile.exchange(nullptr);
    if (file == nullptr) return true;  // closed before
    if (CloseHandle(file)) return true;
    return Fail(cause);
  }

 private:
  static THidReadResult Failed(TWin32Error& cause) {
    cause = LastWin32Error();
    return {THidReadStatus::Error, 0, {}};
  }
  static bool Fail(TWin32Error& cause) {
    cause = LastWin32Error();
    return false;
  }
  static THidReadResult Completed(std::span<std::uint8_t> buffer, DWORD got) {
    return {THidReadStatus::Ok, std::min<std::size_t>(got, buffer.size()), {}};
  }

  // Read (reader thread) and Write and Close (main thread) share only this.
  std::atomic<HANDLE> FFile;
  // Auto-reset: one WakeReader ends one wait, now or the next one. Open from
  // construction to destruction, so a late WakeReader finds it.
  const TUniqueHandle FWake;
};

}  // namespace

THidReadResult TWin32HidDevice::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  TWin32Error cause;
  THidReadResult result = Read(buffer, timeout, cause);
  if (result.status == THidReadStatus::Error) {
    result.error = ToHidError(cause);
    // A remote that went away: Windows says the device is not connected,
    // wine that access is denied on the handle that was open.
    if (cause.code == ERROR_DEVICE_NOT_CONNECTED || cause.code == ERROR_ACCESS_DENIED) {
      result.status = THidReadStatus::Gone;
    }
  }
  return result;
}

bool TWin32HidDevice::Write(std::span<const std::uint8_t> report, THidError& error) {
  TWin32Error cause;
  if (Write(report, cause)) return true;
  error = ToHidError(cause);
  return false;
}

bool TWin32HidDevice::Close(THidError& error) {
  TWin32Error cause;
  if (Close(cause)) return true;
  error = ToHidError(cause);
  return false;
}

// The four SetupAPI operations, looked up by name in the library loaded by
// name; all of them or none.
struct TWin32HidBackend::TSetupApi {
  struct TLibraryFree {
    void operator()(HMODULE library) const { FreeLibrary(library); }
  };

  TSetupApi() : Library(LoadLibraryA("SetupApi.dll")) {
    if (!Library) {
      Failure = LastWin32Error();
      return;
    }
    if (!Bind(GetClassDevs, "SetupDiGetClassDevsA") || !Bind(EnumDeviceInterfaces, "SetupDiEnumDeviceInterfaces") ||
        !Bind(GetDeviceInterfaceDetail, "SetupDiGetDeviceInterfaceDetailA") ||
        !Bind(DestroyDeviceInfoList, "SetupDiDestroyDeviceInfoList")) {
      Failure = LastWin32Error();
      GetClassDevs = nullptr;
      EnumDeviceInterfaces = nullptr;
      GetDeviceInterfaceDetail = nullptr;
      DestroyDeviceInfoList = nullptr;
      Library.reset();
    }
  }

  template <typename TFunction>
  bool Bind(TFunction& function, const char* name) {
    const FARPROC found = GetProcAddress(Library.get(), name);
    // Through the generic function type, as GetProcAddress is meant to be used.
    function = reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(found));
    return found != nullptr;
  }

  bool Bound() const { return Library != nullptr; }

  std::unique_ptr<std::remove_pointer_t<HMODULE>, TLibraryFree> Library;
  decltype(&SetupDiGetClassDevsA) GetClassDevs = nullptr;
  decltype(&SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces = nullptr;
  decltype(&SetupDiGetDeviceInterfaceDetailA) GetDeviceInterfaceDetail = nullptr;
  decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;
  TWin32Error Failure;
};

TWin32HidBackend::TWin32HidBackend() : FSetupApi(std::make_unique<TSetupApi>()) {}

TWin32HidBackend::~TWin32HidBackend() = default;

bool TWin32HidBackend::SetupApiBound() const { return FSetupApi->Bound(); }

const TWin32Error& TWin32HidBackend::BindingFailure() const { return FSetupApi->Failure; }

namespace {

// A string the HID class driver gives of an open device (HidD_GetProductString,
// HidD_GetSerialNumberString), in UTF-8; empty when it gives none.
std::string DeviceString(HANDLE device, BOOLEAN(NTAPI* get)(HANDLE, PVOID, ULONG)) {
  // The driver's strings hold at most 126 characters and their end.
  std::array<wchar_t, 127> text{};
  if (!get(device, text.data(), static_cast<ULONG>(sizeof text))) return {};
  const int length = static_cast<int>(wcsnlen(text.data(), text.size()));
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The ids of the device at `path`, through a handle that may not read.
bool DeviceIds(const std::string& path, HIDD_ATTRIBUTES& attributes) {
  const TUniqueHandle query = OpenDevice(path, kQueryAccess);
  attributes = {};
  attributes.Size = sizeof attributes;
  return query && HidD_GetAttributes(query.get(), &attributes);
}

}  // namespace

std::vector<std::string> TWin32HidBackend::ListDevices(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                                       std::vector<THidSkippedDevice>& skipped) {
  std::vector<std::string> paths;
  for (THidDeviceInfo& device : ListDeviceInfo(vendorId, productIds, skipped)) paths.push_back(std::move(device.path));
  return paths;
}

std::vector<THidDeviceInfo> TWin32HidBackend::ListDeviceInfo(std::uint16_t vendorId,
                                                             std::span<const std::uint16_t> productIds,
                                                             std::vector<THidSkippedDevice>& skipped) {
  std::vector<THidDeviceInfo> devices;
  const TSetupApi& api = *FSetupApi;
  if (!api.Bound()) {
    skipped.push_back({"setupapi.dll", ToHidError(api.Failure)});
    return devices;
  }
  GUID hidGuid{};
  HidD_GetHidGuid(&hidGuid);
  const HDEVINFO set = api.GetClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    skipped.push_back({"HID device interfaces", ToHidError(LastWin32Error())});
    return devices;
  }
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  constexpr DWORD kHeaderSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
  for (DWORD index = 0; api.EnumDeviceInterfaces(set, nullptr, &hidGuid, index, &interfaceData); ++index) {
    const std::string record = "HID device interface " + std::to_string(index);
    DWORD size = 0;
    api.GetDeviceInterfaceDetail(set, &interfaceData, nullptr, 0, &size, nullptr);
    if (size <= kHeaderSize) {
      skipped.push_back({record, ToHidError(LastWin32Error())});
      continue;
    }
    // Whole DWORDs keep the record aligned as the structure wants.
    std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* const detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // The structure's own size: 8 on 64-bit Windows, 5 on 32-bit.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!api.GetDeviceInterfaceDetail(set, &interfaceData, detail, size, nullptr, nullptr)) {
      skipped.push_back({record, ToHidError(LastWin32Error())});
      continue;
    }
    const char* const text = detail->DevicePath;
    std::string path = DevicePathForm(std::string_view(text, strnlen(text, size - kHeaderSize)));

    const TUniqueHandle device = OpenDevice(path);
    const TWin32Error openFailure = device ? TWin32Error{} : LastWin32Error();
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    const bool known = device ? HidD_GetAttributes(device.get(), &attributes) : DeviceIds(path, attributes);
    if (!known || attributes.VendorID != vendorId ||
        std::find(productIds.begin(), productIds.end(), attributes.ProductID) == productIds.end()) {
      continue;
    }
    if (device) {
      devices.push_back({std::move(path), attributes.ProductID, DeviceString(device.get(), HidD_GetProductString),
                         DeviceString(device.get(), HidD_GetSerialNumberString)});
    } else {
      skipped.push_back({std::move(path), ToHidError(openFailure)});
    }
  }
  api.DestroyDeviceInfoList(set);
  return devices;
}

std::unique_ptr<TWin32HidDevice> TWin32HidBackend::Open(const std::string& path, TWin32Error& cause) {
  TUniqueHandle file = OpenDevice(path);
  if (!file) {
    cause = LastWin32Error();
    return nullptr;
  }
  // Auto-reset, not signalled, unnamed.
  TUniqueHandle wake(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  if (!wake) {
    cause = LastWin32Error();
    return nullptr;
  }
  return std::make_unique<TDevice>(std::move(file), std::move(wake));
}

std::unique_ptr<THidDevice> TWin32HidBackend::Open(const std::string& path, THidError& error) {
  TWin32Error cause;
  std::unique_ptr<TWin32HidDevice> device = Open(path, cause);
  if (!device) error = ToHidError(cause);
  return device;
}

THidBackend& SystemHidBackend() {
  static TWin32HidBackend backend;
  return backend;
}

}  // namespace wm
