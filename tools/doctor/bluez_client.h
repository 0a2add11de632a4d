// BlueZ on the system bus (org.bluez: Adapter1, Device1), through sd-bus.
// Every call waits for its answer for at most the time given; a failure
// keeps D-Bus's error name and text. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sd_bus;

namespace doctor {

struct TBusError {
  std::string Name;     // org.bluez.Error.AuthenticationFailed, ...
  std::string Message;  // the text that came with it
};

struct TBluezAdapter {
  std::string Path;  // /org/bluez/hci0
  std::string Address;
  bool Powered = false;
};

struct TBluezDevice {
  std::string Path;
  std::string Adapter;  // the adapter's path
  std::string Address;
  std::string Name;  // empty until BlueZ learned it
  std::uint32_t Class = 0;
  bool Paired = false;
  bool Trusted = false;
  bool Connected = false;
  bool Seen = false;  // found by the discovery running now (it has an RSSI)
};

struct TBluezObjects {
  std::vector<TBluezAdapter> Adapters;
  std::vector<TBluezDevice> Devices;
};

class TBluezClient {
 public:
  using TTimeout = std::chrono::milliseconds;
  static constexpr TTimeout kShort{5000};

  // The system bus (DBUS_SYSTEM_BUS_ADDRESS when set); nothing on failure.
  static std::unique_ptr<TBluezClient> Open(TBusError& error);
  ~TBluezClient();
  TBluezClient(const TBluezClient&) = delete;
  TBluezClient& operator=(const TBluezClient&) = delete;

  // Whether org.bluez has an owner on the bus.
  bool ServiceRunning(TBusError& error);
  // ObjectManager's GetManagedObjects, adapters and devices in path order.
  bool Objects(TBluezObjects& objects, TBusError& error);
  // A method without arguments or answer: StartDiscovery, Pair, Connect, ...
  bool Call(const std::string& path, const std::string& interface, const std::string& method, TTimeout timeout,
            TBusError& error);
  // Adapter1.SetDiscoveryFilter({"Transport": "bredr"}).
  bool FilterBrEdr(const std::string& adapter, TBusError& error);
  bool SetBool(const std::string& path, const std::string& interface, const std::string& property, bool value,
               TBusError& error);

 private:
  explicit TBluezClient(sd_bus* bus) : FBus(bus) {}
  sd_bus* FBus;
};

inline constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
inline constexpr const char* kDeviceInterface = "org.bluez.Device1";

}  // namespace doctor
