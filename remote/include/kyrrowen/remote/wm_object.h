// The root object of the library's components, and the notification that
// names one as its sender. An event is called only when assigned.
#pragma once

#include <functional>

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

}  // namespace wm
