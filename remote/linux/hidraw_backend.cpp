#include "remote/linux/hidraw_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace wm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kWriteWait{1000};
constexpr std::string_view kNodePrefix = "hidraw";
constexpr std::string_view kHidIdKey = "HID_ID=";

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

// One field of HID_ID: hex digits only, nothing else.
std::optional<std::uint32_t> HexField(std::string_view field) {
  if (field.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

struct THidIds {
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
};

// The ids of the first HID_ID=BUS:VENDOR:PRODUCT line of a uevent file.
std::optional<THidIds> ReadHidIds(const std::filesystem::path& uevent) {
  std::ifstream in(uevent);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view value(line);
    if (!value.starts_with(kHidIdKey)) continue;
    value.remove_prefix(kHidIdKey.size());
    const auto first = value.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = value.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto bus = HexField(value.substr(0, first));
    const auto vendor = HexField(value.substr(first + 1, second - first - 1));
    const auto product = HexField(value.substr(second + 1));
    if (!bus || !vendor || !product) return std::nullopt;
    return THidIds{*vendor, *product};
  }
  return std::nullopt;
}

bool CanOpenForReadWrite(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Waits until `fd` can take a write, at most until `deadline`. True also on
// an error condition: the next write then tells what it is.
bool WaitWritable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

class THidrawDevice final : public THidDevice {
 public:
  THidrawDevice(int fd, int wakeFd) : FFd(fd), FWakeFd(wakeFd) {}

  THidrawDevice(const THidrawDevice&) = delete;
  THidrawDevice& operator=(const THidrawDevice&) = delete;

  ~THidrawDevice() override {
    const int fd = FFd.exchange(-1);
    if (fd >= 0) ::close(fd);
    ::close(FWakeFd);
  }

  THidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const int fd = FFd.load();
    if (fd < 0) return {THidReadStatus::Error, 0};
    const Clock::time_point deadline = DeadlineAfter(timeout);
    // A read of 0 bytes could not be told from the end of the stream, so an
    // empty buffer still takes the report (and drops it) through one byte.
    std::array<std::uint8_t, 1> scratch{};
    const std::span<std::uint8_t> target = buffer.empty() ? std::span<std::uint8_t>(scratch) : buffer;

    for (;;) {
      std::array<pollfd, 2> entries{{{fd, POLLIN, 0}, {FWakeFd, POLLIN, 0}}};
      const int ready = ::poll(entries.data(), entries.size(), MillisecondsLeft(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return WaitOutGone(deadline);
      }
      if (ready == 0) return {THidReadStatus::Timeout, 0};
      if ((entries[1].revents & POLLIN) != 0) {
        ConsumeWake();
        return {THidReadStatus::Interrupted, 0};
      }
      const short events = entries[0].revents;
      if ((events & POLLIN) != 0) {
        const ssize_t got = ::read(fd, target.data(), target.size());
        if (got > 0) {
          const auto size = std::min(static_cast<std::size_t>(got), buffer.size());
          return {THidReadStatus::Ok, size};
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // 0 bytes: the far end of a socket closed; ENODEV, EIO and the rest:
        // the device is gone or unusable.
        return WaitOutGone(deadline);
      }
      if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) return WaitOutGone(deadline);
    }
  }

  bool Write(std::span<const std::uint8_t> report) override {
    const int fd = FFd.load();
    if (fd < 0) return false;
    for (int attempt = 0;; ++attempt) {
      const ssize_t sent = WriteOnce(fd, report);
      if (sent >= 0) return static_cast<std::size_t>(sent) == report.size();
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (attempt > 0) return false;
      if (!WaitWritable(fd, Clock::now() + kWriteWait)) return false;
    }
  }

  void WakeReader() override {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) already wakes the reader.
    [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
  }

  bool Close() override {
    const int fd = FFd.exchange(-1);
    if (fd < 0) return true;  // released before; nothing left to close
    return ::close(fd) == 0;
  }

 private:
  static ssize_t WriteOnce(int fd, std::span<const std::uint8_t> report) {
    for (;;) {
      const ssize_t sent = ::write(fd, report.data(), report.size());
      if (sent >= 0 || errno != EINTR) return sent;
    }
  }

  void ConsumeWake() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(FWakeFd, &count, sizeof count);
  }

  // The device is gone: returning at once would let a reader loop spin, so
  // the rest of the wait is spent on the wake-up descriptor alone.
  THidReadResult WaitOutGone(Clock::time_point deadline) const {
    for (;;) {
      pollfd entry{FWakeFd, POLLIN, 0};
      const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
      if (ready > 0) {
        ConsumeWake();
        return {THidReadStatus::Interrupted, 0};
      }
      if (ready == 0) return {THidReadStatus::Error, 0};
      if (errno != EINTR) {
        std::this_thread::sleep_until(deadline);
        return {THidReadStatus::Error, 0};
      }
    }
  }

  // Read (reader thread) and Write and Close (main thread) share only this.
  std::atomic<int> FFd;
  // Open from construction to destruction, so a late WakeReader never
  // writes to a descriptor that has been reused.
  const int FWakeFd;
};

}  // namespace

THidrawBackend::THidrawBackend(std::filesystem::path sysfsRoot, std::filesystem::path devRoot)
    : FSysfsRoot(std::move(sysfsRoot)), FDevRoot(std::move(devRoot)) {}

std::vector<std::string> THidrawBackend::ListDevices(std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<std::pair<unsigned, std::string>> found;
  std::error_code ec;
  // The error_code forms throw nothing; an entry that cannot be read ends
  // the walk with what was found so far.
  for (std::filesystem::directory_iterator it(FSysfsRoot / "class" / "hidraw", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    const std::optional<unsigned> number = NodeNumber(name);
    if (!number) continue;
    const std::optional<THidIds> ids = ReadHidIds(entry.path() / "device" / "uevent");
    if (!ids || ids->vendor != vendorId || ids->product != productId) continue;
    std::string node = (FDevRoot / name).string();
    if (!CanOpenForReadWrite(node)) continue;
    found.emplace_back(*number, std::move(node));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (auto& [number, node] : found) paths.push_back(std::move(node));
  return paths;
}

std::unique_ptr<THidDevice> THidrawBackend::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  return AdoptDescriptor(fd);
}

std::unique_ptr<THidDevice> THidrawBackend::AdoptDescriptor(int fd) {
  if (fd < 0) return nullptr;
  // The bounded waits of Read and Write rely on calls that never block.
  const int flags = ::fcntl(fd, F_GETFL);
  const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 || wakeFd < 0) {
    if (wakeFd >= 0) ::close(wakeFd);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<THidrawDevice>(fd, wakeFd);
}

THidBackend& SystemHidBackend() {
  static THidrawBackend backend;
  return backend;
}

}  // namespace wm
