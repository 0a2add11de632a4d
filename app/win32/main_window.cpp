#include "app/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include <kyrrowen/remote/windows/win32_error.h>
#include "app/sword.h"
#include "app/win32/dpi.h"
#include "app/win32/message_boxes.h"
#include "app/win32/message_loop.h"

namespace kyrrowen {
namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr int kListItemHeight = 13;
// A check box's box at 96 pixels per inch, and the gap after it.
constexpr int kCheckBoxSide = 13;
constexpr int kCheckGap = 4;
// A push button's frame and padding beside its caption, both sides.
constexpr int kButtonMargin = 8;
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kAxisTimer = 2;  // one shot: the boxes' pace

// Control ids, by tab order; none is IDOK or IDCANCEL, which the keyboard
// sends.
constexpr int kFirstControlId = 100;
constexpr int kButton1Id = kFirstControlId + kButton1.TabOrder;

std::string DecimalSeparator() {
  std::array<char, 8> text{};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text.data(), static_cast<int>(text.size())) <= 1) {
    return ".";
  }
  return text.data();
}

// `face` at `height` pixels; null when the system has no such face and would
// give another.
HFONT FontOfFace(const char* face, int height) {
  LOGFONTA font{};
  font.lfHeight = -height;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
  HFONT made = CreateFontIndirectA(&font);
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(screen, made);
  std::array<char, LF_FACESIZE> given{};
  GetTextFaceA(screen, static_cast<int>(given.size()), given.data());
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  if (lstrcmpiA(given.data(), face) == 0) return made;
  DeleteObject(made);
  return nullptr;
}

// The width of `text` in `font`, in pixels.
int TextWidth(HWND control, HFONT font, const std::string& text) {
  const HDC context = GetDC(control);
  const HGDIOBJ previous = SelectObject(context, font);
  SIZE extent{};
  GetTextExtentPoint32A(context, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(context, previous);
  ReleaseDC(control, context);
  return extent.cx;
}

// Names ListBox1's `row` to the tooltips: the list's own window, the row's
// index.
TTTOOLINFOA ListTool(HWND listBox, std::size_t row) {
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = listBox;
  tool.uId = row;
  return tool;
}

// The pointer's moves and clicks that show and hide a tooltip.
bool IsTipMouseMessage(UINT message) {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return true;
    default:
      return false;
  }
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC windowProc) {
  WNDCLASSEXA windowClass{};
  if (GetClassInfoExA(instance, kForm1ClassName, &windowClass)) return;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kForm1ClassName;
  if (RegisterClassExA(&windowClass) == 0) {
    throw std::runtime_error("The window class cannot be registered: " + wm::LastWin32Error().message);
  }
}

}  // namespace

TForm1::TForm1(HINSTANCE instance, wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound,
               std::unique_ptr<wm::THidDeviceEventSource> deviceEvents)
    : FMainThread(mainThread) {
  RegisterWindowClass(instance, WindowProc);
  // The window procedure finds this object from WM_NCCREATE on. Made at the
  // designed size, then scaled for the screen it is on.
  TCreation creation{this};
  FWindow = CreateWindowExA(0, kForm1ClassName, kFormCaption, kWindowStyle, kFormLeft, kFormTop, kFormClientWidth,
                            kFormClientHeight, nullptr, nullptr, instance, &creation);
  if (FWindow == nullptr) throw std::runtime_error("The window cannot be created: " + wm::LastWin32Error().message);
  BuildControls();
  FDpi = WindowDpi(FWindow);
  RECT frame{};
  GetWindowRect(FWindow, &frame);
  SizeClient(frame.left, frame.top);
  Layout();

  // From the reader thread: the window runs the queue's calls.
  const HWND window = FWindow;
  FMainThread.SetWakeHook([window] { PostMessageA(window, kRunQueueMessage, 0, 0); });
  FLogic =
      std::make_unique<TForm1Logic>(*this, mainThread, backend, sound, DecimalSeparator(), std::move(deviceEvents));
  FLogic->FormCreate();
  SetTimer(FWindow, kTimer1, kStatusIntervalMs, nullptr);
}

TForm1::~TForm1() {
  FLogic.reset();
  if (FWindow != nullptr) DestroyWindow(FWindow);
}

// Places the frame at `left`, `top` around the designed client area at FDpi,
// whatever the frame takes at this resolution.
void TForm1::SizeClient(int left, int top) {
  RECT frame{};
  RECT client{};
  GetWindowRect(FWindow, &frame);
  GetClientRect(FWindow, &client);
  const int width = ScaledForDpi(kFormClientWidth, FDpi) + (frame.right - frame.left) - client.right;
  const int height = ScaledForDpi(kFormClientHeight, FDpi) + (frame.bottom - frame.top) - client.bottom;
  SetWindowPos(FWindow, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TForm1::Create(const TDesignedControl& designed, int id) {
  const char* className = "STATIC";
  DWORD style = 0;
  DWORD extendedStyle = 0;
  switch (designed.Kind) {
    case TControlKind::Label:
      style = SS_LEFT | SS_NOPREFIX;
      break;
    case TControlKind::Button:
      className = "BUTTON";
      style = WS_TABSTOP | BS_PUSHBUTTON;
      break;
    case TControlKind::ListBox:
      className = "LISTBOX";
      style = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
      extendedStyle = WS_EX_CLIENTEDGE;
      break;
    case TControlKind::ProgressBar:
      className = PROGRESS_CLASSA;
      break;
    case TControlKind::Edit:
      className = "EDIT";
      style = WS_TABSTOP | ES_AUTOHSCROLL;
      extendedStyle = WS_EX_CLIENTEDGE;
      break;
    case TControlKind::CheckBox:
      className = "BUTTON";
      style = WS_TABSTOP | BS_AUTOCHECKBOX;
      break;
  }
  const TDesignedRect& r = designed.Rect;
  const HWND control =
      CreateWindowExA(extendedStyle, className, designed.Text, WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width,
                      r.Height, FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(FWindow, GWLP_HINSTANCE)), nullptr);
  if (control == nullptr) {
    throw std::runtime_error(std::string("The control ") + designed.Name +
                             " cannot be created: " + wm::LastWin32Error().message);
  }
  return control;
}

// In the table's order, which creates the controls that take the focus in
// their tab order, which the keyboard follows.
void TForm1::BuildControls() {
  for (std::size_t i = 0; i < kForm1Controls.size(); ++i) {
    const TDesignedControl& designed = *kForm1Controls[i];
    const int id = designed.TabOrder < 0 ? -1 : kFirstControlId + designed.TabOrder;
    FControls[i] = Create(designed, id);
  }
  Label1 = ControlFor(kLabel1);
  Label2 = ControlFor(kLabel2);
  Label3 = ControlFor(kLabel3);
  Label5 = ControlFor(kLabel5);
  Button1 = ControlFor(kButton1);
  ListBox1 = ControlFor(kListBox1);
  ProgressBar1 = ControlFor(kProgressBar1);
  Edit1 = ControlFor(kEdit1);
  Edit2 = ControlFor(kEdit2);
  Edit3 = ControlFor(kEdit3);
  CheckBox5 = ControlFor(kCheckBox5);
  SetWindowSubclass(ListBox1, ListBoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
  SendMessageA(ProgressBar1, PBM_SETRANGE32, 0, kBatteryBarMaximum);
  SendMessageA(ProgressBar1, PBM_SETPOS, 0, 0);
  // The window does without tooltips if the system makes none.
  FTips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr,
                          reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(FWindow, GWLP_HINSTANCE)), nullptr);
  if (FTips == nullptr) return;
  // The bar's tool sees the pointer itself; the list's rows' tools see it
  // through ListBoxProc, once they are over their rows.
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = FWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(ProgressBar1);
  tool.lpszText = FBatteryDescription.data();
  SendMessageA(FTips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

// The designed font where the system has it and the captions that cannot
// grow fit their controls in it; else the first stand-in in which they fit:
// the system's own font for dialogs, then narrower faces. With none that
// fits, the first the system has.
HFONT TForm1::FontForDpi(UINT dpi) const {
  const int height = ScaledForDpi(kFormFontPixels, dpi);
  std::vector<std::string> faces{kFormFontFace, "Microsoft Sans Serif"};
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    faces.emplace_back(metrics.lfMessageFont.lfFaceName);
  }
  for (const char* narrower : {"Arial", "Liberation Sans Narrow", "DejaVu Sans Condensed"})
    faces.emplace_back(narrower);
  HFONT first = nullptr;
  for (const std::string& face : faces) {
    HFONT font = FontOfFace(face.c_str(), height);
    if (font == nullptr) continue;
    if (CaptionsFit(font, dpi)) {
      if (first != nullptr) DeleteObject(first);
      return font;
    }
    if (first == nullptr) {
      first = font;
    } else {
      DeleteObject(font);
    }
  }
  if (first != nullptr) return first;
  NONCLIENTMETRICSA fallback{};
  fallback.cbSize = sizeof fallback;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof fallback, &fallback, 0);
  fallback.lfMessageFont.lfHeight = -height;
  return CreateFontIndirectA(&fallback.lfMessageFont);
}

// Button1's captions inside its edges, and CheckBox5's after its box, before
// Button1.
bool TForm1::CaptionsFit(HFONT font, UINT dpi) const {
  const int buttonRoom = ScaledForDpi(kButton1.Rect.Width - kButtonMargin, dpi);
  for (const char* caption : {kConnectCaption, kDisconnectCaption}) {
    if (TextWidth(Button1, font, caption) > buttonRoom) return false;
  }
  return TextWidth(CheckBox5, font, kCheckBox5.Text) <= CheckBoxWidest(dpi) - CheckBoxLead(dpi);
}

int TForm1::CheckBoxLead(UINT dpi) { return ScaledForDpi(kCheckBoxSide + kCheckGap, dpi); }

int TForm1::CheckBoxWidest(UINT dpi) {
  return ScaledForDpi(kButton1.Rect.Left - 1, dpi) - ScaledForDpi(kCheckBox5.Rect.Left, dpi);
}

HWND TForm1::ControlFor(const TDesignedControl& designed) const {
  for (std::size_t i = 0; i < kForm1Controls.size(); ++i) {
    if (kForm1Controls[i] == &designed) return FControls[i];
  }
  return nullptr;
}

// Every rectangle and the font at FDpi. Labels grow to fit their text, as
// the window was designed with; a wider stand-in for the designed font
// keeps as much of the check box's caption as fits before Button1.
void TForm1::Layout() {
  // The old font goes only once no control holds it.
  TFont font(FontForDpi(FDpi));
  const int clientWidth = ScaledForDpi(kFormClientWidth, FDpi);
  for (std::size_t i = 0; i < kForm1Controls.size(); ++i) {
    const TDesignedControl& designed = *kForm1Controls[i];
    const HWND control = FControls[i];
    const TDesignedRect& r = designed.Rect;
    const int left = ScaledForDpi(r.Left, FDpi);
    const int top = ScaledForDpi(r.Top, FDpi);
    int width = ScaledForDpi(r.Left + r.Width, FDpi) - left;
    const int height = ScaledForDpi(r.Top + r.Height, FDpi) - top;
    if (designed.Kind == TControlKind::Label) {
      width = std::max(width, std::min(TextWidth(control, font.get(), designed.Text), clientWidth - left));
    } else if (designed.Kind == TControlKind::CheckBox) {
      width = std::max(
          width, std::min(TextWidth(control, font.get(), designed.Text) + CheckBoxLead(FDpi), CheckBoxWidest(FDpi)));
    }
    SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  }
  if (FTips != nullptr) {
    SendMessageA(FTips, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    // A width makes the tips break their lines where the text does.
    SendMessageA(FTips, TTM_SETMAXTIPWIDTH, 0, clientWidth);
  }
  FFont = std::move(font);
  SendMessageA(ListBox1, LB_SETITEMHEIGHT, 0, MAKELPARAM(ScaledForDpi(kListItemHeight, FDpi), 0));
  PlaceListTools();
  InvalidateRect(FWindow, nullptr, TRUE);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    form = static_cast<const TCreation*>(create->lpCreateParams)->form;
    form->FWindow = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  if (form == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    form->FWindow = nullptr;
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return HandledOrShown(window, [&] { return form->OnMessage(message, wParam, lParam); });
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRunQueueMessage:
      FMainThread.RunPending();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kButton1Id && HIWORD(wParam) == BN_CLICKED && FLogic) {
        FLogic->Handle([this] { FLogic->Button1Click(); });
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kTimer1 && FLogic) {
        FLogic->Handle([this] { FLogic->Timer1Timer(); });
        return 0;
      }
      if (wParam == kAxisTimer) {
        KillTimer(FWindow, kAxisTimer);
        if (FLogic) FLogic->Handle([this] { FLogic->AxisTimerTimer(); });
        return 0;
      }
      break;
    case WM_CLOSE: {
      // The system menu's Close, the close box and Alt+F4 all come here.
      bool close = true;
      if (FLogic) FLogic->Handle([&] { close = FLogic->FormClose(); });
      if (close) DestroyWindow(FWindow);
      return 0;
    }
    case WM_ENDSESSION:
      // The session ends (log off, shut down) and the process with it, any
      // moment after this returns: a running motor is switched off and the
      // remote let go first, as a quit signal does on Linux.
      if (wParam != FALSE && FLogic) FLogic->Handle([this] { FLogic->QuitRequested(); });
      return 0;
    case WM_DPICHANGED: {
      // The window moved to a screen of another resolution, or the screen's
      // changed: the system's proposed place, the client area as designed
      // at the new resolution (the proposed size may hold another frame).
      FDpi = HIWORD(wParam);
      const auto* proposed = reinterpret_cast<const RECT*>(lParam);
      SizeClient(proposed->left, proposed->top);
      Layout();
      return 0;
    }
    case WM_DESTROY:
      KillTimer(FWindow, kTimer1);
      KillTimer(FWindow, kAxisTimer);
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(FWindow, message, wParam, lParam);
}

void TForm1::SetListEntries(const std::vector<std::string>& entries) {
  SendMessageA(ListBox1, LB_RESETCONTENT, 0, 0);
  for (const std::string& entry : entries) {
    SendMessageA(ListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  // The old rows' tools go; the new rows have no tooltip yet.
  const std::size_t tooled = FListTips.size();
  FListTips.assign(entries.size(), std::string());
  ToolListRows(0, tooled);
}

std::vector<std::string> TForm1::ListEntries() const {
  std::vector<std::string> entries;
  const LRESULT count = SendMessageA(ListBox1, LB_GETCOUNT, 0, 0);
  for (LRESULT row = 0; row < count; ++row) {
    const LRESULT length = SendMessageA(ListBox1, LB_GETTEXTLEN, row, 0);
    std::string text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
    const LRESULT got = SendMessageA(ListBox1, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    entries.push_back(std::move(text));
  }
  return entries;
}

int TForm1::ListSelection() const {
  const LRESULT selected = SendMessageA(ListBox1, LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

void TForm1::AddListEntry(const std::string& entry) {
  SendMessageA(ListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  FListTips.emplace_back();
}

void TForm1::RemoveListEntry(int index) {
  if (SendMessageA(ListBox1, LB_DELETESTRING, index, 0) == LB_ERR) return;
  // The rows after it move up, and their tooltips with them.
  const std::size_t row = static_cast<std::size_t>(index);
  const std::size_t tooled = FListTips.size();
  if (row >= tooled) return;
  FListTips.erase(FListTips.begin() + index);
  ToolListRows(row, tooled);
}

void TForm1::SetListEntryTooltip(int index, const std::string& text) {
  if (index < 0 || static_cast<std::size_t>(index) >= FListTips.size()) return;
  const std::size_t row = static_cast<std::size_t>(index);
  FListTips[row] = text;
  ToolListRows(row, row + 1);
}

void TForm1::ToolListRows(std::size_t from, std::size_t to) {
  if (FTips == nullptr) return;
  for (std::size_t row = from; row < to; ++row) {
    TTTOOLINFOA tool = ListTool(ListBox1, row);
    SendMessageA(FTips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    if (row >= FListTips.size() || FListTips[row].empty()) continue;
    tool.lpszText = FListTips[row].data();
    SendMessageA(FTips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  }
  PlaceListTools();
}

void TForm1::PlaceListTools() const {
  if (FTips == nullptr) return;
  RECT shown{};
  GetClientRect(ListBox1, &shown);
  for (std::size_t row = 0; row < FListTips.size(); ++row) {
    if (FListTips[row].empty()) continue;
    RECT place{};
    SendMessageA(ListBox1, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&place));
    TTTOOLINFOA tool = ListTool(ListBox1, row);
    if (!IntersectRect(&tool.rect, &place, &shown)) tool.rect = RECT{};
    SendMessageA(FTips, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void TForm1::SetListPlaceholder(const std::string& text) {
  FListPlaceholder = text;
  InvalidateRect(ListBox1, nullptr, TRUE);
}

LRESULT CALLBACK TForm1::ListBoxProc(HWND listBox, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                     DWORD_PTR form) {
  const auto* const self = reinterpret_cast<const TForm1*>(form);
  if (self->FTips != nullptr && IsTipMouseMessage(message)) {
    // The tools over the rows where they are now, then the tooltips see the
    // pointer: the row under it shows its own tip.
    self->PlaceListTools();
    MSG relayed{};
    relayed.hwnd = listBox;
    relayed.message = message;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    relayed.time = static_cast<DWORD>(GetMessageTime());
    const DWORD at = GetMessagePos();
    relayed.pt = POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    SendMessageA(self->FTips, TTM_RELAYEVENT, static_cast<WPARAM>(GetMessageExtraInfo()),
                 reinterpret_cast<LPARAM>(&relayed));
  }
  if (self->FTips != nullptr && (message == WM_VSCROLL || message == WM_MOUSEWHEEL || message == WM_KEYDOWN)) {
    // The rows may move under a pointer that stays: the tip shown may be
    // another row's now.
    const LRESULT result = DefSubclassProc(listBox, message, wParam, lParam);
    self->PlaceListTools();
    SendMessageA(self->FTips, TTM_POP, 0, 0);
    return result;
  }
  if (message == WM_PAINT && !self->FListPlaceholder.empty() && SendMessageA(listBox, LB_GETCOUNT, 0, 0) == 0) {
    self->PaintListPlaceholder(listBox);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(listBox, ListBoxProc, 0);
  return DefSubclassProc(listBox, message, wParam, lParam);
}

void TForm1::PaintListPlaceholder(HWND listBox) const {
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(listBox, &paint);
  RECT area{};
  GetClientRect(listBox, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
  const HGDIOBJ previous = SelectObject(dc, FFont.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  InflateRect(&area, -2, -2);
  // Centred as a block: measured first, then drawn in the middle.
  RECT measured = area;
  DrawTextA(dc, FListPlaceholder.c_str(), -1, &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  const int offset = std::max(0, static_cast<int>((area.bottom - area.top) - (measured.bottom - measured.top)) / 2);
  area.top += offset;
  DrawTextA(dc, FListPlaceholder.c_str(), -1, &area, DT_CENTER | DT_WORDBREAK);
  SelectObject(dc, previous);
  EndPaint(listBox, &paint);
}

void TForm1::SetListSelection(int index) { SendMessageA(ListBox1, LB_SETCURSEL, index, 0); }

void TForm1::SetButtonCaption(const std::string& caption) { SetWindowTextA(Button1, caption.c_str()); }

void TForm1::SetAxisText(int axis, const std::string& text) {
  const std::array<HWND, 3> edits{Edit1, Edit2, Edit3};
  SetWindowTextA(edits.at(static_cast<std::size_t>(axis)), text.c_str());
}

void TForm1::StartAxisTimer() { SetTimer(FWindow, kAxisTimer, kAxisIntervalMs, nullptr); }

void TForm1::SetBatteryPosition(int position) { SendMessageA(ProgressBar1, PBM_SETPOS, position, 0); }

void TForm1::SetBatteryDescription(const std::string& text) {
  FBatteryDescription = text;
  // The window text is what accessibility tools read out for the bar.
  SetWindowTextA(ProgressBar1, FBatteryDescription.c_str());
  if (FTips == nullptr) return;
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = FWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(ProgressBar1);
  tool.lpszText = FBatteryDescription.data();
  SendMessageA(FTips, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

bool TForm1::RumbleOnSwing() const { return SendMessageA(CheckBox5, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TForm1::ShowMessage(const std::string& text) { kyrrowen::ShowMessage(text, FWindow); }

void TForm1::ShowError(const std::string& text) { kyrrowen::ShowError(text, FWindow); }

void TForm1::PulseStep() {
  Sleep(static_cast<DWORD>(kPulseStepLength.count()));
  DispatchPending(FWindow);
}

}  // namespace kyrrowen
