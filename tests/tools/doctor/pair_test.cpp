// --pair's steps against python3-dbusmock's bluez5 template on a private
// bus: errors, a search that finds nothing, a remote paired already, a node
// that never comes. Skipped where dbus-daemon or dbusmock is missing.
#include "tools/doctor/pair.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/tools/doctor/system_tree.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Runs a command and returns what it wrote to stdout, line ends included, which is why the
// property checks below expect "\n". The exit status is dropped: callers judge by the text, and a
// pipe that does not open looks like a command that printed nothing.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  ::pclose(pipe);
  return out;
}

// Stands in for the device files: each open succeeds, so the tests need no node under Dev and
// their outcome rests on the bus and on sysfs alone.
class TOpensAll : public doctor::TNodeAccess {
 public:
  int OpenReadWrite(const std::filesystem::path&) const override { return 0; }
  std::optional<std::vector<std::uint8_t>> AccessAcl(const std::filesystem::path&) const override { return {}; }
  std::optional<std::set<std::string>> UdevTags(const std::filesystem::path&) const override { return {}; }
  std::uint32_t UserId() const override { return 1000; }
};

// A bus of its own (the system bus for sd-bus and dbusmock) and, on request,
// the mock of org.bluez on it.
class PairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A successful import prints nothing, and 2>&1 turns a Python error into output, so text of
    // any length means that dbusmock is missing. For dbus-daemon it is the reverse: its path is
    // printed only when it exists.
    if (::access(kPython, X_OK) != 0 || Shell(std::string(kPython) + " -c 'import dbusmock' 2>&1").size() > 0 ||
        Shell("command -v dbus-daemon").empty()) {
      GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    }
    // Both values go to descriptor 1, the address on the first line and the process id on the
    // second, so they must be read in this order.
    std::istringstream lines(Shell("dbus-daemon --session --fork --print-address=1 --print-pid=1"));
    std::getline(lines, FAddress);
    lines >> FDaemon;
    // The variable set next must be in place before StartBluez forks, because the mock inherits
    // it, and before Pair opens its client.
    ASSERT_FALSE(FAddress.empty());
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", FAddress.c_str(), 1);
  }
  // Runs after a skipped SetUp too, when both ids are still 0. The checks for > 0 matter: kill
  // with 0 would signal the test's own process group, and with -1, a failed fork, nearly every
  // process of the user.
  void TearDown() override {
    if (FMock > 0) {
      ::kill(FMock, SIGTERM);
      ::waitpid(FMock, nullptr, 0);
    }
    // The daemon put itself in the background with --fork and is no child of this process, so it
    // is signalled but cannot be waited for as the mock is.
    if (FDaemon > 0) ::kill(FDaemon, SIGTERM);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  void StartBluez() {
    // The child replaces itself with Python. If that fails it leaves with _exit, so that it does
    // not run the test program's exit handlers or go on as a second test run.
    FMock = ::fork();
    if (FMock == 0) {
      // Its log of every call stays out of the test's output.
      if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
      ::execl(kPython, kPython, "-m", "dbusmock", "--system", "--template", "bluez5", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The mock needs time to claim its name on the bus, and calls made earlier would fail. This
    // asks up to 200 times with 50 ms between, about 10 s plus the time of the calls, and goes on
    // as soon as "up" is printed.
    for (int i = 0; i < 200 && Shell(Busctl("status org.bluez >/dev/null 2>&1 && echo up")).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The quotes keep the shell from reading special characters in the address. Arguments are passed
  // on as they are, so callers quote their own.
  std::string Busctl(const std::string& arguments) const { return "busctl --address='" + FAddress + "' " + arguments; }
  std::string Mock(const std::string& arguments) const {
    return Shell(Busctl("call org.bluez /org/bluez org.bluez.Mock " + arguments + " 2>&1"));
  }
  // busctl prints the type before the value, so a false boolean reads "b false\n".
  std::string Property(const std::string& path, const std::string& interface, const std::string& name) const {
    return Shell(Busctl("get-property org.bluez " + path + " " + interface + " " + name + " 2>&1"));
  }
  // An adapter hci0 and, when `remote` is not empty, a device of that name.
  void AdapterWith(const std::string& remote) {
    // The order is fixed: the service must answer before it can take an adapter, and the device is
    // added to hci0. The name has spaces and therefore needs the quotes.
    StartBluez();
    Mock("AddAdapter ss hci0 computer");
    if (!remote.empty()) Mock("AddDevice sss hci0 00:1F:32:AA:BB:CC '" + remote + "'");
  }
  // The hidraw node the kernel would give the remote.
  void Node() {
    const std::filesystem::path dir = Tree.Roots().Sysfs / "class" / "hidraw" / "hidraw3" / "device";
    std::filesystem::create_directories(dir);
    // The address is in lower case here but in upper case in AdapterWith, so matching the node to
    // the remote has to ignore case.
    std::ofstream(dir / "uevent") << "HID_ID=0005:0000057E:00000306\nHID_UNIQ=00:1f:32:aa:bb:cc\n";
  }
  // Runs the pairing against the private bus and keeps its text in Output for Says. Waits are cut
  // to 1 s so that failing searches end soon. Search, NodeWait, Roots, InputConf and Radios are
  // overwritten on each call; other settings, such as PairWait, keep what the test stored before.
  bool Pair(std::chrono::seconds search = std::chrono::seconds(1), std::vector<doctor::TRadio> radios = {}) {
    doctor::TBusError openError;
    const auto client = doctor::TBluezClient::Open(openError);
    Settings.Search = search;
    Settings.NodeWait = std::chrono::seconds(1);
    Settings.Roots = Tree.Roots();
    Settings.InputConf = Tree.Root() / "input.conf";
    Settings.Radios = std::move(radios);
    std::ostringstream out;
    const bool paired = doctor::Pair(client.get(), openError, Access, Settings, out);
    Output = out.str();
    return paired;
  }
  bool Says(const std::string& text) const { return Output.find(text) != std::string::npos; }

  doctortest::TSystemTree Tree;
  TOpensAll Access;
  doctor::TPairSettings Settings;
  std::string Output;
  std::string FAddress;
  pid_t FDaemon = 0;
  pid_t FMock = 0;
  // BlueZ builds the object path from the adapter and the address, with underscores for colons:
  // 00:1F:32:AA:BB:CC on hci0 ends in dev_00_1F_32_AA_BB_CC.
  const std::string FDevice = "/org/bluez/hci0/dev_00_1F_32_AA_BB_CC";
};

TEST_F(PairTest, NoBluetoothService) {
  // StartBluez is not called, so the bus works but nobody owns org.bluez on it.
  EXPECT_FALSE(Pair());
  EXPECT_EQ(Output,
            "problem: the Bluetooth service (bluetoothd) is not running -> as root: systemctl start bluetooth\n");
}

TEST_F(PairTest, NoAdapter) {
  StartBluez();
  EXPECT_FALSE(Pair());
  EXPECT_TRUE(Says("problem: BlueZ has no Bluetooth adapter -> plug one in")) << Output;
}

TEST_F(PairTest, BlockedAdapterIsLeftAsItIs) {
  AdapterWith("");
  Shell(Busctl("set-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Powered b false"));
  // The radio entry reports hci0 as blocked. That alone separates this test from
  // AdapterOffIsPowered, where the same switched-off adapter is turned on.
  EXPECT_FALSE(Pair(std::chrono::seconds(1), {{"hci0", true, false}}));
  EXPECT_TRUE(Says("problem: adapter hci0 is blocked (rfkill) -> as root: rfkill unblock bluetooth")) << Output;
  EXPECT_EQ(Property("/org/bluez/hci0", "org.bluez.Adapter1", "Powered"), "b false\n");
}

TEST_F(PairTest, AdapterOffIsPowered) {
  AdapterWith("");
  Shell(Busctl("set-property org.bluez /org/bluez/hci0 org.bluez.Adapter1 Powered b false"));
  // Still false, since there is no remote to find; only the power step is under test.
  EXPECT_FALSE(Pair());
  EXPECT_TRUE(Says("ok: adapter hci0 (00:01:02:03:04:05) was off and is now powered")) << Output;
  EXPECT_EQ(Property("/org/bluez/hci0", "org.bluez.Adapter1", "Powered"), "b true\n");
}

TEST_F(PairTest, SearchThatFindsNothingEndsAndStopsTheDiscovery) {
  AdapterWith("");
  EXPECT_FALSE(Pair());
  EXPECT_TRUE(Says("note: searching for a Wii Remote for up to 1 s -> press the red SYNC button")) << Output;
  EXPECT_TRUE(Says("problem: no Wii Remote found in 1 s -> press the red SYNC button")) << Output;
  // Read after Pair has returned, so it shows the state that the search leaves behind.
  EXPECT_EQ(Property("/org/bluez/hci0", "org.bluez.Adapter1", "Discovering"), "b false\n");
}

TEST_F(PairTest, UnpairedRemoteIsPairedTrustedConnectedAndItsNodeOpens) {
  AdapterWith("Nintendo RVL-CNT-01");
  // The node is there before pairing starts, so the wait for it can succeed at once.
  Node();
  EXPECT_TRUE(Pair()) << Output;
  // The text stops at "after " because the time that follows varies from run to run.
  EXPECT_TRUE(Says("ok: found Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) after ")) << Output;
  EXPECT_TRUE(Says("ok: paired with Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC)\n")) << Output;
  EXPECT_TRUE(Says("ok: trusted Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC)")) << Output;
  EXPECT_TRUE(Says("ok: connected Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC)\n")) << Output;
  EXPECT_TRUE(Says("ok: " + (Tree.Roots().Dev / "hidraw3").string() + " opens")) << Output;
  EXPECT_EQ(Property(FDevice, "org.bluez.Device1", "Paired"), "b true\n");
  EXPECT_EQ(Property(FDevice, "org.bluez.Device1", "Trusted"), "b true\n");
}

TEST_F(PairTest, PairedRemoteIsOnlyConnected) {
  AdapterWith("Nintendo RVL-CNT-01-TR");
  // Pairs the device inside the mock before the run, so that Pair meets a remote BlueZ already
  // knows.
  Mock("PairDevice ssu hci0 00:1F:32:AA:BB:CC 9476");
  // A search would fail the test: the adapter cannot discover.
  Shell(
      Busctl("call org.bluez /org/bluez/hci0 org.freedesktop.DBus.Mock AddMethod sssss org.bluez.Adapter1 "
             "StartDiscovery '' '' \"raise dbus.exceptions.DBusException('no', name='org.bluez.Error.Failed')\""));
  Node();
  EXPECT_TRUE(Pair()) << Output;
  EXPECT_TRUE(Says("ok: Nintendo RVL-CNT-01-TR (00:1F:32:AA:BB:CC) is paired already: only connecting it\n")) << Output;
  EXPECT_FALSE(Says("searching")) << Output;
  EXPECT_TRUE(Says("ok: connected Nintendo RVL-CNT-01-TR (00:1F:32:AA:BB:CC)\n")) << Output;
}

TEST_F(PairTest, PairedRemoteThatDoesNotAnswerSaysHowToPairAnother) {
  AdapterWith("Nintendo RVL-CNT-01");
  Mock("PairDevice ssu hci0 00:1F:32:AA:BB:CC 9476");
  // AddMethod replaces Connect on this one device; the last string is the Python code that the
  // mock runs for the call. The report drops the error name's prefix and adds the message:
  // org.bluez.Error.Failed with 'Page Timeout' becomes "(Failed: Page Timeout)".
  Shell(Busctl(std::string("call org.bluez ") + FDevice +
               " org.freedesktop.DBus.Mock AddMethod sssss org.bluez.Device1 Connect '' '' "
               "\"raise dbus.exceptions.DBusException('Page Timeout', name='org.bluez.Error.Failed')\""));
  EXPECT_FALSE(Pair());
  EXPECT_TRUE(
      Says("problem: connecting Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) failed (Failed: Page Timeout) -> the "
           "remote did not answer: press 1 and 2 together on it (or SYNC) and run kyrrowen-doctor --pair again; "
           "to pair another remote instead: bluetoothctl remove 00:1F:32:AA:BB:CC\n"))
      << Output;
}

TEST_F(PairTest, OtherNameIsNamedAndNotPaired) {
  // The name differs from an accepted one only in its last digit, so a loose match on the start of
  // the name would pair it.
  AdapterWith("Nintendo RVL-CNT-02");
  EXPECT_FALSE(Pair());
  EXPECT_TRUE(
      Says("problem: found only Nintendo RVL-CNT-02 (00:1F:32:AA:BB:CC), not named Nintendo RVL-CNT-01 or "
           "Nintendo RVL-CNT-01-TR"))
      << Output;
  EXPECT_EQ(Property(FDevice, "org.bluez.Device1", "Paired"), "b false\n");
}

TEST_F(PairTest, FailuresSayWhatToDo) {
  // The device method that is made to fail, the D-Bus error it raises, and a part of the output
  // that must follow.
  struct TCase {
    const char* Method;
    const char* Error;
    const char* Line;
  };
  const TCase cases[] = {
      {"Pair", "org.bluez.Error.AuthenticationFailed",
       "problem: pairing with Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) failed (AuthenticationFailed: refused) -> press "
       "the red SYNC button again and run kyrrowen-doctor --pair; if it fails again, BlueZ's wiimote plugin"},
      {"Pair", "org.freedesktop.DBus.Error.AccessDenied", "problem: pairing: BlueZ refuses this user"},
      {"Connect", "org.bluez.Error.Failed",
       "problem: connecting Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) failed (Failed: refused) -> the remote did not "
       "answer: press 1 and 2 together"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Method) + " " + c.Error);
    // Each round needs a new bus and mock: a replaced method would stay in place, and the third
    // case needs a Pair that works again in order to reach Connect.
    TearDown();
    // The old mock has been reaped, so its id must not reach a later TearDown, which could signal
    // an unrelated process.
    FMock = 0;
    SetUp();
    AdapterWith("Nintendo RVL-CNT-01");
    Shell(Busctl(std::string("call org.bluez ") + FDevice +
                 " org.freedesktop.DBus.Mock AddMethod sssss org.bluez.Device1 " + c.Method +
                 " '' '' \"raise dbus.exceptions.DBusException('refused', name='" + c.Error + "')\""));
    Node();
    EXPECT_FALSE(Pair());
    // A refusal by access rights gets a line of its own; the other errors are quoted with their
    // short name and the message 'refused'.
    EXPECT_TRUE(Says(c.Line)) << Output;
  }
}

TEST_F(PairTest, BluezThatAnswersNothingEndsWithinTheWait) {
  AdapterWith("Nintendo RVL-CNT-01");
  Shell(Busctl(std::string("call org.bluez ") + FDevice +
               " org.freedesktop.DBus.Mock AddMethod sssss org.bluez.Device1 Pair '' '' 'time.sleep(5)'"));
  // The mock sleeps 5 s in Pair, well past this limit, so the call has to end by its own timeout.
  // It must be set before Pair runs.
  Settings.PairWait = std::chrono::seconds(1);
  EXPECT_FALSE(Pair());
  // Stops at the bracket: the reason given for a timeout is not pinned down.
  EXPECT_TRUE(Says("problem: pairing with Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) failed (")) << Output;
  EXPECT_TRUE(Says("-> the remote did not answer: press the red SYNC button")) << Output;
}

TEST_F(PairTest, NodeThatNeverComes) {
  // Node is left out on purpose: pairing and connecting work, and only the 1 s wait for hidraw
  // runs out.
  AdapterWith("Nintendo RVL-CNT-01");
  EXPECT_FALSE(Pair());
  EXPECT_TRUE(
      Says("problem: no hidraw node appeared for Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) in 1 s -> the "
           "kernel's HID over Bluetooth did not take it"))
      << Output;
}

}  // namespace
