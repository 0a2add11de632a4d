/*
 * Tests the Linux hidraw backend without a real device. Listing runs against a sysfs tree and a
 * dev folder laid out in a temporary directory, and opening against plain files, folders and a
 * FIFO. Reading, writing, waking and closing use a device that adopted one end of a socket pair
 * while the test plays the remote on the other. Calls that should block run on threads of their
 * own, and guards of ten seconds turn many a hang into a failure. The last test puts the library's
 * connection on top.
 */
#include <kyrrowen/remote/linux/hidraw_backend.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <kyrrowen/remote/wm_device_connection.h>
#include "tests/support/fd.h"
#include "tests/support/hid_printers.h"
#include "tests/support/waiting_thread.h"
#include "tests/support/watchdog.h"
#include "tests/vm/virtual_remote/report_descriptor.h"

namespace wm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// How long a test waits for something that should happen; only ever a guard
// against hanging, never a measure of speed.
constexpr auto kGuard = 10s;
// A Read that the test ends itself (by a wake-up or a report) long before.
constexpr auto kLongRead = std::chrono::milliseconds(30s);

using wmtest::TFd;

// Bytes counting up from `first`, wrapping after 0xFF, so shifted or swapped bytes show.
// Pattern(22, 0x11) runs from 0x11 to 0x26.
Bytes Pattern(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// The cause the backend gives for an errno: the number and the system's text.
THidError Cause(int code) { return {code, std::strerror(code)}; }

// Runs `call` on a thread of its own whose file system user and group are
// nobody's, so that the checks of file permissions hold for root too (the
// thread's credentials end with it).
template <class F>
void AsNobody(F&& call) {
  // On Linux these ids belong to the single thread, so the test's own thread keeps its rights. The
  // join makes the call synchronous, which lets `call` use the caller's locals by reference.
  std::thread([&] {
    // A user other than root is already held to the permissions, so the call then runs with the
    // ids it has.
    if (::geteuid() == 0) {
      ::setfsgid(65534);
      ::setfsuid(65534);
    }
    call();
  }).join();
}

// On this kind of socket one send is one message, which stands for one report. MSG_NOSIGNAL turns
// a closed far end into a failed assertion instead of a SIGPIPE.
void SendAll(const TFd& peer, const Bytes& bytes) {
  ASSERT_EQ(::send(peer.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// The next message on `peer`, or nothing when none came within the guard.
// An empty message with `eof` set means the other end closed.
struct TReceived {
  Bytes bytes;
  bool eof = false;
};
std::optional<TReceived> Receive(const TFd& peer) {
  pollfd entry{peer.Get(), POLLIN, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kGuard).count()));
  if (ready <= 0) return std::nullopt;
  std::array<std::uint8_t, 256> buffer{};
  const ssize_t got = ::recv(peer.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (got < 0) return std::nullopt;
  // No test here sends an empty message, so 0 bytes can be read as the far end having closed.
  return TReceived{Bytes(buffer.begin(), buffer.begin() + got), got == 0};
}

const char* StatusName(THidReadStatus status) {
  switch (status) {
    case THidReadStatus::Ok:
      return "Ok";
    case THidReadStatus::Timeout:
      return "Timeout";
    case THidReadStatus::Interrupted:
      return "Interrupted";
    case THidReadStatus::Gone:
      return "Gone";
    case THidReadStatus::Error:
      return "Error";
  }
  return "?";
}

}  // namespace

// Has to stand in wm itself, outside the unnamed namespace: argument-dependent lookup searches the
// enum's own namespace and does not follow into an unnamed one. Being static keeps it local to
// this file.
static void PrintTo(THidReadStatus status, std::ostream* os) { *os << StatusName(status); }

namespace {

// ---------------------------------------------------------------------------
// Listing from a sysfs tree laid out by the test

enum class TNode { File, Directory, Missing };

// Describes one device: `uevent` is the record in the sysfs tree, `node` is what lies under the
// same name in the dev folder.
struct TNodeLayout {
  unsigned number;
  std::optional<std::string> uevent;  // nothing: the device has no uevent file
  TNode node = TNode::File;
};

// Only HID_ID takes the given ids. MODALIAS names the same vendor and product in each record, so a
// listing that went by it would fail the tests of other ids.
std::string Uevent(const std::string& hidId) {
  return "DRIVER=wiimote\nHID_ID=" + hidId +
         "\nHID_NAME=Nintendo RVL-CNT-01\nHID_PHYS=00:11:22:33:44:55\n"
         "HID_UNIQ=66:77:88:99:aa:bb\nMODALIAS=hid:b0005g0001v0000057Ep00000306\n";
}
const std::string kRemote = Uevent("0005:0000057E:00000306");

// Owns a fresh temporary folder and deletes it at the end. An empty path means that it could not
// be made, which tests check first. Not copyable, as two owners would delete the same folder.
class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "kyrrowen-hidraw-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the string holds the real path only
    // after a success.
    if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  ~TTempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!FPath.empty()) fs::remove_all(FPath, ec);
  }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

// A sysfs tree shaped like the kernel's: class/hidraw/hidrawN is a link into
// devices/, whose `device` link leads to the HID device and its uevent. The
// nodes lie in a dev folder beside it.
class TSysfsTree {
 public:
  TSysfsTree() {
    // With an empty base path the folders below would be relative and end up in the current
    // directory.
    if (!Made()) return;
    fs::create_directories(Sys() / "class" / "hidraw");
    fs::create_directories(Dev());
  }

  bool Made() const { return !FTemp.Path().empty(); }
  fs::path Sys() const { return FTemp.Path() / "sys"; }
  fs::path Dev() const { return FTemp.Path() / "dev"; }
  std::string NodePath(unsigned number) const { return (Dev() / ("hidraw" + std::to_string(number))).string(); }

  // Places the device under `name` and ignores layout.number, which lets a test use names that are
  // no proper node names.
  void AddNamed(const std::string& name, const TNodeLayout& layout) const {
    const fs::path hidDevice = Sys() / "devices" / ("hid-" + name);
    const fs::path hidrawDir = hidDevice / "hidraw" / name;
    fs::create_directories(hidrawDir);
    fs::create_directory_symlink(hidDevice, hidrawDir / "device");
    fs::create_directory_symlink(hidrawDir, Sys() / "class" / "hidraw" / name);
    // Without a record no file is made, so reading it gives ENOENT.
    if (layout.uevent) std::ofstream(hidDevice / "uevent") << *layout.uevent;
    switch (layout.node) {
      case TNode::File:
        // An empty regular file is enough for a node, since the listing only needs to open it for
        // reading and writing.
        std::ofstream(Dev() / name) << "";
        break;
      case TNode::Directory:
        fs::create_directory(Dev() / name);
        break;
      case TNode::Missing:
        break;
    }
  }
  void Add(const TNodeLayout& layout) const { AddNamed("hidraw" + std::to_string(layout.number), layout); }

  // What the listing finds; what it skipped goes to `skipped` when given,
  // and must be nothing otherwise.
  std::vector<std::string> List(std::uint16_t vendor = 0x057E, std::uint16_t product = 0x0306,
                                std::vector<THidSkippedDevice>* skipped = nullptr) const {
    return ListOf(vendor, std::vector<std::uint16_t>{product}, skipped);
  }
  std::vector<std::string> ListOf(std::uint16_t vendor, const std::vector<std::uint16_t>& products,
                                  std::vector<THidSkippedDevice>* skipped = nullptr) const {
    std::vector<THidSkippedDevice> left;
    std::vector<std::string> paths = THidrawBackend(Sys(), Dev()).ListDevices(vendor, products, left);
    if (skipped != nullptr) {
      *skipped = std::move(left);
    } else {
      // A caller that passes no list thereby asserts that nothing was reported as skipped. The
      // message calls front() only when the check fails, so when there is an element.
      EXPECT_TRUE(left.empty()) << left.size() << " skipped, the first " << left.front().path;
    }
    return paths;
  }
  // The path by way of the class folder's link, as the backend reports it, and not the resolved
  // one under devices.
  std::string UeventPath(const std::string& name) const {
    return (Sys() / "class" / "hidraw" / name / "device" / "uevent").string();
  }
  // Lets another user find what is in the tree.
  void OpenToAll() const {
    // mkdtemp makes its folder for the owner alone. Another user needs execute rights to pass
    // through these folders and read rights to list them.
    for (const auto& dir : {FTemp.Path(), Sys(), Dev()})
      fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }

 private:
  TTempDir FTemp;
};

class HidrawListing : public ::testing::Test {
 protected:
  // Stops the test when there is no temporary folder, before anything is laid out.
  void SetUp() override { ASSERT_TRUE(FTree.Made()); }

  fs::path Sys() const { return FTree.Sys(); }
  fs::path Dev() const { return FTree.Dev(); }
  std::string NodePath(unsigned number) const { return FTree.NodePath(number); }
  void AddNamed(const std::string& name, const TNodeLayout& layout) const { FTree.AddNamed(name, layout); }
  void Add(const TNodeLayout& layout) const { FTree.Add(layout); }
  std::vector<std::string> List(std::uint16_t vendor = 0x057E, std::uint16_t product = 0x0306,
                                std::vector<THidSkippedDevice>* skipped = nullptr) const {
    return FTree.List(vendor, product, skipped);
  }

  TSysfsTree FTree;
};

TEST_F(HidrawListing, KeepsExactlyTheDevicesWithBothIds) {
  struct Row {
    const char* hidId;
    bool listed;
  };
  // The rows beyond 16 bits catch a silent cut: 0x0001057E reduced to 16 bits is 0x057E and would
  // match. A row's index is also its node number, which is how the expected paths are built.
  const Row rows[] = {
      {"0005:0000057E:00000306", true},   // Bluetooth
      {"0003:0000057E:00000306", true},   // another bus is no filter
      {"0005:0000057e:00000306", true},   // lower-case hex
      {"0005:0000057E:00000330", false},  // same vendor, another product
      {"0005:0000054C:00000306", false},  // same product, another vendor
      {"0005:00000306:0000057E", false},  // ids swapped
      {"0005:0001057E:00000306", false},  // vendor beyond 16 bits
      {"0005:0000057E:00010306", false},  // product beyond 16 bits
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) Add({static_cast<unsigned>(i), Uevent(rows[i].hidId)});
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(rows); ++i)
    if (rows[i].listed) expected.push_back(NodePath(static_cast<unsigned>(i)));
  EXPECT_EQ(List(), expected);
}

TEST_F(HidrawListing, ListsASetOfProductsInNodeOrderAcrossThem) {
  // Added out of order, with two nodes that no row may list: node 3 has a product that is not
  // asked for, and node 2 an asked product under another vendor.
  Add({4, Uevent("0005:0000057E:00000306")});
  Add({1, Uevent("0005:0000057E:00000330")});
  Add({3, Uevent("0005:0000057E:00000307")});
  Add({0, Uevent("0005:0000057E:00000306")});
  Add({2, Uevent("0005:0000054C:00000330")});
  struct Row {
    std::vector<std::uint16_t> products;
    std::vector<unsigned> nodes;
  };
  const Row rows[] = {
      {{0x0306, 0x0330}, {0, 1, 4}},
      {{0x0330, 0x0306}, {0, 1, 4}},  // the set's order is not the list's
      {{0x0330}, {1}},
      {{0x0306, 0x0306}, {0, 4}},  // a product named twice lists its nodes once
      {{}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.products));
    std::vector<std::string> expected;
    for (const unsigned n : row.nodes) expected.push_back(NodePath(n));
    EXPECT_EQ(FTree.ListOf(0x057E, row.products), expected);
  }
}

TEST_F(HidrawListing, ListsOtherIdsWhenAskedForThem) {
  Add({0, kRemote});
  Add({1, Uevent("0003:0000054C:00000268")});
  EXPECT_EQ(List(0x054C, 0x0268), std::vector<std::string>{NodePath(1)});
  EXPECT_TRUE(List(0x054C, 0x0306).empty());
}

TEST_F(HidrawListing, TellsEachDevicesProductNameAndAddressFromItsRecord) {
  Add({0, kRemote});
  Add({1, "HID_ID=0005:0000057E:00000330\nHID_NAME=Nintendo RVL-CNT-01-TR\nHID_UNIQ=00:1f:32:aa:bb:01\n"});
  Add({2, "HID_ID=0005:0000057E:00000306\n"});                        // neither name nor address
  Add({3, "HID_ID=0005:0000057E:00000306\nHID_NAME=\nHID_UNIQ=\n"});  // both empty, as over uhid
  Add({4, Uevent("0003:0000054C:00000268")});
  std::vector<THidSkippedDevice> skipped;
  // The name comes from HID_NAME and the address from HID_UNIQ, not from HID_PHYS, which holds
  // another address in the first record. A missing line and an empty value both give an empty
  // string, and the device is still listed.
  EXPECT_EQ(THidrawBackend(FTree.Sys(), FTree.Dev())
                .ListDeviceInfo(0x057E, std::vector<std::uint16_t>{0x0306, 0x0330}, skipped),
            (std::vector<THidDeviceInfo>{{NodePath(0), 0x0306, "Nintendo RVL-CNT-01", "66:77:88:99:aa:bb"},
                                         {NodePath(1), 0x0330, "Nintendo RVL-CNT-01-TR", "00:1f:32:aa:bb:01"},
                                         {NodePath(2), 0x0306, "", ""},
                                         {NodePath(3), 0x0306, "", ""}}));
  EXPECT_TRUE(skipped.empty());
}

TEST_F(HidrawListing, SaysWhyADeviceWithoutItsRecordWasSkipped) {
  Add({0, std::nullopt});
  Add({1, kRemote});
  std::vector<THidSkippedDevice> skipped;
  EXPECT_EQ(List(0x057E, 0x0306, &skipped), std::vector<std::string>{NodePath(1)});
  // Names the record and not the node, because the record is what could not be read.
  EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{FTree.UeventPath("hidraw0"), Cause(ENOENT)}}));
}

// A uevent in a laid-out tree that is no regular file: a named pipe would
// hold a blocking open for ever, a folder or a loop of links reads nothing.
TEST_F(HidrawListing, SaysWhyAUeventThatIsNoRegularFileWasSkippedAndNeverWaitsOnIt) {
  // Make gets the path at which the uevent belongs and puts something else there.
  struct TCase {
    const char* What;
    std::function<void(const fs::path&)> Make;
    THidError Expected;
  };
  const TCase cases[] = {
      {"a named pipe",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       {EINVAL, "Not a regular file"}},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, Cause(EISDIR)},
      {"a loop of links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, Cause(ELOOP)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    wmtest::TWatchdog watchdog("listing a tree with a uevent that is no regular file");
    const TSysfsTree tree;
    ASSERT_TRUE(tree.Made());
    // Added without a record, so that the path is free for Make.
    tree.Add({0, std::nullopt});
    c.Make(tree.Sys() / "devices" / "hid-hidraw0" / "uevent");
    // A sound device after the odd one shows that the walk goes on.
    tree.Add({1, kRemote});
    std::vector<THidSkippedDevice> skipped;
    EXPECT_EQ(tree.List(0x057E, 0x0306, &skipped), std::vector<std::string>{tree.NodePath(1)});
    EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{tree.UeventPath("hidraw0"), c.Expected}}));
  }
}

TEST_F(HidrawListing, SkipsDevicesWithoutAWellFormedIdSayingNothing) {
  // The row wider than 32 bits catches an overflow: the low 32 bits of 0x10000000057E are 0x057E,
  // so a parser that wrapped would list the device.
  const std::string rows[] = {
      "",                                                             // empty
      "DRIVER=wiimote\nMODALIAS=hid:b0005g0001v0000057Ep00000306\n",  // no HID_ID line
      "HID_ID=0005:0000057E\n",                                       // two fields
      "HID_ID=0005:0000057E:00000306:0001\n",                         // four fields
      "HID_ID=0005::00000306\n",                                      // empty vendor
      "HID_ID=0005:0000057E:\n",                                      // empty product
      "HID_ID=0005:0000057E:0000030G\n",                              // not hex
      "HID_ID=0005:0x57E:00000306\n",                                 // prefixed
      "HID_ID=0005:0000057E:00000306x\n",                             // trailing junk
      "HID_ID=0005:10000000057E:00000306\n",                          // wider than 32 bits
      "hid_id=0005:0000057E:00000306\n",                              // key in lower case
      "X_HID_ID=0005:0000057E:00000306\n",                            // key not at line start
  };
  for (const auto& uevent : rows) {
    SCOPED_TRACE(uevent);
    const TSysfsTree tree;
    ASSERT_TRUE(tree.Made());
    // Node 0 has a file that opens, so only its record can keep it off the list. As List gets no
    // place for skipped devices, it also checks that none was reported.
    tree.Add({0, uevent});
    tree.Add({1, kRemote});
    // The bad entry is skipped and the walk goes on past it.
    EXPECT_EQ(tree.List(), std::vector<std::string>{tree.NodePath(1)});
  }
}

TEST_F(HidrawListing, SkipsAnEntryWithoutDeviceLink) {
  // A plain folder with no `device` link in it, so the path to the record leads nowhere although
  // the node itself exists.
  fs::create_directories(Sys() / "class" / "hidraw" / "hidraw0");
  std::ofstream(Dev() / "hidraw0") << "";
  Add({1, kRemote});
  std::vector<THidSkippedDevice> skipped;
  EXPECT_EQ(List(0x057E, 0x0306, &skipped), std::vector<std::string>{NodePath(1)});
  EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{FTree.UeventPath("hidraw0"), Cause(ENOENT)}}));
}

TEST_F(HidrawListing, OrdersByNodeNumber) {
  // Two-digit numbers tell numeric order from text order, in which hidraw10 would come before
  // hidraw2.
  for (const unsigned number : {10u, 2u, 9u, 0u, 11u, 1u}) Add({number, kRemote});
  EXPECT_EQ(List(),
            (std::vector<std::string>{NodePath(0), NodePath(1), NodePath(2), NodePath(9), NodePath(10), NodePath(11)}));
}

TEST_F(HidrawListing, SkipsNodesThatCannotBeOpenedForReadingAndWritingSayingWhy) {
  Add({0, kRemote, TNode::File});
  Add({1, kRemote, TNode::Directory});
  Add({2, kRemote, TNode::Missing});
  Add({3, kRemote, TNode::File});
  Add({4, Uevent("0003:0000054C:00000268"), TNode::Missing});  // another device: not said
  std::vector<THidSkippedDevice> skipped;
  EXPECT_EQ(List(0x057E, 0x0306, &skipped), (std::vector<std::string>{NodePath(0), NodePath(3)}));
  // Sorted here so that the test does not depend on the order in which skipped devices are
  // reported.
  std::sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{NodePath(1), Cause(EISDIR)}, {NodePath(2), Cause(ENOENT)}}));
}

TEST_F(HidrawListing, SaysPermissionDeniedForWhatItMayNotOpenOrRead) {
  Add({0, kRemote});
  Add({1, kRemote});
  Add({2, kRemote});
  FTree.OpenToAll();
  // Each of the three devices fails or passes for one reason: node 0 may not be opened, the record
  // of node 1 may not be read, and node 2 is open to everyone whatever the umask was.
  fs::permissions(NodePath(0), fs::perms::none);
  fs::permissions(FTree.UeventPath("hidraw1"), fs::perms::none);
  fs::permissions(NodePath(2), fs::perms::all);
  std::vector<std::string> found;
  std::vector<THidSkippedDevice> skipped;
  // Root would pass over the missing permissions and list all three.
  AsNobody([&] { found = List(0x057E, 0x0306, &skipped); });
  EXPECT_EQ(found, std::vector<std::string>{NodePath(2)});
  std::sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{NodePath(0), Cause(EACCES)},
                                                     {FTree.UeventPath("hidraw1"), Cause(EACCES)}}));
}

TEST_F(HidrawListing, IgnoresEntriesNotNamedAfterAHidrawNode) {
  // Each has a valid record and a node that opens, so the name alone has to rule it out. A prefix
  // check would let hidrawx and hidraw1a through.
  for (const char* name : {"hidraw", "hidrawx", "hidraw1a", "hiddev0", "foo"}) AddNamed(name, {0, kRemote});
  Add({4, kRemote});
  EXPECT_EQ(List(), std::vector<std::string>{NodePath(4)});
}

TEST(HidrawListingWithoutTree, FindsNothingWhenThereIsNoHidrawClassAndSaysSo) {
  TTempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  fs::create_directories(temp.Path() / "sys" / "class");
  // The first tree has a class folder without hidraw in it, the second does not exist at all. Both
  // are to be reported as the same missing hidraw folder.
  for (const fs::path& sys : {temp.Path() / "sys", temp.Path() / "absent"}) {
    SCOPED_TRACE(sys.string());
    std::vector<THidSkippedDevice> skipped;
    const std::uint16_t product = 0x0306;
    EXPECT_TRUE(THidrawBackend(sys, temp.Path()).ListDevices(0x057E, {&product, 1}, skipped).empty());
    EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{(sys / "class" / "hidraw").string(), Cause(ENOENT)}}));
  }
}

// ---------------------------------------------------------------------------
// Opening a node by path

TEST(HidrawOpen, OpensOnlyWhatCanBeReadAndWrittenAndSaysWhyNot) {
  TTempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  // Lets the other user pass through the folder to the entries, so that each row fails for its own
  // reason and not at the folder.
  fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::others_exec);
  std::ofstream(temp.Path() / "file") << "";
  std::ofstream(temp.Path() / "locked") << "";
  fs::permissions(temp.Path() / "file", fs::perms::all);
  // The owner can read it but not write it, so a backend that settled for reading alone would open
  // it when the tests run as an ordinary user.
  fs::permissions(temp.Path() / "locked", fs::perms::owner_read);
  fs::create_directory(temp.Path() / "folder");
  struct Row {
    std::string path;
    int errorCode;  // 0: it opens
  };
  const Row rows[] = {
      {(temp.Path() / "file").string(), 0},
      {(temp.Path() / "locked").string(), EACCES},
      {(temp.Path() / "folder").string(), EISDIR},
      {(temp.Path() / "absent").string(), ENOENT},
      {(temp.Path() / "file" / "below").string(), ENOTDIR},
      {"", ENOENT},
  };
  THidrawBackend backend(temp.Path(), temp.Path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    AsNobody([&] {
      // New for each row, so that a cause left from the row before cannot satisfy the check.
      THidError error;
      const std::unique_ptr<THidDevice> device = backend.Open(row.path, error);
      EXPECT_EQ(device != nullptr, row.errorCode == 0);
      EXPECT_EQ(error, row.errorCode == 0 ? THidError{} : Cause(row.errorCode));
    });
  }
}

TEST(HidrawOpen, OpenedNodeCarriesReportsBothWays) {
  // A FIFO opened for reading and writing hands back what was written to it.
  TTempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const fs::path fifo = temp.Path() / "hidraw0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  THidError error;
  const std::unique_ptr<THidDevice> device = THidrawBackend(temp.Path(), temp.Path()).Open(fifo.string(), error);
  ASSERT_NE(device, nullptr);

  std::array<std::uint8_t, 22> buffer{};
  // Opening the FIFO both ways makes the device its own writer, so the empty FIFO gives a timeout
  // and not a hang-up.
  EXPECT_EQ(device->Read(buffer, 20ms).status, THidReadStatus::Timeout);
  const Bytes report = Pattern(22, 0x11);
  ASSERT_TRUE(device->Write(report, error));
  EXPECT_EQ(error, THidError{});
  const THidReadResult result = device->Read(buffer, std::chrono::milliseconds(kGuard));
  ASSERT_EQ(result.status, THidReadStatus::Ok);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + result.size), report);
}

TEST(HidrawAdopt, RefusesADescriptorThatIsNotOpen) {
  // One number that can never be valid, and one so high that no open descriptor is expected there.
  for (const int fd : {-1, 1 << 20}) {
    SCOPED_TRACE(fd);
    THidError error;
    EXPECT_EQ(THidrawBackend::AdoptDescriptor(fd, error), nullptr);
    EXPECT_EQ(error, Cause(EBADF));
  }
}

// ---------------------------------------------------------------------------
// A device on one end of a SOCK_SEQPACKET pair; the test plays the remote on
// the other end.

class HidrawDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<int, 2> fds{};
    // SOCK_SEQPACKET keeps message boundaries, so one read takes one report, as on a hidraw node.
    // A stream socket could join two reports.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()), 0);
    // Only the number is kept. The device closes the descriptor, and tests use the number to copy
    // it or to close it from outside.
    FDeviceFd = fds[0];
    FPeer = TFd(fds[1]);
    THidError error;
    FDevice = THidrawBackend::AdoptDescriptor(fds[0], error);
    ASSERT_NE(FDevice, nullptr);
  }

  bool Write(const Bytes& report) { return FDevice->Write(report, FWriteError); }
  // A read into `buffer` on a thread of its own, waiting in poll when this
  // returns.
  std::future<THidReadResult> WaitingRead(std::span<std::uint8_t> buffer) {
    bool waiting = false;
    // The span is copied into the thread but still points to the caller's array, which therefore
    // has to live until the read has ended.
    auto read = wmtest::StartWaiting([this, buffer] { return FDevice->Read(buffer, kLongRead); }, waiting);
    EXPECT_TRUE(waiting) << "the read never waited";
    return read;
  }
  bool Close() { return FDevice->Close(FCloseError); }

  // Fills the device's send queue (through a second descriptor of the same
  // socket) until a write would block.
  void FillSendQueue() {
    // A duplicate shares the socket and its send queue, so what is set and sent here applies to
    // the device as well. Closing the twin leaves the device's descriptor open.
    TFd twin(::dup(FDeviceFd));
    ASSERT_GE(twin.Get(), 0);
    const int small = 1;  // the kernel rounds this up to its minimum
    ASSERT_EQ(::setsockopt(twin.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    const Bytes filler(22, 0xEE);
    // The bound only keeps a queue that never fills from looping for ever.
    for (int i = 0; i < 100000; ++i) {
      // Non-blocking for this one call. Setting O_NONBLOCK on the twin would change the device's
      // descriptor too, since duplicates share that flag.
      if (::send(twin.Get(), filler.data(), filler.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
        ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
        return;
      }
    }
    FAIL() << "the send queue never filled";
  }

  // Reads from the peer until `wanted` arrives; false when it does not.
  bool DrainUntil(const Bytes& wanted) {
    // Messages before the wanted one, such as the filler, are taken and dropped, and that is what
    // makes room in the queue.
    for (;;) {
      const std::optional<TReceived> got = Receive(FPeer);
      if (!got || got->eof) return false;
      if (got->bytes == wanted) return true;
    }
  }

  std::array<std::uint8_t, 22> Buffer(std::uint8_t fill = 0xAA) const {
    std::array<std::uint8_t, 22> buffer{};
    // The default fill occurs in none of the reports used with it, so bytes that a read left alone
    // can be told from received ones.
    buffer.fill(fill);
    return buffer;
  }

  int FDeviceFd = -1;  // owned by FDevice
  TFd FPeer;
  std::unique_ptr<THidDevice> FDevice;
  THidError FWriteError;  // of the last failed Write
  THidError FCloseError;  // of the last failed Close
};

TEST_F(HidrawDevice, ReadsEachReportAtItsOwnLengthAndLeavesTheRestOfTheBuffer) {
  for (const std::size_t length : {1u, 7u, 21u, 22u, 30u}) {
    SCOPED_TRACE(length);
    const Bytes report = Pattern(length, 0x20);
    SendAll(FPeer, report);
    auto buffer = Buffer();
    const THidReadResult result = FDevice->Read(buffer, std::chrono::milliseconds(kGuard));
    ASSERT_EQ(result.status, THidReadStatus::Ok);
    // The report of 30 bytes is cut to the 22 of the buffer. For one of 7 bytes, the other 15 have
    // to keep the fill.
    const std::size_t kept = std::min(length, buffer.size());
    ASSERT_EQ(result.size, kept);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kept), Bytes(report.begin(), report.begin() + kept));
    EXPECT_EQ(Bytes(buffer.begin() + kept, buffer.end()), Bytes(buffer.size() - kept, 0xAA));
  }
}

TEST_F(HidrawDevice, ReadsQueuedReportsOneByOneAfterACutOne) {
  SendAll(FPeer, Pattern(30, 0x40));
  SendAll(FPeer, Bytes(7, 0x20));
  auto buffer = Buffer(0);
  ASSERT_EQ(FDevice->Read(buffer, 0ms).size, 22u);
  buffer = Buffer(0);
  // The 8 bytes cut from the first report must not turn up here as a report of their own.
  const THidReadResult second = FDevice->Read(buffer, 0ms);
  ASSERT_EQ(second.status, THidReadStatus::Ok);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + second.size), Bytes(7, 0x20));
  EXPECT_EQ(FDevice->Read(buffer, 0ms).status, THidReadStatus::Timeout);
}

TEST_F(HidrawDevice, EmptyBufferTakesAReportWithoutTakingItForTheEnd) {
  SendAll(FPeer, Bytes(7, 0x20));
  SendAll(FPeer, Bytes(3, 0x21));
  // A read of 0 bytes normally marks the end of the device, so with an empty buffer the result has
  // to be told apart from that. The first report is used up and the second stays.
  const THidReadResult dropped = FDevice->Read({}, 0ms);
  EXPECT_EQ(dropped.status, THidReadStatus::Ok);
  EXPECT_EQ(dropped.size, 0u);
  auto buffer = Buffer(0);
  const THidReadResult next = FDevice->Read(buffer, 0ms);
  ASSERT_EQ(next.status, THidReadStatus::Ok);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + next.size), Bytes(3, 0x21));
}

TEST_F(HidrawDevice, TimesOutWhenNothingComes) {
  for (const auto timeout : {0ms, 80ms}) {
    SCOPED_TRACE(timeout.count());
    auto buffer = Buffer();
    const auto start = Clock::now();
    const THidReadResult result = FDevice->Read(buffer, timeout);
    EXPECT_EQ(result.status, THidReadStatus::Timeout);
    EXPECT_EQ(result.size, 0u);
    // Half of the timeout is a lenient lower bound: the wait of 80 ms has to last at least 40,
    // which shows that it waited without depending on exact timers.
    EXPECT_GE(Clock::now() - start, timeout / 2);
    EXPECT_EQ(buffer, Buffer());
  }
}

TEST_F(HidrawDevice, ReportComingDuringTheWaitEndsIt) {
  auto buffer = Buffer(0);
  auto read = WaitingRead(buffer);
  SendAll(FPeer, Bytes(22, 0x33));
  // The guard of 10 s is shorter than the 30 s of the read, so a read that ended by its own
  // timeout would fail here.
  ASSERT_EQ(read.wait_for(kGuard), std::future_status::ready);
  const THidReadResult result = read.get();
  EXPECT_EQ(result.status, THidReadStatus::Ok);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(22, 0x33));
}

TEST_F(HidrawDevice, WakeReaderFromAnotherThreadEndsAWaitingRead) {
  auto buffer = Buffer();
  auto read = WaitingRead(buffer);
  std::thread([&] { FDevice->WakeReader(); }).join();
  ASSERT_EQ(read.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(read.get().status, THidReadStatus::Interrupted);
}

TEST_F(HidrawDevice, WakesBeforeAReadEndItOnceAndLoseNoReport) {
  SendAll(FPeer, Bytes(7, 0x20));
  FDevice->WakeReader();
  FDevice->WakeReader();
  auto buffer = Buffer();
  // The wake-up goes before the report that is already queued, and both calls together count as
  // one.
  EXPECT_EQ(FDevice->Read(buffer, kLongRead).status, THidReadStatus::Interrupted);
  const THidReadResult next = FDevice->Read(buffer, kLongRead);
  EXPECT_EQ(next.status, THidReadStatus::Ok);
  EXPECT_EQ(next.size, 7u);
  // Shows that the second wake-up left nothing behind.
  EXPECT_EQ(FDevice->Read(buffer, 20ms).status, THidReadStatus::Timeout);
}

// Atomic because the handler adds to it on the reader's thread while the test's thread waits for
// it to grow.
std::atomic<int> gSignals{0};
extern "C" void CountSignal(int) { gSignals.fetch_add(1); }

// Installs a handler for SIGUSR1 for the scope, so that a signal interrupts a
// blocking call (EINTR) instead of ending the process.
class TSignalScope {
 public:
  TSignalScope() {
    struct sigaction action {};
    // The flags stay 0, so SA_RESTART is not asked for. The old handler is kept and put back at
    // the end, as the setting holds for the whole process.
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &FOld);
  }
  TSignalScope(const TSignalScope&) = delete;
  TSignalScope& operator=(const TSignalScope&) = delete;
  ~TSignalScope() { ::sigaction(SIGUSR1, &FOld, nullptr); }

 private:
  struct sigaction FOld {};
};

TEST_F(HidrawDevice, SignalsDuringTheWaitDoNotEndIt) {
  const TSignalScope scope;
  auto buffer = Buffer(0);
  THidReadResult result;
  // Stays 0 until the reader has stored its own id, which the checks below use to see whether that
  // thread is in poll.
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid.store(wmtest::ThreadId());
    result = FDevice->Read(buffer, kLongRead);
  });
  // Each signal reaches the read while it waits, and is handled.
  const int before = gSignals.load();
  // One signal at a time: a second SIGUSR1 sent while one is still pending would merge with it,
  // and the count would fall short. So each round waits for the poll, sends, and then waits until
  // the handler has run.
  for (int i = 1; i <= 20; ++i) {
    if (!wmtest::WaitInPoll(tid)) {
      ADD_FAILURE() << "the read does not wait before signal " << i;
      // Leaves the loop and not the test, because the reader still has to be ended and joined;
      // destroying a running std::thread would end the process.
      break;
    }
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    const auto deadline = Clock::now() + kGuard;
    while (gSignals.load() < before + i && Clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(gSignals.load(), before + i) << "signal " << i << " was not handled";
  }
  EXPECT_TRUE(wmtest::WaitInPoll(tid));
  SendAll(FPeer, Bytes(22, 0x31));
  // The join has to come before `result` and `buffer` are read, since the other thread writes
  // both.
  reader.join();
  EXPECT_EQ(result.status, THidReadStatus::Ok);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(22, 0x31));
}

TEST_F(HidrawDevice, WriteDuringAWaitingReadGoesThroughByteForByte) {
  auto buffer = Buffer();
  auto read = WaitingRead(buffer);
  const Bytes report = Pattern(22, 0x11);
  EXPECT_TRUE(Write(report));
  // The report arrives while the read on the other thread is still blocked, so a Write that waited
  // for a running Read to finish would fail here.
  const std::optional<TReceived> got = Receive(FPeer);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, report);
  // The read was still waiting all along.
  FDevice->WakeReader();
  ASSERT_EQ(read.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(read.get().status, THidReadStatus::Interrupted);
}

// A device that knows the remote's report descriptor sends each output
// report at its declared length, its bytes unchanged.
TEST(HidrawDeviceWithDescriptor, SendsEachOutputReportAtTheLengthItsDescriptorDeclares) {
  std::array<int, 2> fds{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()), 0);
  const TFd peer(fds[1]);
  THidError error;
  const std::unique_ptr<THidDevice> device =
      THidrawBackend::AdoptDescriptor(fds[0], vremote::WiimoteReportDescriptor(), error);
  ASSERT_NE(device, nullptr);
  struct Row {
    std::uint8_t id;
    std::size_t given;
    std::size_t sent;
  };
  const Row rows[] = {
      {0x11, 22, 2},  {0x12, 22, 3}, {0x13, 22, 2}, {0x15, 22, 2},
      {0x16, 22, 22}, {0x17, 22, 7}, {0x1A, 22, 2}, {0x10, 22, 22},  // not declared: whole
      {0x33, 22, 22},                                                // an input report's id: whole
      {0x17, 5, 5},                                                  // shorter than declared: as given
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(row.id) << " of " << std::dec << row.given);
    Bytes report = Pattern(row.given, 0x40);
    // Replaces the first byte of the pattern, since the id picks the length. With id 0x17 and 22
    // bytes given, the far end has to get the first 7.
    report[0] = row.id;
    ASSERT_TRUE(device->Write(report, error)) << error.message;
    const std::optional<TReceived> got = Receive(peer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, Bytes(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(row.sent)));
  }
}

TEST_F(HidrawDevice, WriteWaitsForRoomAndThenSends) {
  FillSendQueue();
  const Bytes report = Pattern(22, 0x12);
  bool waiting = false;
  auto write = wmtest::StartWaiting([&] { return Write(report); }, waiting);
  EXPECT_TRUE(waiting) << "the write never waited for room";
  // Taking the filler off the far end makes the room that the write waits for. The report arrives
  // last, behind everything queued before it.
  EXPECT_TRUE(DrainUntil(report));
  ASSERT_EQ(write.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(write.get());
}

TEST_F(HidrawDevice, WriteFailsWhenNoRoomComes) {
  FillSendQueue();
  const Bytes report = Pattern(22, 0x12);
  auto write = std::async(std::launch::async, [&] { return Write(report); });
  const bool ended = write.wait_for(kGuard) == std::future_status::ready;
  // Needed before the assertion: the destructor of a future from std::async waits for its thread,
  // so leaving the test with the write still blocked would hang.
  if (!ended) DrainUntil(report);  // frees a write that blocks for good
  ASSERT_TRUE(ended);
  EXPECT_FALSE(write.get());
  EXPECT_EQ(FWriteError, Cause(ETIMEDOUT));
}

TEST_F(HidrawDevice, WriteFailsOnceThePeerClosedSayingWhy) {
  FPeer.Reset();
  EXPECT_FALSE(Write(Pattern(22, 0x11)));
  // A write to a closed socket raises SIGPIPE unless that is suppressed or ignored, which would
  // end the test program. Getting the cause back shows that the process lived on.
  EXPECT_EQ(FWriteError, Cause(EPIPE));
}

TEST_F(HidrawDevice, ReportsQueuedBeforeThePeerClosedAreStillRead) {
  SendAll(FPeer, Bytes(22, 0x20));
  SendAll(FPeer, Bytes(7, 0x21));
  FPeer.Reset();
  auto buffer = Buffer();
  EXPECT_EQ(FDevice->Read(buffer, 0ms).status, THidReadStatus::Ok);
  const THidReadResult second = FDevice->Read(buffer, 0ms);
  EXPECT_EQ(second.status, THidReadStatus::Ok);
  EXPECT_EQ(second.size, 7u);
  // Only after both queued reports does the read say that the device is gone, and then without
  // waiting out its 30 s.
  const THidReadResult gone = FDevice->Read(buffer, kLongRead);
  EXPECT_EQ(gone.status, THidReadStatus::Gone);
  EXPECT_EQ(gone.error, Cause(ENODEV));
}

TEST_F(HidrawDevice, AWakeBeforeTheReadOfAVanishedDeviceStillComesFirst) {
  FPeer.Reset();
  FDevice->WakeReader();
  auto buffer = Buffer();
  EXPECT_EQ(FDevice->Read(buffer, kLongRead).status, THidReadStatus::Interrupted);
  // The wake-up is used up by the first read, so the second one sees the closed far end.
  EXPECT_EQ(FDevice->Read(buffer, kLongRead).status, THidReadStatus::Gone);
}

TEST_F(HidrawDevice, CloseMakesLaterReadsAndWritesFail) {
  EXPECT_TRUE(Close());
  const std::optional<TReceived> got = Receive(FPeer);
  ASSERT_TRUE(got.has_value());
  // The far end sees the close, so the descriptor was really released and not just marked as
  // closed.
  EXPECT_TRUE(got->eof);
  // Error at once: a long Read ends well within the guard.
  auto buffer = Buffer();
  auto read = std::async(std::launch::async, [&] { return FDevice->Read(buffer, kLongRead); });
  ASSERT_EQ(read.wait_for(kGuard), std::future_status::ready);
  const THidReadResult result = read.get();
  EXPECT_EQ(result.status, THidReadStatus::Error);
  EXPECT_EQ(result.error, Cause(EBADF));
  EXPECT_FALSE(Write(Pattern(22, 0x11)));
  EXPECT_EQ(FWriteError, Cause(EBADF));
  FDevice->WakeReader();  // harmless after Close
  EXPECT_EQ(FDevice->Read(buffer, 200ms).status, THidReadStatus::Error);
  EXPECT_TRUE(Close());  // nothing is left to release
  // Still as it was created: neither successful Close wrote a cause.
  EXPECT_EQ(FCloseError, THidError{});
}

TEST_F(HidrawDevice, FailedCloseStillLeavesNothingForTheDestructor) {
  ASSERT_EQ(::close(FDeviceFd), 0);  // pulled away behind the device's back
  EXPECT_FALSE(Close());
  EXPECT_EQ(FCloseError, Cause(EBADF));
  auto buffer = Buffer();
  EXPECT_EQ(FDevice->Read(buffer, 200ms).status, THidReadStatus::Error);
  EXPECT_FALSE(Write(Pattern(22, 0x11)));
  // The number is free again; a descriptor that takes it must survive the
  // destructor.
  TFd reused(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // A new descriptor takes the lowest free number, which is the one just closed. The check makes
  // sure of that, as the test would show nothing with another number.
  ASSERT_EQ(reused.Get(), FDeviceFd);
  FDevice.reset();
  // Fails only if the destructor closed the number a second time and so hit a descriptor that is
  // not its own.
  EXPECT_NE(::fcntl(reused.Get(), F_GETFD), -1);
}

TEST_F(HidrawDevice, DestroyingAnOpenDeviceReleasesIt) {
  FDevice.reset();
  const std::optional<TReceived> got = Receive(FPeer);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->eof);
}

// ---------------------------------------------------------------------------
// A far end that goes away: Read gives Error at once, every time, with why;
// the connection above decides how long to wait before it reads again.

// The device's descriptor, with its far end gone or (`keep`) still open but
// sending no more.
struct TFarEnd {
  // -1 when the pair could not be made. Otherwise the test hands it to AdoptDescriptor, after
  // which the device owns it.
  int device = -1;
  TFd keep;
};

struct TVanishRow {
  const char* name;
  // A function rather than a ready pair, so the descriptors are made when the test runs and not
  // when the rows are registered.
  TFarEnd (*make)();
  THidError cause;
};

TFarEnd PeerClosed() {
  std::array<int, 2> fds{-1, -1};
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()) != 0) return {};
  ::close(fds[1]);
  return {fds[0], TFd()};
}

TFarEnd PeerStoppedSending() {
  // Reads give 0 bytes, but there is no hang-up.
  std::array<int, 2> fds{-1, -1};
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()) != 0) return {};
  ::shutdown(fds[1], SHUT_WR);
  // The far end is kept open so that the test sees an end of data without a hang-up; closing it
  // would make this the same case as PeerClosed.
  return {fds[0], TFd(fds[1])};
}

TFarEnd PipeWriterClosed() {
  // A hang-up with nothing to read.
  std::array<int, 2> fds{-1, -1};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return {};
  ::close(fds[1]);
  return {fds[0], TFd()};
}

void PrintTo(const TVanishRow& row, std::ostream* os) { *os << row.name; }

class HidrawVanished : public ::testing::TestWithParam<TVanishRow> {};

// The state has to last: twenty reads in a row, each with a timeout of 30 s, must all give Gone
// with the same cause within the guard of 10 s.
TEST_P(HidrawVanished, ReadGivesGoneAtOnceWithItsCause) {
  const TFarEnd farEnd = GetParam().make();
  ASSERT_GE(farEnd.device, 0);
  THidError error;
  const std::unique_ptr<THidDevice> device = THidrawBackend::AdoptDescriptor(farEnd.device, error);
  ASSERT_NE(device, nullptr);
  std::array<std::uint8_t, 22> buffer{};
  // Each read would wait far longer than the guard if it waited at all.
  auto reads = std::async(std::launch::async, [&] {
    std::vector<THidReadResult> results;
    for (int i = 0; i < 20; ++i) results.push_back(device->Read(buffer, kLongRead));
    return results;
  });
  ASSERT_EQ(reads.wait_for(kGuard), std::future_status::ready);
  for (const THidReadResult& result : reads.get()) {
    EXPECT_EQ(result.status, THidReadStatus::Gone);
    EXPECT_EQ(result.size, 0u);
    EXPECT_EQ(result.error, GetParam().cause);
  }
}

INSTANTIATE_TEST_SUITE_P(FarEnds, HidrawVanished,
                         ::testing::Values(TVanishRow{"PeerClosed", PeerClosed, Cause(ENODEV)},
                                           TVanishRow{"PeerStoppedSending", PeerStoppedSending, Cause(ENODEV)},
                                           TVanishRow{"PipeWriterClosed", PipeWriterClosed, Cause(ENODEV)}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// With the library's connection

TEST_F(HidrawListing, TheConnectionListsThroughItAndKeepsWhyAConnectFailed) {
  Add({0, kRemote, TNode::Missing});
  Add({1, kRemote});
  THidrawBackend backend(Sys(), Dev());
  std::vector<std::string> list;
  std::vector<THidSkippedDevice> skipped;
  // The return value counts the listed devices only; the one without a node appears just in
  // `skipped`.
  EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(&list, backend, &skipped), 1);
  EXPECT_EQ(list, std::vector<std::string>{NodePath(1)});
  EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{NodePath(0), Cause(ENOENT)}}));

  TwmDeviceConnection connection(backend);
  EXPECT_FALSE(connection.Connect(NodePath(0)));
  EXPECT_EQ(connection.LastError(), Cause(ENOENT));
  EXPECT_TRUE(connection.Connect(NodePath(1)));
  // LastError tells of the last failure and not of the last call, so it cannot be used to see
  // whether a Connect worked.
  EXPECT_EQ(connection.LastError(), Cause(ENOENT)) << "a success leaves the cause";
}

}  // namespace
}  // namespace wm
