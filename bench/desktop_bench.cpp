// The program on the desktop against a bare Qt window with the same
// controls, side by side on one X server and one sound server: start-up to
// the mapped window, memory at rest, wake-ups and CPU while idle with no
// remote; and the program's CPU while connected to a simulated remote that
// sends 100 reports a second, beside the bare window fed as often by a
// minimal reader with the library's synchronous hand-off (--floor) and by
// queued calls that nobody waits for (--queued-floor).
//
//   DISPLAY=... PULSE_SERVER=... desktop_bench --program PATH --bare PATH
//       --probe PATH [--floor PATH] [--queued-floor PATH] [--trials N] [--idle-seconds S]
//       [--rest-ms M] [--out DIR]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_table.h"
#include "bench/process_probe.h"

namespace {

using namespace std::chrono_literals;
using kybench::TSeries;

struct TContender {
  std::string path;
  TSeries startup;
  TSeries pss;
  TSeries wakeups;
  TSeries cpu;
};

std::unique_ptr<kybench::TChild> Start(const std::string& path, bool capture = false) {
  return std::make_unique<kybench::TChild>(std::vector<std::string>{path}, std::filesystem::path(path).parent_path(),
                                           capture);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Per second of `seconds`: the growth of every process's counts.
void SampleIdle(std::vector<TContender*> contenders, const std::vector<pid_t>& pids, int seconds) {
  std::vector<std::map<int, kybench::TTaskCounts>> last;
  for (const pid_t pid : pids) last.push_back(kybench::ReadTasks(pid));
  auto tick = std::chrono::steady_clock::now();
  for (int s = 0; s < seconds; ++s) {
    const auto next = tick + 1s;
    std::this_thread::sleep_until(next);
    const double elapsed = Seconds(std::chrono::steady_clock::now() - tick);
    tick = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pids.size(); ++i) {
      const auto now = kybench::ReadTasks(pids[i]);
      const kybench::TTaskCounts growth = kybench::Growth(last[i], now);
      contenders[i]->wakeups.values.push_back(growth.switches / elapsed);
      // Percent of one core.
      contenders[i]->cpu.values.push_back(growth.cpuNs / elapsed / 1e7);
      last[i] = now;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = std::filesystem::absolute(kybench::OutDirFromArgs(argc, argv));
  const int trials = kybench::IntFromArgs(argc, argv, "--trials", 15);
  const int idleSeconds = kybench::IntFromArgs(argc, argv, "--idle-seconds", 30);
  // How long a started program rests before its memory is read.
  const std::chrono::milliseconds rest(kybench::IntFromArgs(argc, argv, "--rest-ms", 1500));
  const std::string probe = kybench::TextFromArgs(argc, argv, "--probe", "");
  const std::string floor = kybench::TextFromArgs(argc, argv, "--floor", "");
  const std::string queuedFloor = kybench::TextFromArgs(argc, argv, "--queued-floor", "");
  TContender program{kybench::TextFromArgs(argc, argv, "--program", ""),
                     {"program", {}},
                     {"program", {}},
                     {"program", {}},
                     {"program", {}}};
  TContender bare{kybench::TextFromArgs(argc, argv, "--bare", ""),
                  {"bare window", {}},
                  {"bare window", {}},
                  {"bare window", {}},
                  {"bare window", {}}};
  if (program.path.empty() || bare.path.empty() || probe.empty()) {
    std::fprintf(stderr, "usage: %s --program PATH --bare PATH --probe PATH [--trials N] [--idle-seconds S]\n",
                 argv[0]);
    return 2;
  }
  program.path = std::filesystem::absolute(program.path);
  bare.path = std::filesystem::absolute(bare.path);

  kybench::TMapWatch watch;
  // Start-up and memory, one contender after the other, the first one
  // changing from round to round.
  for (int round = 0; round < trials; ++round) {
    for (int i = 0; i < 2; ++i) {
      TContender& c = (i + round) % 2 == 0 ? program : bare;
      watch.Drain();
      const auto started = std::chrono::steady_clock::now();
      const auto child = Start(c.path);
      if (!watch.WaitForMap(20s)) continue;
      c.startup.values.push_back(Seconds(std::chrono::steady_clock::now() - started) * 1000);
      std::this_thread::sleep_for(rest);
      c.pss.values.push_back(kybench::PssKb(child->Pid()) / 1024);
    }
  }

  // Idle, both at once, after the start-up has settled.
  {
    const auto programChild = Start(program.path);
    const auto bareChild = Start(bare.path);
    std::this_thread::sleep_for(5s);
    SampleIdle({&program, &bare}, {programChild->Pid(), bareChild->Pid()}, idleSeconds);
  }

  // Connected to a simulated remote at 100 reports a second, and the floors
  // beside it, all at once: the synchronous one (--floor, the library's
  // hand-off) and the queued-call one (--queued-floor, no wait).
  TSeries connected{"program, 100 reports/s", {}};
  TSeries connectedWakeups{"program, 100 reports/s", {}};
  TSeries floorCpu{floor.empty() ? "" : "bare window, minimal reader", {}};
  TSeries queuedCpu{queuedFloor.empty() ? "" : "bare window, queued calls", {}};
  TSeries queuedWakeups{queuedFloor.empty() ? "" : "bare window, queued calls", {}};
  TSeries floorAgainstQueued{floor.empty() ? "" : "bare window, minimal reader", {}};
  {
    std::vector<std::unique_ptr<kybench::TChild>> children;
    children.push_back(Start(std::filesystem::absolute(probe), /*capture=*/true));
    for (const std::string& f : {floor, queuedFloor}) {
      children.push_back(f.empty() ? nullptr : Start(std::filesystem::absolute(f), /*capture=*/true));
    }
    bool ready = true;
    for (const auto& child : children) {
      const auto line = child ? child->ReadLine(20s) : std::optional<std::string>("connected");
      ready = ready && line && *line == "connected";
    }
    if (ready) {
      std::this_thread::sleep_for(2s);
      std::vector<TContender> sampled(children.size());
      std::vector<TContender*> sampledOnes;
      std::vector<pid_t> pids;
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (!children[i]) continue;
        sampledOnes.push_back(&sampled[i]);
        pids.push_back(children[i]->Pid());
      }
      SampleIdle(sampledOnes, pids, std::max(3, idleSeconds / 3));
      connected.values = sampled[0].cpu.values;
      connectedWakeups.values = sampled[0].wakeups.values;
      floorCpu.values = sampled[1].cpu.values;
      floorAgainstQueued.values = sampled[1].cpu.values;
      queuedCpu.values = sampled[2].cpu.values;
      queuedWakeups.values = sampled[2].wakeups.values;
    }
  }

  const kybench::TTable table(out, "desktop");
  using kybench::TGoal;
  table.Row("Idle, no remote: wake-ups per second", "1/s", program.wakeups, bare.wakeups, TGoal::RatioAtMost(2.0));
  table.Row("Idle, no remote: CPU per second, against the bare window", "% core", program.cpu, bare.cpu,
            TGoal::RatioAtMost(2.0));
  table.Row("Connected, 100 reports/s: CPU of the program", "% core", connected, floorCpu, TGoal::ValueAtMost(1.0));
  table.Row("Connected, 100 reports/s: CPU of the program, against the queued-call floor", "% core", connected,
            queuedCpu, TGoal::RatioAtMost(1.15));
  table.Row("Connected, 100 reports/s: the synchronous hand-off alone, against the queued-call floor", "% core",
            floorAgainstQueued, queuedCpu, TGoal::None());
  table.Row("Connected, 100 reports/s: wake-ups per second, against the queued-call floor", "1/s", connectedWakeups,
            queuedWakeups, TGoal::None());
  table.Row("Start-up to the window mapped, against the bare window", "ms", program.startup, bare.startup,
            TGoal::RatioAtMost(1.2));
  table.Row("Memory (PSS) at rest, against the bare window", "MiB", program.pss, bare.pss, TGoal::RatioAtMost(1.15));
  return 0;
}
