// Test support: a call that must raise the library's error with its message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <kyrrowen/remote/wm_error.h>

namespace wmtest {

// Runs `call` and expects a TwmError carrying exactly `message`.
template <class F>
void ExpectTwmError(F&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "expected TwmError \"" << message << "\", nothing was thrown";
  } catch (const wm::TwmError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

}  // namespace wmtest
