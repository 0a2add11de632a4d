// The window as it was designed, at 96 pixels per inch: its client area, its
// place on the screen, its caption and font, and every control with its
// name, rectangle, text and turn in the tab order. Both front ends and the
// bench build from this table.
#pragma once

#include <array>

#include "app/form1_view.h"
#include "app/program_facts.h"

namespace kyrrowen {

inline constexpr int kDesignedDpi = 96;

inline constexpr int kFormClientWidth = 344;
inline constexpr int kFormClientHeight = 137;
inline constexpr int kFormLeft = 627;
inline constexpr int kFormTop = 235;
inline constexpr const char* kFormCaption = kProgramTitle;
// 8 points at 96 pixels per inch.
inline constexpr const char* kFormFontFace = "MS Sans Serif";
inline constexpr int kFormFontPixels = 11;

enum class TControlKind { Label, Button, ListBox, ProgressBar, Edit, CheckBox };

struct TDesignedRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

struct TDesignedControl {
  const char* Name;
  TControlKind Kind;
  TDesignedRect Rect;
  const char* Text;
  int TabOrder;  // -1: the focus passes it by
};

inline constexpr TDesignedControl kLabel1{"Label1", TControlKind::Label, {216, 16, 72, 13}, "Acceleration X:", -1};
inline constexpr TDesignedControl kLabel2{"Label2", TControlKind::Label, {216, 56, 72, 13}, "Acceleration Y:", -1};
inline constexpr TDesignedControl kLabel3{"Label3", TControlKind::Label, {216, 96, 72, 13}, "Acceleration Z:", -1};
inline constexpr TDesignedControl kLabel5{"Label5", TControlKind::Label, {8, 82, 36, 13}, "Battery:", -1};
inline constexpr TDesignedControl kButton1{"Button1", TControlKind::Button, {120, 104, 89, 25}, kConnectCaption, 0};
inline constexpr TDesignedControl kListBox1{"ListBox1", TControlKind::ListBox, {8, 16, 201, 57}, "", 1};
inline constexpr TDesignedControl kProgressBar1{"ProgressBar1", TControlKind::ProgressBar, {64, 80, 145, 17}, "", 2};
inline constexpr TDesignedControl kEdit1{"Edit1", TControlKind::Edit, {216, 32, 121, 21}, "", 3};
inline constexpr TDesignedControl kEdit2{"Edit2", TControlKind::Edit, {216, 72, 121, 21}, "", 4};
inline constexpr TDesignedControl kEdit3{"Edit3", TControlKind::Edit, {216, 112, 121, 21}, "", 5};
inline constexpr TDesignedControl kCheckBox5{
    "CheckBox5", TControlKind::CheckBox, {8, 112, 105, 17}, "Rumble on swing", 6};

// In creation order, which puts the controls that take the focus in their
// tab order.
inline constexpr std::array<const TDesignedControl*, 11> kForm1Controls{&kLabel1,  &kLabel2,   &kLabel3,       &kLabel5,
                                                                        &kButton1, &kListBox1, &kProgressBar1, &kEdit1,
                                                                        &kEdit2,   &kEdit3,    &kCheckBox5};

}  // namespace kyrrowen
