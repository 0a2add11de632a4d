// The controls of the main window as its logic sees them. A front end builds
// the controls and implements this port; TForm1Logic reaches them only here.
// Every call comes on the main thread.
#pragma once

#include <string>
#include <vector>

namespace kyrrowen {

// The window's design that the logic and every front end share.
inline constexpr const char* kConnectCaption = "Connect";
inline constexpr const char* kDisconnectCaption = "Disconnect";
inline constexpr int kBatteryBarMaximum = 100;  // the bar's range is 0 to this
inline constexpr int kStatusIntervalMs = 1000;  // Timer1
// The acceleration boxes follow the reports at the screen's pace, not at
// every report: the newest values at most this long after they came.
inline constexpr int kAxisIntervalMs = 33;

class TForm1View {
 public:
  virtual ~TForm1View() = default;

  // ListBox1: replaces every entry; the entries as shown.
  virtual void SetListEntries(const std::vector<std::string>& entries) = 0;
  // One entry more, at the end; the entry at `index` taken away. Either may
  // move the selection: the logic sets it again afterwards.
  virtual void AddListEntry(const std::string& entry) = 0;
  virtual void RemoveListEntry(int index) = 0;
  virtual std::vector<std::string> ListEntries() const = 0;
  // The selected entry's index, -1 for none.
  virtual int ListSelection() const = 0;
  virtual void SetListSelection(int index) = 0;
  // Shown inside the list while it has no entry, never as one; empty: none.
  virtual void SetListPlaceholder(const std::string& text) = 0;
  // The tooltip of the entry at `index`; empty: none. A list that shows no
  // tooltips leaves this as it is.
  virtual void SetListEntryTooltip(int /*index*/, const std::string& /*text*/) {}

  // Button1.
  virtual void SetButtonCaption(const std::string& caption) = 0;

  // Edit1, Edit2 and Edit3: axis 0, 1 or 2.
  virtual void SetAxisText(int axis, const std::string& text) = 0;
  // Starts the boxes' one-shot timer: kAxisIntervalMs from now it calls the
  // logic's AxisTimerTimer once. Called only while that call is not due.
  virtual void StartAxisTimer() = 0;

  // ProgressBar1, 0 to kBatteryBarMaximum.
  virtual void SetBatteryPosition(int position) = 0;
  // ProgressBar1's tooltip and accessible description.
  virtual void SetBatteryDescription(const std::string& text) = 0;

  // CheckBox5, "Rumble on swing", as it stands now.
  virtual bool RumbleOnSwing() const = 0;

  // Modal, one OK button, no icon; returns once it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // Modal, an error icon, one OK button; returns once it is closed.
  virtual void ShowError(const std::string& text) = 0;

  // One step of a rumble pulse: wait kPulseStepLength, then handle the
  // window's pending messages (a click, a timer tick, a close request).
  virtual void PulseStep() = 0;
};

}  // namespace kyrrowen
