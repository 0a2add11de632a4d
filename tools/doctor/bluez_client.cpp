/*
 * Talks to BlueZ through sd-bus and copies the answers into plain structs, so callers keep no
 * pointer into a message. TCall and TMessage release the bus objects whichever return is taken.
 * Failed judges the outcome of a call and Broken the building or reading of a message; both turn a
 * negative sd-bus result into the caller's TBusError. Objects and ReadProperties share one read
 * cursor in the answer: a container can be left only at its end, so whatever is not wanted has to
 * be skipped, not ignored.
 */
#include "tools/doctor/bluez_client.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>

namespace doctor {
namespace {

constexpr const char* kService = "org.bluez";

// Owns an sd_bus_error and an answer.
struct TCall {
  sd_bus_error Error{};  // SD_BUS_ERROR_NULL, whose compound literal is C, not C++
  sd_bus_message* Reply = nullptr;
  // Both calls accept the empty initial state, so a TCall whose call never produced an error or an
  // answer is released the same way.
  ~TCall() {
    sd_bus_error_free(&Error);
    sd_bus_message_unref(Reply);
  }
};

struct TMessage {
  sd_bus_message* M = nullptr;
  ~TMessage() { sd_bus_message_unref(M); }
};

// Returns true on failure, so callers bail out on it. An error sent over D-Bus wins over the
// errno, because its name is what callers compare; the name "errno" marks a failure that came
// without one.
bool Failed(int r, const sd_bus_error& e, TBusError& error) {
  if (r >= 0) return false;
  if (sd_bus_error_is_set(&e)) {
    error = {e.name ? e.name : "", e.message ? e.message : ""};
  } else {
    error = {"errno", std::strerror(-r)};
  }
  return true;
}

// For steps that have no sd_bus_error to look at. error is left untouched on success, so a chain
// of checks keeps the first failure.
bool Broken(int r, TBusError& error) {
  if (r >= 0) return false;
  error = {"org.freedesktop.DBus.Error.InvalidArgs", std::string("unexpected answer: ") + std::strerror(-r)};
  return true;
}

// sd-bus takes its timeouts in microseconds: 5000 ms becomes 5000000.
std::uint64_t Micro(std::chrono::milliseconds t) { return static_cast<std::uint64_t>(t.count()) * 1000; }

// Reads one a{sv} of properties into the adapter or device; the message is
// at the array.
int ReadProperties(sd_bus_message* m, TBluezAdapter* adapter, TBluezDevice* device) {
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  // The result is positive when an entry was entered, 0 at the end of the array and negative on an
  // error, so r must be looked at again after the loop.
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    char type = 0;
    const char* contents = nullptr;
    // Peeking does not move the cursor. It gives the signature inside the variant, which the read
    // below has to name exactly.
    if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
    const std::string k = key;
    const std::string c = contents ? contents : "";
    // Tells whether the variant was consumed. One of another type is skipped further down, since
    // leaving the entry with unread data would fail.
    bool used = false;
    // Strings and object paths both arrive as a char pointer, so they share a branch; c supplies
    // the right signature. The text belongs to the message and is copied into value.
    if (c == "s" || c == "o") {
      const char* text = nullptr;
      if ((r = sd_bus_message_read(m, "v", c.c_str(), &text)) < 0) return r;
      const std::string value = text ? text : "";
      if (adapter && k == "Address") adapter->Address = value;
      if (device && k == "Address") device->Address = value;
      if (device && k == "Name") device->Name = value;
      if (device && k == "Adapter") device->Adapter = value;
      used = true;
    } else if (c == "b") {
      // sd-bus stores a boolean through an int pointer; a bool here would be overrun.
      int value = 0;
      if ((r = sd_bus_message_read(m, "v", "b", &value)) < 0) return r;
      if (adapter && k == "Powered") adapter->Powered = value != 0;
      if (device && k == "Paired") device->Paired = value != 0;
      if (device && k == "Trusted") device->Trusted = value != 0;
      if (device && k == "Connected") device->Connected = value != 0;
      used = true;
    } else if (c == "u") {
      std::uint32_t value = 0;
      if ((r = sd_bus_message_read(m, "v", "u", &value)) < 0) return r;
      if (device && k == "Class") device->Class = value;
      used = true;
    } else if (c == "n" && k == "RSSI") {
      std::int16_t value = 0;
      if ((r = sd_bus_message_read(m, "v", "n", &value)) < 0) return r;
      // The presence of the property is the signal; its value is read just to move the cursor on.
      if (device) device->Seen = true;
      used = true;
    }
    if (!used && (r = sd_bus_message_skip(m, "v")) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

}  // namespace

std::unique_ptr<TBluezClient> TBluezClient::Open(TBusError& error) {
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_system(&bus);
  if (r < 0) {
    error = {"errno", std::strerror(-r)};
    return nullptr;
  }
  // No call waits longer than it asks for.
  sd_bus_set_method_call_timeout(bus, Micro(kShort));
  // The constructor is private, which rules out std::make_unique. From here on the client owns
  // bus.
  return std::unique_ptr<TBluezClient>(new TBluezClient(bus));
}

TBluezClient::~TBluezClient() { sd_bus_flush_close_unref(FBus); }

bool TBluezClient::ServiceRunning(TBusError& error) {
  TCall call;
  // This asks the bus daemon and not BlueZ itself, so the question does not start the service.
  const int r = sd_bus_call_method(FBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", &call.Error, &call.Reply, "s", kService);
  if (Failed(r, call.Error, error)) return false;
  int owned = 0;
  if (Broken(sd_bus_message_read(call.Reply, "b", &owned), error)) return false;
  // The call succeeded, so there is no D-Bus error to pass on; one is made up to tell the caller
  // why the result is false.
  if (owned == 0) error = {"org.freedesktop.DBus.Error.ServiceUnknown", "org.bluez is not on the system bus"};
  return owned != 0;
}

bool TBluezClient::Objects(TBluezObjects& objects, TBusError& error) {
  // Cleared first, so results never mix with an earlier call's. On a false return the lists may be
  // partly filled and unsorted.
  objects = {};
  TMessage request;
  TCall call;
  int r = sd_bus_message_new_method_call(FBus, &request.M, kService, "/", "org.freedesktop.DBus.ObjectManager",
                                         "GetManagedObjects");
  if (Broken(r, error)) return false;
  r = sd_bus_call(FBus, request.M, Micro(kShort), &call.Error, &call.Reply);
  if (Failed(r, call.Error, error)) return false;
  sd_bus_message* m = call.Reply;
  // The answer is a map of object paths, each to a map of interface names, each to a map of
  // properties. The two loops walk the outer levels and ReadProperties the innermost.
  if (Broken(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}"), error)) return false;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
    const char* path = nullptr;
    if (Broken(sd_bus_message_read(m, "o", &path), error)) return false;
    if (Broken(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}"), error)) return false;
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
      const char* interface = nullptr;
      if (Broken(sd_bus_message_read(m, "s", &interface), error)) return false;
      const std::string name = interface;
      if (name == kAdapterInterface) {
        TBluezAdapter adapter;
        adapter.Path = path;
        if (Broken(ReadProperties(m, &adapter, nullptr), error)) return false;
        objects.Adapters.push_back(adapter);
      } else if (name == kDeviceInterface) {
        TBluezDevice device;
        device.Path = path;
        if (Broken(ReadProperties(m, nullptr, &device), error)) return false;
        objects.Devices.push_back(device);
      } else if (Broken(sd_bus_message_skip(m, "a{sv}"), error)) {
        return false;
      }
      if (Broken(sd_bus_message_exit_container(m), error)) return false;
    }
    // r is the inner loop's last result, checked before the interface array is left; the next line
    // leaves the object's entry.
    if (Broken(r, error) || Broken(sd_bus_message_exit_container(m), error)) return false;
    if (Broken(sd_bus_message_exit_container(m), error)) return false;
  }
  if (Broken(r, error)) return false;
  // Gives a stable order whatever order the answer had. Paths compare as text, so hci10 comes
  // before hci2.
  std::ranges::sort(objects.Adapters, {}, &TBluezAdapter::Path);
  std::ranges::sort(objects.Devices, {}, &TBluezDevice::Path);
  return true;
}

bool TBluezClient::Call(const std::string& path, const std::string& interface, const std::string& method,
                        TTimeout timeout, TBusError& error) {
  TMessage request;
  TCall call;
  int r = sd_bus_message_new_method_call(FBus, &request.M, kService, path.c_str(), interface.c_str(), method.c_str());
  if (Broken(r, error)) return false;
  // The wait is the caller's choice, so a slow method can be given longer than kShort. An answer's
  // contents are not read.
  r = sd_bus_call(FBus, request.M, Micro(timeout), &call.Error, &call.Reply);
  return !Failed(r, call.Error, error);
}

bool TBluezClient::FilterBrEdr(const std::string& adapter, TBusError& error) {
  TCall call;
  // The arguments after "a{sv}" follow sd-bus's layout: the number of entries, then the key, the
  // variant's signature and its value.
  const int r = sd_bus_call_method(FBus, kService, adapter.c_str(), kAdapterInterface, "SetDiscoveryFilter",
                                   &call.Error, &call.Reply, "a{sv}", 1, "Transport", "s", "bredr");
  return !Failed(r, call.Error, error);
}

bool TBluezClient::SetBool(const std::string& path, const std::string& interface, const std::string& property,
                           bool value, TBusError& error) {
  TCall call;
  // The variant in "ssv" takes two arguments, its signature "b" and then the value, which sd-bus
  // expects as an int.
  const int r =
      sd_bus_call_method(FBus, kService, path.c_str(), "org.freedesktop.DBus.Properties", "Set", &call.Error,
                         &call.Reply, "ssv", interface.c_str(), property.c_str(), "b", static_cast<int>(value));
  return !Failed(r, call.Error, error);
}

}  // namespace doctor
