#include "app/win32/message_boxes.h"

#include "app/program_facts.h"

namespace kyrrowen {
namespace {

void Show(const std::string& text, HWND owner, UINT icon) {
  const UINT modality = owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL;
  MessageBoxA(owner, text.c_str(), kProgramTitle, MB_OK | icon | modality);
}

}  // namespace

void ShowMessage(const std::string& text, HWND owner) { Show(text, owner, 0); }

void ShowError(const std::string& text, HWND owner) { Show(text, owner, MB_ICONERROR); }

}  // namespace kyrrowen
