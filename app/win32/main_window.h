// The program's only window on Win32: builds the controls from the designed
// table, scaled to the window's pixels per inch at creation and whenever the
// system says they change (WM_DPICHANGED), shows them to TForm1Logic through
// the view port and hands it their messages. The
// main-thread queue is woken by a message posted to the window. Main thread
// only, but for the queue's wake-up.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/hid_device_events.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include "app/form1_layout.h"
#include "app/form1_logic.h"
#include "app/form1_view.h"
#include "app/sound_output.h"

namespace kyrrowen {

// The window's class name, and the message that runs the queue's calls.
inline constexpr const char* kForm1ClassName = "TForm1";
inline constexpr UINT kRunQueueMessage = WM_APP + 1;

class TForm1 final : public TForm1View {
 public:
  // Builds the window (hidden) and its controls, sets the queue's wake-up,
  // runs FormCreate and starts Timer1. `instance` holds the resources.
  // With `deviceEvents`, the list follows the remotes that come and go.
  TForm1(HINSTANCE instance, wm::TwmMainThreadQueue& mainThread, wm::THidBackend& backend, TSoundOutput& sound,
         std::unique_ptr<wm::THidDeviceEventSource> deviceEvents = nullptr);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  // The logic with the remote first (it no longer reaches the controls),
  // then the window, if it is still there.
  ~TForm1() override;

  // Null once the window is gone.
  HWND Handle() const { return FWindow; }
  TForm1Logic& Logic() { return *FLogic; }

  // TForm1View.
  void SetListEntries(const std::vector<std::string>& entries) override;
  void AddListEntry(const std::string& entry) override;
  void RemoveListEntry(int index) override;
  void SetListPlaceholder(const std::string& text) override;
  void SetListEntryTooltip(int index, const std::string& text) override;
  std::vector<std::string> ListEntries() const override;
  int ListSelection() const override;
  void SetListSelection(int index) override;
  void SetButtonCaption(const std::string& caption) override;
  void SetAxisText(int axis, const std::string& text) override;
  void StartAxisTimer() override;
  void SetBatteryPosition(int position) override;
  void SetBatteryDescription(const std::string& text) override;
  bool RumbleOnSwing() const override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void PulseStep() override;

 private:
  struct TCreation {
    TForm1* form;
  };
  struct TFontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // ListBox1's own painting, with the placeholder while it has no entry.
  static LRESULT CALLBACK ListBoxProc(HWND listBox, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR form);
  void PaintListPlaceholder(HWND listBox) const;
  // ListBox1's rows from `from` up to `to` get a tool of FTips each, with
  // their tooltip, or none where it is empty.
  void ToolListRows(std::size_t from, std::size_t to);
  // Each row's tool over the row where it is shown now, none where it is
  // scrolled away.
  void PlaceListTools() const;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The controls of the table, at their designed places.
  void BuildControls();
  HWND Create(const TDesignedControl& designed, int id);
  HWND ControlFor(const TDesignedControl& designed) const;
  void SizeClient(int left, int top);
  HFONT FontForDpi(UINT dpi) const;
  bool CaptionsFit(HFONT font, UINT dpi) const;
  // CheckBox5's box and the gap before its caption, and its width up to
  // Button1.
  static int CheckBoxLead(UINT dpi);
  static int CheckBoxWidest(UINT dpi);
  // Places every control and sets the font at FDpi.
  void Layout();

  wm::TwmMainThreadQueue& FMainThread;
  HWND FWindow = nullptr;    // destroyed by the system's close or by the destructor
  UINT FDpi = kDesignedDpi;  // the window's pixels per inch
  using TFont = std::unique_ptr<std::remove_pointer_t<HFONT>, TFontDeleter>;
  TFont FFont;

  // The controls, children of the window, in the table's order, and by name.
  std::array<HWND, kForm1Controls.size()> FControls{};
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  HWND Label5 = nullptr;
  HWND Button1 = nullptr;
  HWND ListBox1 = nullptr;
  HWND ProgressBar1 = nullptr;
  HWND Edit1 = nullptr;
  HWND Edit2 = nullptr;
  HWND Edit3 = nullptr;
  HWND CheckBox5 = nullptr;
  // The tooltips of ProgressBar1 and of ListBox1's rows; null if the system
  // made none.
  HWND FTips = nullptr;
  std::string FBatteryDescription;
  // ListBox1's rows' tooltips, one a row; a row's tool is its index.
  std::vector<std::string> FListTips;

  // Painted inside ListBox1 while it is empty; empty for none.
  std::string FListPlaceholder;
  std::unique_ptr<TForm1Logic> FLogic;
};

}  // namespace kyrrowen
