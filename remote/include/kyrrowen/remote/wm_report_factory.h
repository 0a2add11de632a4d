// The factory: the table from a report id to its class, and the report
// built from 22 received bytes. It sits above the report classes and is the
// one place that knows all of them.
#pragma once

#include <cstdint>
#include <memory>

#include <kyrrowen/remote/wm_report.h>

namespace wm {

// Builds the report whose class data byte 0 names (output ids included).
// False, with `report` empty, for an id without a class; never throws.
// Any thread; the table holds no mutable state.
bool TryCreateFromData(const TwmReportData& data, std::unique_ptr<TwmReport>& report);

// The class registered for `id`, or nullptr.
const TwmReportClass* ClassForId(std::uint8_t id);

}  // namespace wm
