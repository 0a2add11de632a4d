/*
 * Turns measured series into files and one printed line per comparison. Row() first stores the raw
 * values through Raw(), then reduces each series to its median and p90 with Percentile(), judges
 * the goal and writes the same figures to the screen and to rows.tsv. The table object keeps only
 * the folder and benchmark name; results accumulate in the files, which are reopened on each call.
 */
#include "bench/bench_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kybench {
namespace {

std::string Fixed(double value, int digits = 3) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(digits);
  text << value;
  return text.str();
}

// Letters and digits of `name`, the rest as '-'.
std::string Slug(const std::string& name) {
  std::string slug;
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  for (const char c : name) slug += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return slug;
}

}  // namespace

double Percentile(std::vector<double> values, double percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // For 15 values, 90 percent gives ceil(13.5) = 14, so the 14th smallest, index 13. With an even
  // count the median is the lower of the middle two, not their mean. The clamp turns rank 0, from
  // 0 percent, into the first value.
  const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

TTable::TTable(std::string outDir, std::string bench) : FOutDir(std::move(outDir)), FBench(std::move(bench)) {}

void TTable::Raw(const std::string& figure, const std::string& unit, const TSeries& series) const {
  std::ofstream csv(FOutDir + "/raw.csv", std::ios::app);
  for (std::size_t i = 0; i < series.values.size(); ++i) {
    // Figure and series names are quoted because they may contain commas.
    csv << FBench << ",\"" << figure << "\",\"" << series.name << "\"," << i << ',' << series.values[i] << ',' << unit
        << '\n';
  }
  // For the plots: the sorted values with the share of trials at or below.
  std::filesystem::create_directories(FOutDir + "/series");
  std::ofstream dat(FOutDir + "/series/" + FBench + "_" + Slug(series.name) + ".dat");
  std::vector<double> sorted = series.values;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // With four values the shares run 0.25, 0.5, 0.75, 1.
    dat << sorted[i] << ' ' << static_cast<double>(i + 1) / static_cast<double>(sorted.size()) << '\n';
  }
}

void TTable::Row(const std::string& figure, const std::string& unit, const TSeries& ours, const TSeries& baseline,
                 TGoal goal) const {
  Raw(figure, unit, ours);
  if (!baseline.name.empty()) Raw(figure, unit, baseline);
  const double median = Percentile(ours.values, 50);
  const double p90 = Percentile(ours.values, 90);
  const bool hasBaseline = !baseline.name.empty() && !baseline.values.empty();
  const double baseMedian = hasBaseline ? Percentile(baseline.values, 50) : 0;
  const double baseP90 = hasBaseline ? Percentile(baseline.values, 90) : 0;
  // A baseline median of zero gives no ratio, which avoids the division.
  const bool hasRatio = hasBaseline && baseMedian > 0;
  const double ratio = hasRatio ? median / baseMedian : 0;

  std::string goalText = "-";
  std::string verdict = "-";
  // Tested first, since the median of no values is 0 and would otherwise meet a ValueAtMost goal.
  if (ours.values.empty()) {
    verdict = "NOT MEASURED";
  } else if (goal.kind == TGoal::TKind::RatioAtMost) {
    goalText = "ratio <= " + Fixed(goal.limit, 2);
    // A ratio goal without a usable baseline counts as not met. The unrounded ratio is compared,
    // so 1.204 against a limit of 1.2 prints as 1.20x and is still NOT MET.
    verdict = hasRatio && ratio <= goal.limit ? "met" : "NOT MET";
  } else if (goal.kind == TGoal::TKind::ValueAtMost) {
    goalText = "<= " + Fixed(goal.limit, 2) + " " + unit;
    verdict = median <= goal.limit ? "met" : "NOT MET";
  }
  const std::string ratioText = hasRatio ? Fixed(ratio, 2) + "x" : "-";
  const std::string baseText = hasBaseline ? baseline.name + " " + Fixed(baseMedian) + " / " + Fixed(baseP90) : "-";

  std::printf("%-58s %-28s %10s / %-10s %-36s %7s  %-16s %s\n", figure.c_str(), ours.name.c_str(),
              Fixed(median).c_str(), Fixed(p90).c_str(), baseText.c_str(), ratioText.c_str(), goalText.c_str(),
              verdict.c_str());
  std::fflush(stdout);
  std::ofstream tsv(FOutDir + "/rows.tsv", std::ios::app);
  tsv << figure << '\t' << unit << '\t' << ours.name << '\t' << Fixed(median) << '\t' << Fixed(p90) << '\t'
      << (hasBaseline ? baseline.name : "-") << '\t' << (hasBaseline ? Fixed(baseMedian) : "-") << '\t'
      << (hasBaseline ? Fixed(baseP90) : "-") << '\t' << ratioText << '\t' << goalText << '\t' << verdict << '\t'
      << ours.values.size() << '\n';
}

std::string OutDirFromArgs(int argc, char** argv) { return TextFromArgs(argc, argv, "--out", "."); }

int IntFromArgs(int argc, char** argv, const std::string& name, int fallback) {
  const std::string text = TextFromArgs(argc, argv, name, "");
  // std::stoi throws when the text does not start with a number.
  return text.empty() ? fallback : std::stoi(text);
}

std::string TextFromArgs(int argc, char** argv, const std::string& name, const std::string& fallback) {
  // Stops one short of the end, so a name given last, with no value after it, yields the fallback.
  // The first match wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (name == argv[i]) return argv[i + 1];
  }
  return fallback;
}

}  // namespace kybench
