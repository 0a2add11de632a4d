/*
 * Turns raw report bytes into an object of the matching report class. Byte 0 is the id, which
 * indexes a table of class descriptions; the description found there creates the object. An id
 * without a description gives a null pointer from ClassForId and false from TryCreateFromData.
 */
#include <kyrrowen/remote/wm_report_factory.h>

#include <array>

#include <kyrrowen/remote/wm_extension_reports.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_output_reports.h>

namespace wm {
namespace {

// Every id the factory knows, output ids included; 256 slots, looked up by id.
std::array<const TwmReportClass*, 256> BuildFactoryTable() {
  std::array<const TwmReportClass*, 256> table{};
  for (const TwmReportClass* c : {
           &ClassOf<TwmOutputReportLEDs>(),         &ClassOf<TwmOutputReportReporting>(),
           &ClassOf<TwmOutputReportIR>(),           &ClassOf<TwmOutputReportStatus>(),
           &ClassOf<TwmOutputReportWriteMemory>(),  &ClassOf<TwmOutputReportReadMemory>(),
           &ClassOf<TwmOutputReportIR2>(),          &ClassOf<TwmInputReportStatus>(),
           &ClassOf<TwmInputReportReadMemory>(),    &ClassOf<TwmInputReportButtons>(),
           &ClassOf<TwmInputReportButtonsAccel>(),  &ClassOf<TwmInputReportButtonsAccelIR>(),
           &ClassOf<TwmInputReportAck>(),           &ClassOf<TwmInputReportButtonsExt8>(),
           &ClassOf<TwmInputReportButtonsExt19>(),  &ClassOf<TwmInputReportButtonsAccelExt16>(),
           &ClassOf<TwmInputReportButtonsIRExt9>(), &ClassOf<TwmInputReportButtonsAccelIRExt6>(),
           &ClassOf<TwmInputReportExt21>(),
       }) {
    // Slots not filled here stay null, which marks an unknown id. Were two classes to share an id,
    // the later one in the list would win.
    table[c->id] = c;
  }
  return table;
}

}  // namespace

const TwmReportClass* ClassForId(std::uint8_t id) {
  // Built at the first call; C++ makes that initialization happen once even when threads race for
  // it.
  static const auto kTable = BuildFactoryTable();
  return kTable[id];
}

bool TryCreateFromData(const TwmReportData& data, std::unique_ptr<TwmReport>& report) {
  // `data` may live in the report about to be dropped: copy it first.
  const TwmReportData copy = data;
  // Dropped before the lookup, so on an unknown id the caller is left with a null report, not the
  // previous one.
  report.reset();
  const TwmReportClass* reportClass = ClassForId(copy[0]);
  if (reportClass == nullptr) return false;
  report = reportClass->createFromData(copy);
  return true;
}

}  // namespace wm
