// The root object and the event types of the library. An event is called
// only when assigned.
#pragma once

#include <functional>

#include "remote/wm_input_reports.h"
#include "remote/wm_report.h"

namespace wm {

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// A notification; `Sender` is the object that fires it.
using TNotifyEvent = std::function<void(TObject& Sender)>;
// `AReport` is valid only during the call.
using TwmOnReportProc = std::function<void(const TwmReport& AReport)>;
using TwmOnButtonProc = std::function<void(TwmButton AButton)>;

}  // namespace wm
