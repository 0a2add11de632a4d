// What every benchmark of the run prints and keeps: a figure measured for a
// contender and its baseline side by side, as median, p90 and their ratio;
// the raw figures go to a CSV file and the table's rows to a TSV file that
// scripts/bench.sh puts together. Nothing here judges a time.
#pragma once

#include <string>
#include <vector>

namespace kybench {

// Nearest-rank percentile (0 to 100) of `values`; 0 for none.
double Percentile(std::vector<double> values, double percent);

struct TGoal {
  enum class TKind { None, RatioAtMost, ValueAtMost };
  TKind kind = TKind::None;
  double limit = 0;
  static TGoal None() { return {}; }
  static TGoal RatioAtMost(double limit) { return {TKind::RatioAtMost, limit}; }
  static TGoal ValueAtMost(double limit) { return {TKind::ValueAtMost, limit}; }
};

struct TSeries {
  std::string name;
  std::vector<double> values;
};

// The output folder: raw.csv and rows.tsv are appended to, so that the
// benchmarks of one run add up.
class TTable {
 public:
  TTable(std::string outDir, std::string bench);

  // Keeps every value of `series` in raw.csv under `figure`.
  void Raw(const std::string& figure, const std::string& unit, const TSeries& series) const;

  // One row of the table: `ours` against `baseline` (empty name: no
  // baseline). Prints it and appends it to rows.tsv. The goal is judged on
  // the ratio of the medians, or on our median itself.
  void Row(const std::string& figure, const std::string& unit, const TSeries& ours, const TSeries& baseline,
           TGoal goal) const;

 private:
  std::string FOutDir;
  std::string FBench;
};

// The folder from `--out DIR` among the arguments, or ".".
std::string OutDirFromArgs(int argc, char** argv);
// The number after `name` among the arguments, or `fallback`.
int IntFromArgs(int argc, char** argv, const std::string& name, int fallback);
// The text after `name` among the arguments, or `fallback`.
std::string TextFromArgs(int argc, char** argv, const std::string& name, const std::string& fallback);

}  // namespace kybench
