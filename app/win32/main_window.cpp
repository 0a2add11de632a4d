#include "app/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "app/program_facts.h"
#include "app/sword.h"
#include "app/win32/message_boxes.h"
#include "app/win32/message_loop.h"

namespace kyrrowen {
namespace {

constexpr int kClientWidth = 344;
constexpr int kClientHeight = 137;
constexpr int kLeft = 627;
constexpr int kTop = 235;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// The designed font: 8 points at 96 pixels per inch.
constexpr const char* kFontFace = "MS Sans Serif";
constexpr int kFontHeight = -11;
constexpr int kListItemHeight = 13;
constexpr int kCheckGap = 4;
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kAxisTimer = 2;  // one shot: the boxes' pace

// Control ids; none is IDOK or IDCANCEL, which the keyboard sends.
enum : int { kButton1Id = 100, kListBox1Id, kProgressBar1Id, kEdit1Id, kEdit2Id, kEdit3Id, kCheckBox5Id };

std::string DecimalSeparator() {
  std::array<char, 8> text{};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text.data(), static_cast<int>(text.size())) <= 1) {
    return ".";
  }
  return text.data();
}

// The designed font where the system has it, else the system's own font
// for dialogs, at the designed height.
HFONT DesignedFont() {
  LOGFONTA font{};
  font.lfHeight = kFontHeight;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(font.lfFaceName, kFontFace, LF_FACESIZE);
  HFONT designed = CreateFontIndirectA(&font);
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(screen, designed);
  std::array<char, LF_FACESIZE> face{};
  GetTextFaceA(screen, static_cast<int>(face.size()), face.data());
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  if (lstrcmpiA(face.data(), kFontFace) == 0) return designed;
  DeleteObject(designed);
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font = metrics.lfMessageFont;
    font.lfHeight = kFontHeight;
  }
  return CreateFontIndirectA(&font);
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

void RegisterWindowClass(HINSTANCE instance, WNDPROC windowProc) {
  WNDCLASSEXA windowClass{};
  if (GetClassInfoExA(instance, kForm1ClassName, &windowClass)) return;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                      LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kForm1ClassName;
  if (RegisterClassExA(&windowClass) == 0) throw std::runtime_error("The window class cannot be registered");
}

}  // namespace

TForm1::TForm1(HINSTANCE instance, wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend,
               TSoundOutput& sound, std::unique_ptr<wm::THidDeviceEventSource> deviceEvents)
    : FMainThread(mainThread) {
  RegisterWindowClass(instance, WindowProc);
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  // The window procedure finds this object from WM_NCCREATE on.
  TCreation creation{this};
  FWindow = CreateWindowExA(0, kForm1ClassName, kProgramTitle, kWindowStyle, kLeft, kTop, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, instance, &creation);
  if (FWindow == nullptr) throw std::runtime_error("The window cannot be created");
  FFont.reset(DesignedFont());
  BuildControls();

  // From the reader thread: the window runs the queue's calls.
  const HWND window = FWindow;
  FMainThread.SetWakeHook([window] { PostMessageA(window, kRunQueueMessage, 0, 0); });
  FLogic = std::make_unique<TForm1Logic>(*this, mainThread, backend, sound, DecimalSeparator(), std::move(deviceEvents));
  FLogic->FormCreate();
  SetTimer(FWindow, kTimer1, kStatusIntervalMs, nullptr);
}

TForm1::~TForm1() {
  FLogic.reset();
  if (FWindow != nullptr) DestroyWindow(FWindow);
}

HWND TForm1::Place(const char* className, const char* text, DWORD style, DWORD extendedStyle, int id, int left,
                   int top, int width, int height) {
  const HWND control =
      CreateWindowExA(extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height,
                      FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(FWindow, GWLP_HINSTANCE)), nullptr);
  if (control == nullptr) throw std::runtime_error(std::string("The control ") + className + " cannot be created");
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.get()), FALSE);
  return control;
}

// Labels grow to fit their text, as the window was designed with.
HWND TForm1::PlaceLabel(const char* text, int left, int top, int width, int height) {
  const HWND label = Place("STATIC", text, SS_LEFT | SS_NOPREFIX, 0, -1, left, top, width, height);
  GrowToFit(label, text, width, height, 0, kClientWidth - left);
  return label;
}

void TForm1::GrowToFit(HWND control, const std::string& text, int width, int height, int extra, int widest) {
  const int needed = std::min(TextWidth(control, FFont.get(), text) + extra, widest);
  if (needed > width) SetWindowPos(control, nullptr, 0, 0, needed, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// In creation order; the controls that take the focus are created in their
// tab order, which the keyboard follows.
void TForm1::BuildControls() {
  Label1 = PlaceLabel("Acceleration X:", 216, 16, 72, 13);
  Label2 = PlaceLabel("Acceleration Y:", 216, 56, 72, 13);
  Label3 = PlaceLabel("Acceleration Z:", 216, 96, 72, 13);
  Label5 = PlaceLabel("Battery:", 8, 82, 36, 13);
  Button1 = Place("BUTTON", kConnectCaption, WS_TABSTOP | BS_PUSHBUTTON, 0, kButton1Id, 120, 104, 89, 25);
  ListBox1 = Place("LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE,
                   kListBox1Id, 8, 16, 201, 57);
  SendMessageA(ListBox1, LB_SETITEMHEIGHT, 0, MAKELPARAM(kListItemHeight, 0));
  SetWindowSubclass(ListBox1, ListBoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
  ProgressBar1 = Place(PROGRESS_CLASSA, "", 0, 0, kProgressBar1Id, 64, 80, 145, 17);
  SendMessageA(ProgressBar1, PBM_SETRANGE32, 0, kBatteryBarMaximum);
  SendMessageA(ProgressBar1, PBM_SETPOS, 0, 0);
  const DWORD editStyle = WS_TABSTOP | ES_AUTOHSCROLL;
  Edit1 = Place("EDIT", "", editStyle, WS_EX_CLIENTEDGE, kEdit1Id, 216, 32, 121, 21);
  Edit2 = Place("EDIT", "", editStyle, WS_EX_CLIENTEDGE, kEdit2Id, 216, 72, 121, 21);
  Edit3 = Place("EDIT", "", editStyle, WS_EX_CLIENTEDGE, kEdit3Id, 216, 112, 121, 21);
  constexpr const char* kRumbleCaption = "Rumble on swing";
  CheckBox5 = Place("BUTTON", kRumbleCaption, WS_TABSTOP | BS_AUTOCHECKBOX, 0, kCheckBox5Id, 8, 112, 105, 17);
  // A wider stand-in for the designed font keeps as much of the caption as
  // fits before Button1: the box and its gap come before the text.
  GrowToFit(CheckBox5, kRumbleCaption, 105, 17, GetSystemMetrics(SM_CXMENUCHECK) + kCheckGap, 120 - 8 - 1);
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
  // Nothing may unwind through the system's frames.
  try {
    return form->OnMessage(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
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
}

void TForm1::RemoveListEntry(int index) { SendMessageA(ListBox1, LB_DELETESTRING, index, 0); }

void TForm1::SetListPlaceholder(const std::string& text) {
  FListPlaceholder = text;
  InvalidateRect(ListBox1, nullptr, TRUE);
}

LRESULT CALLBACK TForm1::ListBoxProc(HWND listBox, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                     DWORD_PTR form) {
  const auto* const self = reinterpret_cast<const TForm1*>(form);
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
  if (FBatteryTip == nullptr) {
    FBatteryTip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr,
                                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(FWindow, GWLP_HINSTANCE)), nullptr);
    if (FBatteryTip == nullptr) return;
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = FWindow;
    tool.uId = reinterpret_cast<UINT_PTR>(ProgressBar1);
    tool.lpszText = FBatteryDescription.data();
    SendMessageA(FBatteryTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = FWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(ProgressBar1);
  tool.lpszText = FBatteryDescription.data();
  SendMessageA(FBatteryTip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

bool TForm1::RumbleOnSwing() const { return SendMessageA(CheckBox5, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TForm1::ShowMessage(const std::string& text) { kyrrowen::ShowMessage(text, FWindow); }

void TForm1::ShowError(const std::string& text) { kyrrowen::ShowError(text, FWindow); }

void TForm1::PulseStep() {
  Sleep(static_cast<DWORD>(kPulseStepLength.count()));
  DispatchPending(FWindow);
}

}  // namespace kyrrowen
