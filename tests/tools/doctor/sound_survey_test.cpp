// The sound facts as the doctor gathers them: from a PulseAudio daemon of the
// test's own (with a null sink, muted or not), from no server at all, and
// from folders of sound files with one missing or unreadable.
#include "tools/doctor/sound_survey.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/program_facts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using wmtest::TTempDir;

// The shell's "command -v" exits with 0 only when it finds the command; its output is thrown away,
// so the exit status alone answers.
bool Installed(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// A PulseAudio daemon of this test alone, with one null sink; it dies with
// the test. PULSE_SERVER points this process (and the commands it runs) at it.
class TPrivateServer {
 public:
  // The daemon loads its sink under this name; the tests expect it as the default sink and pass it
  // to pactl.
  static constexpr const char* kSink = "doctor_test";

  // The address is known before the daemon runs: its socket is "native" in the folder the child
  // sets as PULSE_RUNTIME_PATH. The constructor does not wait for the daemon, so call Answers()
  // before relying on it.
  explicit TPrivateServer(const fs::path& folder) : FAddress("unix:" + (folder / "runtime" / "native").string()) {
    fs::create_directories(folder / "runtime");
    fs::create_directories(folder / "home");
    // Sets mode 0700, since PulseAudio wants its runtime folder to be its user's alone.
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    const std::string log = (folder / "daemon.log").string();
    FPid = ::fork();
    // The child never returns into the test: it becomes the daemon or leaves through _exit, so the
    // test program's exit handlers do not run twice. It drops PULSE_SERVER, which an earlier test
    // may have left set.
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::setenv("PULSE_RUNTIME_PATH", (folder / "runtime").c_str(), 1);
      ::setenv("HOME", (folder / "home").c_str(), 1);
      ::unsetenv("PULSE_SERVER");
      // O_CLOEXEC closes this descriptor at exec, but the copies made by dup2 do not inherit the
      // flag, so the daemon's output still reaches the log.
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(126);
      // The module and its setting form one argument. With -n the daemon skips its default script
      // and loads just the two modules named here; an idle time of -1 keeps it running without
      // clients.
      const std::string sink = std::string("--load=module-null-sink sink_name=") + kSink;
      ::execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", sink.c_str(),
               "--load=module-native-protocol-unix", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setenv("PULSE_SERVER", FAddress.c_str(), 1);
  }
  ~TPrivateServer() {
    // After a failed fork FPid is -1, and kill(-1) would signal every process this user may
    // signal.
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
  }

  // Waits (a failure guard only) until the server answers.
  bool Answers() const {
    // 600 pauses of 50 ms allow about 30 seconds, plus the time the queries take.
    for (int attempt = 0; attempt < 600; ++attempt) {
      if (doctor::SoundServer().Error.empty()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The command inherits PULSE_SERVER, so it changes the private daemon and not the user's own.
  static bool Pactl(const std::string& args) {
    return std::system(("pactl " + args + " >/dev/null 2>&1").c_str()) == 0;
  }

 private:
  std::string FAddress;
  pid_t FPid = -1;
};

TEST(SoundServer, NoServerSaysWhy) {
  // The address points into a new, empty folder, so the connection fails even on a machine with a
  // running sound server.
  TTempDir dir;
  ::setenv("PULSE_SERVER", ("unix:" + (dir.Path() / "no-server").string()).c_str(), 1);
  const doctor::TSoundServerFacts facts = doctor::SoundServer();
  EXPECT_FALSE(facts.Error.empty());
  EXPECT_EQ(facts.Name, "");
}

TEST(SoundServer, ASinkMutedAndNot) {
  if (!Installed("pulseaudio") || !Installed("pactl")) GTEST_SKIP() << "pulseaudio and pactl are not installed";
  TTempDir dir;
  // Declared after dir, so the daemon is stopped and reaped before its folder is removed.
  const TPrivateServer server(dir.Path());
  ASSERT_TRUE(server.Answers()) << "the test's pulseaudio did not answer";

  doctor::TSoundServerFacts facts = doctor::SoundServer();
  EXPECT_EQ(facts.Error, "");
  EXPECT_NE(facts.Name.find("pulseaudio"), std::string::npos) << facts.Name;
  EXPECT_EQ(facts.DefaultSink, TPrivateServer::kSink);
  EXPECT_TRUE(facts.SinkFound);
  EXPECT_FALSE(facts.SinkMuted);

  ASSERT_TRUE(TPrivateServer::Pactl(std::string("set-sink-mute ") + TPrivateServer::kSink + " 1"));
  EXPECT_TRUE(doctor::SoundServer().SinkMuted);
  // Unmuted first, so that the zero volume alone must account for the last SinkMuted.
  ASSERT_TRUE(TPrivateServer::Pactl(std::string("set-sink-mute ") + TPrivateServer::kSink + " 0"));
  ASSERT_TRUE(TPrivateServer::Pactl(std::string("set-sink-volume ") + TPrivateServer::kSink + " 0"));
  EXPECT_TRUE(doctor::SoundServer().SinkMuted) << "a volume of nothing is as mute";
}

TEST(SoundFiles, NamesEachSoundThatCannotBeReadWithWhy) {
  TTempDir dir;
  const std::vector<double> tone = wmtest::Tone(440, 0.05, 0.5, 44100);
  for (const char* name : kyrrowen::kSwingSounds) wmtest::WriteWav(dir.Path() / name, {}, tone);
  // A 24-bit file must count as readable too.
  wmtest::WriteWav(dir.Path() / kyrrowen::kIgniteSound, {.bits = 24}, tone);
  const std::string text = "no sound\n";
  // Overwrites a good swing sound with plain text: the file exists but is no sound, unlike the
  // missing one.
  wmtest::WriteFile(dir.Path() / kyrrowen::kSwingSounds[2], std::vector<std::uint8_t>(text.begin(), text.end()));
  // kRetractSound is missing.

  const doctor::TSoundFileFacts facts = doctor::SoundFiles(dir.Path());
  EXPECT_EQ(facts.Folder, dir.Path());
  // Counts the sounds looked for, not those read: it stays 7 with two unreadable.
  EXPECT_EQ(facts.Count, 7U);
  ASSERT_EQ(facts.Unreadable.size(), 2U);
  EXPECT_EQ(facts.Unreadable[0].first, kyrrowen::kRetractSound);
  EXPECT_NE(facts.Unreadable[0].second.find("No such file"), std::string::npos) << facts.Unreadable[0].second;
  EXPECT_EQ(facts.Unreadable[1].first, kyrrowen::kSwingSounds[2]);
  EXPECT_FALSE(facts.Unreadable[1].second.empty());
}

TEST(SoundFolder, TheInstalledFolderOrInABuildTheDoctorsOwn) {
  TTempDir dir;
  const fs::path bin = dir.Path() / "usr" / "bin";
  const fs::path share = dir.Path() / "usr" / "share" / "kyrrowen";
  fs::create_directories(bin);
  fs::create_directories(share);
  // Neither holds the sounds: the installed one, to say they are missing there.
  EXPECT_EQ(doctor::SoundFolder(bin / "kyrrowen-doctor", "../share/kyrrowen"), share);
  // An empty file is enough, as the choice of folder does not depend on the sound being playable.
  wmtest::WriteFile(bin / kyrrowen::kIgniteSound, {});
  EXPECT_EQ(doctor::SoundFolder(bin / "kyrrowen-doctor", "../share/kyrrowen"), bin);
  // With the sound in both folders, the installed one wins.
  wmtest::WriteFile(share / kyrrowen::kIgniteSound, {});
  EXPECT_EQ(doctor::SoundFolder(bin / "kyrrowen-doctor", "../share/kyrrowen"), share);
}

}  // namespace
