/*
 * Speaks the /dev/uhid protocol, in which each read or write carries one uhid_event. The
 * constructor registers the device, ReadEvent translates what the kernel sends, and SendInput and
 * RefuseRequest write back. Destroy ends the device but leaves the descriptor open until the
 * destructor. FindHidrawNode needs no device object: it finds the node through sysfs by the serial
 * given at creation.
 */
#include "tests/vm/virtual_remote/uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace vremote {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// An event counts as sent only when it was taken whole; a short write is a failure like an error.
bool WriteEvent(int fd, const uhid_event& event) {
  const ssize_t written = ::write(fd, &event, sizeof event);
  return written == static_cast<ssize_t>(sizeof event);
}

void CopyText(std::span<__u8> to, const std::string& text) {
  std::ranges::fill(to, 0);
  // At most size - 1 characters are copied, so a longer text is cut and the field still ends in a
  // zero.
  std::copy_n(text.begin(), std::min(text.size(), to.size() - 1), to.begin());
}

}  // namespace

TUhidDevice::TUhidDevice(const TUhidDeviceInfo& info, const std::string& uhidPath) {
  FFd = ::open(uhidPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (FFd < 0) ThrowErrno("open " + uhidPath);

  // The event is 4 KiB and more; keep it off the stack.
  auto event = std::make_unique<uhid_event>();
  std::memset(event.get(), 0, sizeof *event);
  event->type = UHID_CREATE2;
  auto& create = event->u.create2;
  CopyText(create.name, info.Name);
  CopyText(create.phys, "kyrrowen-virtual");
  CopyText(create.uniq, info.Uniq);
  // This has to come before the copy into the fixed array rd_data. The descriptor is closed by
  // hand because a constructor that throws does not run the destructor.
  if (info.Descriptor.size() > sizeof create.rd_data) {
    ::close(FFd);
    throw std::system_error(EINVAL, std::generic_category(), "report descriptor too long");
  }
  create.rd_size = static_cast<__u16>(info.Descriptor.size());
  create.bus = info.Bus;
  create.vendor = info.Vendor;
  create.product = info.Product;
  std::ranges::copy(info.Descriptor, create.rd_data);
  if (!WriteEvent(FFd, *event)) {
    // close may overwrite errno, so the cause is saved first.
    const int error = errno;
    ::close(FFd);
    throw std::system_error(error, std::generic_category(), "UHID_CREATE2");
  }
}

TUhidDevice::~TUhidDevice() {
  Destroy();
  ::close(FFd);
}

void TUhidDevice::Destroy() {
  if (FDestroyed) return;
  // Set before the write, so a second call, such as the destructor's, sends nothing, and SendInput
  // refuses from here on.
  FDestroyed = true;
  uhid_event event{};
  event.type = UHID_DESTROY;
  // Closing /dev/uhid destroys the device as well, so a failure here is
  // taken care of by the destructor.
  (void)WriteEvent(FFd, event);
}

std::optional<TUhidEvent> TUhidDevice::ReadEvent() {
  auto raw = std::make_unique<uhid_event>();
  std::memset(raw.get(), 0, sizeof *raw);
  const ssize_t got = ::read(FFd, raw.get(), sizeof *raw);
  if (got < 0) {
    // The descriptor does not block: EAGAIN means the queue is empty, which lets callers read in a
    // loop until nothing comes.
    if (errno == EAGAIN || errno == EINTR) return std::nullopt;
    ThrowErrno("read /dev/uhid");
  }
  if (got == 0) return std::nullopt;

  TUhidEvent event;
  switch (raw->type) {
    case UHID_START:
      event.Kind = TUhidEvent::TKind::Start;
      break;
    case UHID_STOP:
      event.Kind = TUhidEvent::TKind::Stop;
      break;
    case UHID_OPEN:
      event.Kind = TUhidEvent::TKind::Open;
      break;
    case UHID_CLOSE:
      event.Kind = TUhidEvent::TKind::Close;
      break;
    case UHID_OUTPUT: {
      event.Kind = TUhidEvent::TKind::Output;
      // The size comes with the event, so it is capped at the length of the data array before it
      // is used to copy.
      const auto size = std::min<std::size_t>(raw->u.output.size, UHID_DATA_MAX);
      event.Data.assign(raw->u.output.data, raw->u.output.data + size);
      break;
    }
    case UHID_GET_REPORT:
      event.Kind = TUhidEvent::TKind::GetReport;
      // The id has to go back in the reply, which is how the kernel matches the answer to its
      // request.
      event.RequestId = raw->u.get_report.id;
      break;
    case UHID_SET_REPORT:
      event.Kind = TUhidEvent::TKind::SetReport;
      event.RequestId = raw->u.set_report.id;
      break;
    // Other events are returned as Other rather than as nothing, so a caller's read loop does not
    // stop before the queue is empty.
    default:
      break;
  }
  return event;
}

bool TUhidDevice::SendInput(std::span<const std::uint8_t> report) {
  if (FDestroyed || report.size() > UHID_DATA_MAX) return false;
  auto event = std::make_unique<uhid_event>();
  std::memset(event.get(), 0, sizeof *event);
  event->type = UHID_INPUT2;
  // UHID_INPUT2 carries its own length, so the zeroed bytes behind the report are not part of it.
  event->u.input2.size = static_cast<__u16>(report.size());
  std::ranges::copy(report, event->u.input2.data);
  return WriteEvent(FFd, *event);
}

void TUhidDevice::RefuseRequest(const TUhidEvent& request) {
  uhid_event event{};
  if (request.Kind == TUhidEvent::TKind::GetReport) {
    event.type = UHID_GET_REPORT_REPLY;
    event.u.get_report_reply.id = request.RequestId;
    event.u.get_report_reply.err = EIO;
  } else if (request.Kind == TUhidEvent::TKind::SetReport) {
    event.type = UHID_SET_REPORT_REPLY;
    event.u.set_report_reply.id = request.RequestId;
    event.u.set_report_reply.err = EIO;
  } else {
    // Events that are not requests need no reply, so callers may pass in whatever ReadEvent gave
    // them.
    return;
  }
  (void)WriteEvent(FFd, event);
}

std::string TUhidDevice::FindHidrawNode(const std::string& uniq, const std::string& sysfsRoot) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path classDir = fs::path(sysfsRoot) / "class" / "hidraw";
  // With the error code, a class directory that cannot be opened gives an empty loop and so an
  // empty result, not an exception.
  for (const auto& entry : fs::directory_iterator(classDir, error)) {
    std::ifstream uevent(entry.path() / "device" / "uevent");
    for (std::string line; std::getline(uevent, line);) {
      // The whole line must match, so a serial "a" does not find the device with the serial
      // "a-second".
      if (line == "HID_UNIQ=" + uniq) return "/dev/" + entry.path().filename().string();
    }
  }
  return {};
}

}  // namespace vremote
