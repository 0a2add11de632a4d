#include "app/win32/message_boxes.h"

#include <exception>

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

LRESULT HandledOrShown(HWND owner, const std::function<LRESULT()>& handling) {
  try {
    return handling();
  } catch (const std::exception& error) {
    ShowError(error.what(), owner);
  } catch (...) {
    ShowError("An unknown error ended the handling of a window message", owner);
  }
  return 0;
}

}  // namespace kyrrowen
