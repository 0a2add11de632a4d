// The program's message boxes as the system shows them, and what escapes a
// window message's handling shown in the error box. Runs under wine on an
// X server; the boxes are answered from another thread.
#include "app/win32/message_boxes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/app/win32/box_answerer.h"

namespace kyrrowen {
namespace {

TEST(Win32MessageBoxes, TheMessageAndTheErrorBoxCarryTheTitleAndTheErrorsIcon) {
  {
    win32test::TBoxAnswerer answerer;
    ShowMessage("Please disconnect all wiimotes first!");
    ASSERT_TRUE(answerer.Join());
    EXPECT_EQ(answerer.Box().title, "Kyrrowen");
    EXPECT_EQ(answerer.Box().text, "Please disconnect all wiimotes first!");
    EXPECT_FALSE(answerer.Box().icon);
  }
  {
    win32test::TBoxAnswerer answerer;
    ShowError("List index out of bounds (-1)");
    ASSERT_TRUE(answerer.Join());
    EXPECT_EQ(answerer.Box().text, "List index out of bounds (-1)");
    EXPECT_TRUE(answerer.Box().icon);
  }
}

TEST(Win32MessageBoxes, AHandlingThatThrowsIsShownInTheErrorBoxAndGivesZero) {
  struct TCase {
    const char* name;
    std::function<LRESULT()> handling;
    const char* shown;
  };
  const std::vector<TCase> cases{
      {"a standard exception", []() -> LRESULT { throw std::runtime_error("The control Edit1 cannot be created"); },
       "The control Edit1 cannot be created"},
      {"anything else", []() -> LRESULT { throw 42; }, "An unknown error ended the handling of a window message"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    win32test::TBoxAnswerer answerer;
    EXPECT_EQ(HandledOrShown(nullptr, c.handling), 0);
    ASSERT_TRUE(answerer.Join());
    EXPECT_EQ(answerer.Box().title, "Kyrrowen");
    EXPECT_EQ(answerer.Box().text, c.shown);
    EXPECT_TRUE(answerer.Box().icon);
  }
}

TEST(Win32MessageBoxes, AHandlingThatEndsGivesItsResultAndNoBox) {
  EXPECT_EQ(HandledOrShown(nullptr, [] { return LRESULT{7}; }), 7);
}

}  // namespace
}  // namespace kyrrowen
