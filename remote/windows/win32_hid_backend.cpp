#include <kyrrowen/remote/windows/win32_hid_backend.h>

// clang-format off
#include <windows.h>
// After windows.h, whose types it uses.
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

#include <kyrrowen/remote/windows/win32_device_path.h>
#include <kyrrowen/remote/windows/win32_error.h>
#include <kyrrowen/remote/windows/win32_handle.h>

namespace wm {
namespace {

constexpr DWORD kOpenAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kOpenShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Enough to ask a device for its ids, granted where reading is not.
constexpr DWORD kQueryAccess = 0;
constexpr const char* kSetupApiLibrary = "setupapi.dll";

TUniqueHandle OpenDevice(const std::string& path, DWORD access = kOpenAccess) {
  HANDLE handle = CreateFileA(path.c_str(), access, kOpenShare, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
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

// A remote that went away: Windows says the device is not connected, wine
// that access is denied on the handle that was open; the far end of a pipe
// that stands in for a device says it broke.
bool IsGone(DWORD code) {
  return code == ERROR_DEVICE_NOT_CONNECTED || code == ERROR_ACCESS_DENIED || code == ERROR_BROKEN_PIPE;
}

class TDevice final : public THidDevice {
 public:
  TDevice(TUniqueHandle file, TUniqueHandle wake) : FFile(file.release()), FWake(std::move(wake)) {}
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;
  ~TDevice() override {
    THidError ignored;
    Close(ignored);
  }

  THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const HANDLE file = FFile.load();
    if (file == nullptr) return Failed(ERROR_INVALID_HANDLE);
    const TUniqueHandle event = CallEvent();
    if (!event) return Failed(GetLastError());
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD got = 0;
    if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped)) {
      if (!GetOverlappedResult(file, &overlapped, &got, FALSE)) return Failed(GetLastError());
      return Completed(buffer, got);
    }
    if (GetLastError() != ERROR_IO_PENDING) return Failed(GetLastError());

    const std::array<HANDLE, 2> waits{event.get(), FWake.get()};
    const DWORD woken =
        WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, WaitMilliseconds(timeout));
    if (woken == WAIT_OBJECT_0) {
      if (!GetOverlappedResult(file, &overlapped, &got, TRUE)) return Failed(GetLastError());
      return Completed(buffer, got);
    }
    const DWORD waitFailure = woken == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
    // The buffer, the record and the event stay until the read has ended. A
    // report that came between the wait and the cancel is returned, not
    // lost; a read that ends cancelled ends with ERROR_OPERATION_ABORTED.
    CancelIo(file);
    if (GetOverlappedResult(file, &overlapped, &got, TRUE) && got > 0) return Completed(buffer, got);
    if (woken == WAIT_TIMEOUT) return {THidReadStatus::Timeout, 0, {}};
    if (woken == WAIT_OBJECT_0 + 1) return {THidReadStatus::Interrupted, 0, {}};
    return Failed(waitFailure);
  }

  bool Write(std::span<const std::uint8_t> report, THidError& error) override {
    const HANDLE file = FFile.load();
    if (file == nullptr) return Fail(ERROR_INVALID_HANDLE, error);
    const TUniqueHandle event = CallEvent();
    if (!event) return Fail(GetLastError(), error);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    if (WriteFile(file, report.data(), static_cast<DWORD>(report.size()), nullptr, &overlapped)) return true;
    if (GetLastError() != ERROR_IO_PENDING) return Fail(GetLastError(), error);
    if (WaitForSingleObject(event.get(), WaitMilliseconds(kHidWriteWait)) != WAIT_OBJECT_0) {
      // Only this thread's I/O on the handle: the reader's read goes on. A
      // write that ends cancelled fails with ERROR_OPERATION_ABORTED.
      CancelIo(file);
    }
    DWORD sent = 0;
    if (!GetOverlappedResult(file, &overlapped, &sent, TRUE)) return Fail(GetLastError(), error);
    return true;
  }

  void WakeReader() override { SetEvent(FWake.get()); }

  bool Close(THidError& error) override {
    const HANDLE file = FFile.exchange(nullptr);
    if (file == nullptr) return true;  // closed before
    if (CloseHandle(file)) return true;
    return Fail(GetLastError(), error);
  }

 private:
  static THidReadResult Failed(DWORD code) {
    return {IsGone(code) ? THidReadStatus::Gone : THidReadStatus::Error, 0, Win32Error(code)};
  }
  static bool Fail(DWORD code, THidError& error) {
    error = Win32Error(code);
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

// The four SetupAPI operations, looked up by name in the library loaded by
// name; all of them or none.
struct TWin32HidBackend::TSetupApi {
  struct TLibraryFree {
    void operator()(HMODULE library) const { FreeLibrary(library); }
  };

  TSetupApi() : Library(LoadLibraryA(kSetupApiLibrary)) {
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
  THidError Failure;
};

TWin32HidBackend::TWin32HidBackend() : FSetupApi(std::make_unique<TSetupApi>()) {}

TWin32HidBackend::~TWin32HidBackend() = default;

bool TWin32HidBackend::SetupApiBound() const { return FSetupApi->Bound(); }

const THidError& TWin32HidBackend::BindingFailure() const { return FSetupApi->Failure; }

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

std::vector<std::string> TWin32HidBackend::ListDevices(std::uint16_t vendorId,
                                                       std::span<const std::uint16_t> productIds,
                                                       std::vector<THidSkippedDevice>& skipped) {
  return PathsOf(ListDeviceInfo(vendorId, productIds, skipped));
}

std::vector<THidDeviceInfo> TWin32HidBackend::ListDeviceInfo(std::uint16_t vendorId,
                                                             std::span<const std::uint16_t> productIds,
                                                             std::vector<THidSkippedDevice>& skipped) {
  std::vector<THidDeviceInfo> devices;
  const TSetupApi& api = *FSetupApi;
  if (!api.Bound()) {
    skipped.push_back({kSetupApiLibrary, api.Failure});
    return devices;
  }
  GUID hidGuid{};
  HidD_GetHidGuid(&hidGuid);
  const HDEVINFO set = api.GetClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    skipped.push_back({"HID device interfaces", LastWin32Error()});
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
      skipped.push_back({record, LastWin32Error()});
      continue;
    }
    // Whole DWORDs keep the record aligned as the structure wants.
    std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* const detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // The structure's own size: 8 on 64-bit Windows, 5 on 32-bit.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!api.GetDeviceInterfaceDetail(set, &interfaceData, detail, size, nullptr, nullptr)) {
      skipped.push_back({record, LastWin32Error()});
      continue;
    }
    const char* const text = detail->DevicePath;
    std::string path = DevicePathForm(std::string_view(text, strnlen(text, size - kHeaderSize)));

    const TUniqueHandle device = OpenDevice(path);
    const THidError openFailure = device ? THidError{} : LastWin32Error();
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
      skipped.push_back({std::move(path), openFailure});
    }
  }
  api.DestroyDeviceInfoList(set);
  return devices;
}

std::unique_ptr<THidDevice> TWin32HidBackend::Open(const std::string& path, THidError& error) {
  TUniqueHandle file = OpenDevice(path);
  if (!file) {
    error = LastWin32Error();
    return nullptr;
  }
  // Auto-reset, not signalled, unnamed.
  TUniqueHandle wake(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  if (!wake) {
    error = LastWin32Error();
    return nullptr;
  }
  return std::make_unique<TDevice>(std::move(file), std::move(wake));
}

THidBackend& SystemHidBackend() {
  static TWin32HidBackend backend;
  return backend;
}

}  // namespace wm
