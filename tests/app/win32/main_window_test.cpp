// The Win32 window on a simulated remote, looked at as the system sees it:
// its controls by class, caption and place, its tooltips, the message and error boxes
// answered from another thread, the Connect and the close. Runs under wine
// on an X server; the test thread is the window's thread.
#include "app/win32/main_window.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/win32/box_answerer.h"
#include "tests/sim/remote_model.h"
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/watchdog.h"

namespace kyrrowen {
namespace {

using win32test::ClassOf;
using win32test::TBox;
using win32test::TBoxAnswerer;
using win32test::WindowText;

using Clock = std::chrono::steady_clock;

class TSilentSound final : public TSoundOutput {
 public:
  void Play(const std::string& fileName) override { Played.push_back(fileName); }
  std::vector<std::string> Played;
};

// A child's place in its parent's client area.
RECT PlaceOf(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The controls at 96 and at 144 pixels per inch: every edge scaled by 1.5,
// rounded. Labels and the check box may be wider, for a wider font.
struct TScaledCase {
  const char* className;
  const char* caption;
  std::array<LONG, 4> at96;  // left, top, width, height
  std::array<LONG, 4> at144;
  bool mayGrow;
};
const std::array<TScaledCase, 11> kScaledCases{{
    {"Static", "Acceleration X:", {216, 16, 72, 13}, {324, 24, 108, 20}, true},
    {"Static", "Acceleration Y:", {216, 56, 72, 13}, {324, 84, 108, 20}, true},
    {"Static", "Acceleration Z:", {216, 96, 72, 13}, {324, 144, 108, 20}, true},
    {"Static", "Battery:", {8, 82, 36, 13}, {12, 123, 54, 20}, true},
    {"Button", "Connect", {120, 104, 89, 25}, {180, 156, 134, 38}, false},
    {"ListBox", "", {8, 16, 201, 57}, {12, 24, 302, 86}, false},
    {"msctls_progress32", "", {64, 80, 145, 17}, {96, 120, 218, 26}, false},
    {"Edit", nullptr, {216, 32, 121, 21}, {324, 48, 182, 32}, false},
    {"Edit", nullptr, {216, 72, 121, 21}, {324, 108, 182, 32}, false},
    {"Edit", nullptr, {216, 112, 121, 21}, {324, 168, 182, 32}, false},
    {"Button", "Rumble on swing", {8, 112, 105, 17}, {12, 168, 158, 26}, true},
}};

// The width and height of `control`'s text in its own font.
SIZE TextExtent(HWND control) {
  const std::string text = WindowText(control);
  const HDC dc = GetDC(control);
  const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return extent;
}

std::string FaceOf(HWND control) {
  const HDC dc = GetDC(control);
  const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
  std::array<char, LF_FACESIZE> face{};
  GetTextFaceA(dc, static_cast<int>(face.size()), face.data());
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return face.data();
}

// The face and height of `window`'s font.
std::string FontOf(HWND window) {
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0)), sizeof font, &font);
  return std::string(font.lfFaceName) + " " + std::to_string(font.lfHeight);
}

class Win32Form1 : public testing::Test {
 protected:
  // Shown, as the program shows it: a button of a hidden window takes no click.
  void Make() {
    FForm = std::make_unique<TForm1>(GetModuleHandleA(nullptr), FQueue, FBackend, FSound);
    ShowWindow(Window(), SW_SHOWNORMAL);
  }

  // The window's end posts WM_QUIT, which would end the next test's first
  // message box at once: taken away here.
  void TearDown() override {
    FForm.reset();
    MSG quit{};
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  HWND Window() const { return FForm->Handle(); }
  HWND Control(const char* className, const char* caption) const {
    return FindWindowExA(Window(), nullptr, className, caption);
  }
  HWND Button1() const { return GetDlgItem(Window(), 100); }

  // The window's tooltip control: a popup it owns.
  HWND Tips() const {
    struct TSearch {
      HWND owner;
      HWND found;
    } search{Window(), nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
          auto* const s = reinterpret_cast<TSearch*>(data);
          if (GetWindow(window, GW_OWNER) != s->owner || ClassOf(window) != TOOLTIPS_CLASSA) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // The text of `tool`; empty when it has none.
  std::string TextOf(TTTOOLINFOA tool) const {
    std::array<char, 256> text{};
    tool.lpszText = text.data();
    SendMessageA(Tips(), TTM_GETTEXTA, text.size(), reinterpret_cast<LPARAM>(&tool));
    return text.data();
  }

  // The window and its controls as designed for `dpi` (96 or 144), each
  // caption whole inside its control.
  void ExpectLayoutFor(UINT dpi) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " dpi");
    RECT client{};
    GetClientRect(Window(), &client);
    EXPECT_EQ(client.right, dpi == 144 ? 516 : 344);
    EXPECT_EQ(client.bottom, dpi == 144 ? 206 : 137);
    HWND previousEdit = nullptr;
    for (const TScaledCase& c : kScaledCases) {
      SCOPED_TRACE(std::string(c.className) + " " + (c.caption ? c.caption : "") + " at " + std::to_string(c.at96[1]));
      HWND control = nullptr;
      if (c.caption == nullptr) {
        control = FindWindowExA(Window(), previousEdit, c.className, nullptr);
        previousEdit = control;
      } else {
        control = Control(c.className, c.caption);
      }
      ASSERT_NE(control, nullptr);
      const std::array<LONG, 4>& want = dpi == 144 ? c.at144 : c.at96;
      const RECT place = PlaceOf(control);
      EXPECT_EQ(place.left, want[0]);
      EXPECT_EQ(place.top, want[1]);
      EXPECT_EQ(place.bottom - place.top, want[3]);
      if (c.mayGrow) {
        EXPECT_GE(place.right - place.left, want[2]);
      } else {
        EXPECT_EQ(place.right - place.left, want[2]);
      }
      if (c.caption == nullptr || *c.caption == '\0') continue;
      const SIZE text = TextExtent(control);
      SCOPED_TRACE("in " + FaceOf(control));
      EXPECT_LE(text.cy, place.bottom - place.top);
      // A push button's caption between its edges; a check box's after its
      // box and gap (13 and 4 pixels at 96 dpi).
      const LONG room = ClassOf(control) == "Button" && c.mayGrow
                            ? place.right - place.left - MulDiv(17, static_cast<int>(dpi), 96)
                            : place.right - place.left;
      EXPECT_LE(text.cx, room) << "of \"" << c.caption << "\" " << text.cx << " pixels, " << room << " shown";
    }
    // Not past Button1: the check box ends before it.
    EXPECT_LT(PlaceOf(Control("Button", "Rumble on swing")).right, PlaceOf(Button1()).left);
    // The tooltips in the controls' face and size (a copy of their font).
    EXPECT_EQ(FontOf(Tips()), FontOf(Button1()));
  }

  // Handles the window's messages until `done` holds or the guard runs out.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + wmtest::kGuard;
    MSG message{};
    while (!done() && Clock::now() < deadline) {
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          FQuit = static_cast<int>(message.wParam);
          continue;
        }
        DispatchMessageA(&message);
      }
      Sleep(1);
    }
    return done();
  }

  // A click on Button1 as the button tells its window.
  void Click() const {
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), reinterpret_cast<LPARAM>(Button1()));
  }

  // A click on Button1, with the box it shows answered.
  TBox ClickExpectingBox() {
    TBoxAnswerer answerer;
    Click();
    EXPECT_TRUE(answerer.Join()) << "no message box came";
    return answerer.Box();
  }

  wm::TwmMainThreadQueue FQueue;
  wmsim::TSimulatedHidBackend FBackend;
  TSilentSound FSound;
  std::unique_ptr<TForm1> FForm;
  static inline int FQuit = -1;
};

TEST_F(Win32Form1, BuildsTheDesignedWindowAndControls) {
  Make();
  EXPECT_EQ(WindowText(Window()), "Kyrrowen");
  EXPECT_EQ(ClassOf(Window()), kForm1ClassName);
  RECT client{};
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.right, 344);
  EXPECT_EQ(client.bottom, 137);
  RECT frame{};
  GetWindowRect(Window(), &frame);
  EXPECT_EQ(frame.left, 627);
  EXPECT_EQ(frame.top, 235);
  const LONG_PTR style = GetWindowLongPtrA(Window(), GWL_STYLE);
  EXPECT_NE(style & WS_SYSMENU, 0);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);  // fixed size

  // Each control's place, and its caption whole inside it.
  ExpectLayoutFor(96);
  const HWND progress = Control("msctls_progress32", "");
  EXPECT_EQ(SendMessageA(progress, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(SendMessageA(Control("Button", "Rumble on swing"), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // The keyboard's order: Button1, ListBox1, the three edits, CheckBox5.
  std::vector<std::string> order;
  HWND at = Button1();
  for (int i = 0; i < 6; ++i) {
    order.push_back(ClassOf(at) + ":" + std::to_string(PlaceOf(at).top));
    at = GetNextDlgTabItem(Window(), at, FALSE);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"Button:104", "ListBox:16", "Edit:32", "Edit:72", "Edit:112", "Button:112"}));
  EXPECT_EQ(at, Button1());
}

class Win32Form1Dpi : public Win32Form1 {
 protected:
  // What the system sends when the window comes to a screen of `dpi`.
  void MoveToDpi(UINT dpi) {
    RECT frame{};
    GetWindowRect(Window(), &frame);
    RECT proposed{frame.left, frame.top, frame.left + 1, frame.top + 1};
    SendMessageA(Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&proposed));
  }

  static UINT SystemDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
  }
};

// Run at wine's 96 and, by windows.main_window_test_144dpi, at 144 (its
// LogPixels).
TEST_F(Win32Form1Dpi, IsMadeForTheScreensResolution) {
  const UINT dpi = SystemDpi();
  ASSERT_TRUE(dpi == 96 || dpi == 144) << dpi;
  Make();
  ExpectLayoutFor(dpi);
  RECT frame{};
  GetWindowRect(Window(), &frame);
  EXPECT_EQ(frame.left, 627);
  EXPECT_EQ(frame.top, 235);
}

TEST_F(Win32Form1Dpi, FollowsTheScreensResolutionWhenItChanges) {
  Make();
  MoveToDpi(144);
  ExpectLayoutFor(144);
  MoveToDpi(96);
  ExpectLayoutFor(96);
}

TEST_F(Win32Form1, ConnectWithNoRemoteShowsTheIndexErrorEachTime) {
  Make();
  EXPECT_EQ(SendMessageA(Control("ListBox", ""), LB_GETCOUNT, 0, 0), 0);
  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(click);
    const TBox box = ClickExpectingBox();
    EXPECT_EQ(box.title, "Kyrrowen");
    EXPECT_EQ(box.text, "List index out of bounds (-1)");
    EXPECT_TRUE(box.icon);
    EXPECT_EQ(WindowText(Button1()), "Connect");
  }
}

TEST_F(Win32Form1, ConnectsRefusesTheCloseWhileConnectedAndClosesAfterDisconnect) {
  FBackend.AddRemote().SetBattery(192);
  Make();
  const HWND list = Control("ListBox", "");
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);

  Click();
  ASSERT_TRUE(PumpUntil([&] { return WindowText(Button1()) == "Disconnect"; }));
  // The timer's status request, answered: 192 fills the bar.
  const HWND progress = Control("msctls_progress32", "");
  EXPECT_TRUE(PumpUntil([&] { return SendMessageA(progress, PBM_GETPOS, 0, 0) == 100; }));
  // Its description read out and shown as its tip.
  const std::string battery = "About 96% (battery byte 0xC0; fresh batteries give about 0xC8)";
  EXPECT_EQ(WindowText(progress), battery);
  TTTOOLINFOA barTool{};
  barTool.cbSize = sizeof barTool;
  barTool.hwnd = Window();
  barTool.uId = reinterpret_cast<UINT_PTR>(progress);
  EXPECT_EQ(TextOf(barTool), battery);

  {
    TBoxAnswerer answerer;
    PostMessageA(Window(), WM_CLOSE, 0, 0);
    // The box runs inside the close's handling; answered, the handling ends.
    EXPECT_TRUE(PumpUntil([&] { return answerer.Answered(); }));
    ASSERT_TRUE(answerer.Join());
    EXPECT_EQ(answerer.Box().title, "Kyrrowen");
    EXPECT_EQ(answerer.Box().text, "Please disconnect all wiimotes first!");
    EXPECT_FALSE(answerer.Box().icon);
  }
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(IsWindow(Window()));
  EXPECT_EQ(WindowText(Button1()), "Disconnect");

  Click();
  ASSERT_TRUE(PumpUntil([&] { return WindowText(Button1()) == "Connect"; }));
  EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 100);  // keeps its place

  FQuit = -1;
  PostMessageA(Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return Window() == nullptr && FQuit == 0; }));
}

TEST_F(Win32Form1, TheSessionsEndLetsTheRemoteGoWithoutTheClosesBox) {
  FBackend.AddRemote("/dev/hidraw0");
  Make();
  Click();
  ASSERT_TRUE(PumpUntil([&] { return WindowText(Button1()) == "Disconnect"; }));

  // Not the end of the session: nothing happens.
  SendMessageA(Window(), WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(FBackend.Closes("/dev/hidraw0"), 0);

  // A message box here would hold the call until answered: none comes.
  SendMessageA(Window(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(FBackend.Closes("/dev/hidraw0"), 1);
  EXPECT_EQ(WindowText(Button1()), "Connect");
  EXPECT_TRUE(IsWindow(Window()));
}

// --- Each row's tooltip tells its remote ---------------------------------------

constexpr const char* kNamedTip = "Nintendo RVL-CNT-01\nWii Remote\nBluetooth address 00:1f:32:00:00:01";

// Two remotes, the first with a name and an address, the second without;
// the list's rows looked at through the window's tooltip control.
class Win32Form1Tips : public Win32Form1 {
 protected:
  void MakeWithRemotes() {
    FBackend.AddRemote("/dev/hidraw0");
    FBackend.SetIdentity("/dev/hidraw0", "Nintendo RVL-CNT-01", "00:1f:32:00:00:01");
    FBackend.AddRemote("/dev/hidraw1");
    Make();
    ASSERT_EQ(SendMessageA(List(), LB_GETCOUNT, 0, 0), 2);
  }

  HWND List() const { return Control("ListBox", ""); }

  // The middle of `row` where the list shows it or would, in its client
  // area.
  POINT RowMiddle(int row) const {
    RECT client{};
    GetClientRect(List(), &client);
    const auto height = static_cast<LONG>(SendMessageA(List(), LB_GETITEMHEIGHT, 0, 0));
    const auto top = static_cast<LONG>(SendMessageA(List(), LB_GETTOPINDEX, 0, 0));
    return POINT{client.right / 2, (row - top) * height + height / 2};
  }

  // The tip a pointer at `at` in the list would see; "(none)" for no tool.
  std::string TipAt(POINT at) const {
    TTHITTESTINFOA hit{};
    hit.hwnd = List();
    hit.pt = at;
    hit.ti.cbSize = sizeof hit.ti;
    if (!SendMessageA(Tips(), TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hit))) return "(none)";
    return TextOf(hit.ti);
  }
  std::string TipOfRow(int row) const { return TipAt(RowMiddle(row)); }

  // The pointer over `at` in the list, as the system tells the list.
  void PointAt(POINT at) const {
    POINT screen = at;
    ClientToScreen(List(), &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageA(List(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  }

  // The tip shown now; empty while none is.
  std::string ShownTip() const {
    if (!IsWindowVisible(Tips())) return "";
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    if (!SendMessageA(Tips(), TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&tool))) return "";
    return TextOf(tool);
  }
};

TEST_F(Win32Form1Tips, EachRowHasItsRemotesTipAndFollowsTheListsChanges) {
  MakeWithRemotes();
  ASSERT_NE(Tips(), nullptr);
  EXPECT_EQ(TipOfRow(0), kNamedTip);
  EXPECT_EQ(TipOfRow(1), "Wii Remote");
  // Below the last row: no row, no tip.
  EXPECT_EQ(TipOfRow(2), "(none)");

  struct TStep {
    const char* name;
    std::function<void(TForm1&)> change;
    std::vector<std::string> tips;  // row by row, "(none)" for no tool
  };
  const std::vector<TStep> steps{
      {"the first row goes", [](TForm1& f) { f.RemoveListEntry(0); }, {"Wii Remote", "(none)"}},
      {"a row comes", [](TForm1& f) { f.AddListEntry("/dev/hidraw7"); }, {"Wii Remote", "(none)"}},
      {"it gets a tip", [](TForm1& f) { f.SetListEntryTooltip(1, "Third"); }, {"Wii Remote", "Third"}},
      {"a tip is taken away", [](TForm1& f) { f.SetListEntryTooltip(0, ""); }, {"(none)", "Third"}},
      {"a tip past the last row",
       [](TForm1& f) { f.SetListEntryTooltip(2, "Nowhere"); },
       {"(none)", "Third", "(none)"}},
      {"new entries",
       [](TForm1& f) {
         f.SetListEntries({"/dev/hidraw4", "/dev/hidraw5"});
       },
       {"(none)", "(none)"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(*FForm);
    for (std::size_t row = 0; row < step.tips.size(); ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(TipOfRow(static_cast<int>(row)), step.tips[row]);
    }
  }
}

TEST_F(Win32Form1Tips, AScrolledListShowsTheTipOfTheRowUnderThePointer) {
  Make();
  std::vector<std::string> entries;
  for (int row = 0; row < 12; ++row) entries.push_back("/dev/hidraw" + std::to_string(row));
  FForm->SetListEntries(entries);
  for (int row = 0; row < 12; ++row) FForm->SetListEntryTooltip(row, "remote " + std::to_string(row));
  EXPECT_EQ(TipOfRow(0), "remote 0");

  SendMessageA(List(), LB_SETTOPINDEX, 5, 0);
  const POINT top = RowMiddle(5);
  ASSERT_LT(top.y, 13);
  PointAt(top);
  EXPECT_EQ(TipAt(top), "remote 5");
  // A row scrolled away has no place where the pointer could find it.
  EXPECT_EQ(TipAt(POINT{top.x, -2}), "(none)");
}

TEST_F(Win32Form1Tips, TheTipShownFollowsThePointerFromRowToRow) {
  MakeWithRemotes();
  for (const auto& [row, tip] :
       std::vector<std::pair<int, std::string>>{{0, kNamedTip}, {1, "Wii Remote"}, {0, kNamedTip}}) {
    SCOPED_TRACE(row);
    PointAt(RowMiddle(row));
    EXPECT_TRUE(PumpUntil([&] { return ShownTip() == tip; })) << "shown: \"" << ShownTip() << "\"";
  }
}

}  // namespace
}  // namespace kyrrowen
