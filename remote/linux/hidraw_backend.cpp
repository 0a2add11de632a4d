#include <kyrrowen/remote/linux/hidraw_backend.h>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <kyrrowen/remote/linux/hid_report_descriptor.h>
#include <kyrrowen/remote/linux/sysfs_uevent.h>
#include "unique_fd.h"

namespace wm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kNodePrefix = "hidraw";
// A uevent file is a few hundred bytes; anything past this is not read.
constexpr std::size_t kUeventLimit = 4096;

THidError SystemError(int code) { return {code, std::system_category().message(code)}; }

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// before it; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  // poll takes an int of milliseconds; a longer wait is cut to that.
  const auto bounded = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
  return Clock::now() + std::chrono::milliseconds(bounded);
}

// N of a node named hidrawN.
std::optional<unsigned> NodeNumber(std::string_view name) {
  if (!name.starts_with(kNodePrefix)) return std::nullopt;
  const std::string_view digits = name.substr(kNodePrefix.size());
  if (digits.empty()) return std::nullopt;
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 10);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// The output report lengths the node's report descriptor declares; all 0
// for a descriptor that cannot give one (a socket standing in for a node).
THidOutputLengths NodeOutputLengths(int fd) {
  int size = 0;
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0) return {};
  hidraw_report_descriptor descriptor{};
  descriptor.size = static_cast<std::uint32_t>(std::min<int>(size, HID_MAX_DESCRIPTOR_SIZE));
  if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return {};
  return OutputReportLengths(std::span<const std::uint8_t>(descriptor.value, descriptor.size));
}

bool CanOpenForReadWrite(const std::string& path, THidError& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(errno);
    return false;
  }
  ::close(fd);
  return true;
}

// Waits until `fd` can take a write, at most until `deadline`. True also on
// an error condition: the next write then tells what it is.
bool WaitWritable(int fd, Clock::time_point deadline, THidError& error) {
  for (;;) {
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0) {
      error = SystemError(ETIMEDOUT);
      return false;
    }
    if (errno != EINTR) {
      error = SystemError(errno);
      return false;
    }
  }
}

class THidrawDevice final : public THidDevice {
 public:
  THidrawDevice(int fd, int wakeFd, const THidOutputLengths& outputLengths)
      : FFd(fd), FWakeFd(wakeFd), FOutputLengths(outputLengths) {}

  THidrawDevice(const THidrawDevice&) = delete;
  THidrawDevice& operator=(const THidrawDevice&) = delete;

  ~THidrawDevice() override {
    const int fd = FFd.exchange(-1);
    if (fd >= 0) ::close(fd);
  }

  THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const int fd = FFd.load();
    if (fd < 0) return Failed(EBADF);
    const Clock::time_point deadline = DeadlineAfter(timeout);
    // A read of 0 bytes could not be told from the end of the stream, so an
    // empty buffer still takes the report (and drops it) through one byte.
    std::array<std::uint8_t, 1> scratch{};
    const std::span<std::uint8_t> target = buffer.empty() ? std::span<std::uint8_t>(scratch) : buffer;

    for (;;) {
      std::array<pollfd, 2> entries{{{fd, POLLIN, 0}, {FWakeFd.Get(), POLLIN, 0}}};
      const int ready = ::poll(entries.data(), entries.size(), MillisecondsLeft(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return Failed(errno);
      }
      if (ready == 0) return {THidReadStatus::Timeout, 0, {}};
      if ((entries[1].revents & POLLIN) != 0) {
        ConsumeWake();
        return {THidReadStatus::Interrupted, 0, {}};
      }
      const short events = entries[0].revents;
      if ((events & POLLNVAL) != 0) return Failed(EBADF);
      if ((events & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      // What is still queued comes first; after that the read tells why
      // the device is gone.
      const ssize_t got = ::read(fd, target.data(), target.size());
      if (got > 0) {
        const auto size = std::min(static_cast<std::size_t>(got), buffer.size());
        return {THidReadStatus::Ok, size, {}};
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if ((events & (POLLHUP | POLLERR)) == 0) continue;
        return Gone(ENODEV);
      }
      // 0 bytes: the far end of a socket or pipe closed.
      if (got == 0) return Gone(ENODEV);
      // hidraw answers EIO once its device was removed.
      if (errno == ENODEV || errno == EIO || errno == ENXIO) return Gone(errno);
      return Failed(errno);
    }
  }

  bool Write(std::span<const std::uint8_t> report, THidError& error) override {
    const int fd = FFd.load();
    if (fd < 0) {
      error = SystemError(EBADF);
      return false;
    }
    // The kernel passes a write to the remote as it is: a report goes at
    // the length its descriptor declares, not padded to the buffer's.
    if (!report.empty()) {
      const std::size_t declared = FOutputLengths[report[0]];
      if (declared != 0 && declared < report.size()) report = report.first(declared);
    }
    for (int attempt = 0;; ++attempt) {
      const ssize_t sent = WriteOnce(fd, report);
      if (sent >= 0) {
        if (static_cast<std::size_t>(sent) == report.size()) return true;
        error = SystemError(EIO);  // a report goes whole or not at all
        return false;
      }
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || attempt > 0) {
        error = SystemError(errno);
        return false;
      }
      if (!WaitWritable(fd, Clock::now() + kHidWriteWait, error)) return false;
    }
  }

  void WakeReader() override {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) already wakes the reader.
    [[maybe_unused]] const ssize_t written = ::write(FWakeFd.Get(), &one, sizeof one);
  }

  bool Close(THidError& error) override {
    const int fd = FFd.exchange(-1);
    if (fd < 0) return true;  // released before; nothing left to close
    if (::close(fd) == 0) return true;
    error = SystemError(errno);
    return false;
  }

 private:
  static THidReadResult Failed(int code) { return {THidReadStatus::Error, 0, SystemError(code)}; }
  static THidReadResult Gone(int code) { return {THidReadStatus::Gone, 0, SystemError(code)}; }

  static ssize_t WriteOnce(int fd, std::span<const std::uint8_t> report) {
    for (;;) {
      const ssize_t sent = ::write(fd, report.data(), report.size());
      if (sent >= 0 || errno != EINTR) return sent;
    }
  }

  void ConsumeWake() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(FWakeFd.Get(), &count, sizeof count);
  }

  // Read (reader thread) and Write and Close (main thread) share only this.
  std::atomic<int> FFd;
  // Open from construction to destruction, so a late WakeReader never
  // writes to a descriptor that has been reused.
  const TFd FWakeFd;
  const THidOutputLengths FOutputLengths;  // 0: a report of that id goes whole
};

}  // namespace

THidrawBackend::THidrawBackend(std::filesystem::path sysfsRoot, std::filesystem::path devRoot)
    : FSysfsRoot(std::move(sysfsRoot)), FDevRoot(std::move(devRoot)) {}

std::vector<std::string> THidrawBackend::ListDevices(std::uint16_t vendorId, std::span<const std::uint16_t> productIds,
                                                     std::vector<THidSkippedDevice>& skipped) {
  return PathsOf(ListDeviceInfo(vendorId, productIds, skipped));
}

std::vector<THidDeviceInfo> THidrawBackend::ListDeviceInfo(std::uint16_t vendorId,
                                                           std::span<const std::uint16_t> productIds,
                                                           std::vector<THidSkippedDevice>& skipped) {
  std::vector<std::pair<unsigned, THidDeviceInfo>> found;
  const std::filesystem::path classDir = FSysfsRoot / "class" / "hidraw";
  std::error_code ec;
  // The error_code forms throw nothing; an entry that cannot be read ends
  // the walk with what was found so far.
  for (std::filesystem::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<unsigned> number = NodeNumber(name);
    if (!number) continue;
    const std::string uevent = (it->path() / "device" / "uevent").string();
    std::string text;
    THidError error;
    if (!ReadSmallFile(uevent, kUeventLimit, text, error)) {
      skipped.push_back({uevent, std::move(error)});
      continue;
    }
    const std::optional<THidId> ids = UeventHidId(text);
    if (!ids || ids->Vendor != vendorId || std::ranges::find(productIds, ids->Product) == productIds.end()) continue;
    std::string node = (FDevRoot / name).string();
    if (!CanOpenForReadWrite(node, error)) {
      skipped.push_back({std::move(node), std::move(error)});
      continue;
    }
    found.emplace_back(*number, THidDeviceInfo{std::move(node), static_cast<std::uint16_t>(ids->Product),
                                               std::string(UeventValue(text, "HID_NAME").value_or("")),
                                               std::string(UeventValue(text, "HID_UNIQ").value_or(""))});
  }
  if (ec) skipped.push_back({classDir.string(), SystemError(ec.value())});
  std::ranges::sort(found, {}, [](const auto& entry) { return entry.first; });
  std::vector<THidDeviceInfo> devices;
  devices.reserve(found.size());
  for (auto& [number, device] : found) devices.push_back(std::move(device));
  return devices;
}

std::unique_ptr<THidDevice> THidrawBackend::Open(const std::string& path, THidError& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = SystemError(errno);
    return nullptr;
  }
  return AdoptDescriptor(fd, error);
}

std::unique_ptr<THidDevice> THidrawBackend::AdoptDescriptor(int fd, THidError& error) {
  return AdoptDescriptor(fd, {}, error);
}

std::unique_ptr<THidDevice> THidrawBackend::AdoptDescriptor(int fd, std::span<const std::uint8_t> reportDescriptor,
                                                            THidError& error) {
  if (fd < 0) {
    error = SystemError(EBADF);
    return nullptr;
  }
  // The bounded waits of Read and Write rely on calls that never block.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    error = SystemError(errno);
    ::close(fd);
    return nullptr;
  }
  const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    error = SystemError(errno);
    ::close(fd);
    return nullptr;
  }
  const THidOutputLengths lengths =
      reportDescriptor.empty() ? NodeOutputLengths(fd) : OutputReportLengths(reportDescriptor);
  return std::make_unique<THidrawDevice>(fd, wakeFd, lengths);
}

THidBackend& SystemHidBackend() {
  static THidrawBackend backend;
  return backend;
}

}  // namespace wm
