// The button events of a report against the one before: down for a button
// that was up, up for one that was down, is-down for one held, in ordinal
// order; an event is called only when assigned. For the remote's buttons
// and the Classic Controller's alike.
#pragma once

#include <functional>

namespace wm {

// TSet has Contains(TButton); TButton's ordinals run from 0 to count - 1.
template <class TButton, class TSet>
void FireButtonEvents(TSet before, TSet now, int count, const std::function<void(TButton)>& down,
                      const std::function<void(TButton)>& up, const std::function<void(TButton)>& isDown) {
  for (int ordinal = 0; ordinal < count; ++ordinal) {
    const auto button = static_cast<TButton>(ordinal);
    const bool was = before.Contains(button);
    const bool is = now.Contains(button);
    if (!was && is) {
      if (down) down(button);
    } else if (was && !is) {
      if (up) up(button);
    } else if (was && is) {
      if (isDown) isDown(button);
    }
  }
}

}  // namespace wm
