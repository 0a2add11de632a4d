// Built with nothing but `pkg-config --cflags --libs kyrrowen-remote`: the
// report model and the listing of the installed library.
#include <cstdio>
#include <memory>

#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_report_factory.h>

int main() {
  std::unique_ptr<wm::TwmReport> report;
  const bool made = wm::TryCreateFromData(wm::TwmReportData{0x30, 0x00, 0x08}, report);
  const auto* buttons = dynamic_cast<const wm::TwmInputReportButtons*>(report.get());
  if (!made || buttons == nullptr || !buttons->GetButtons().Contains(wm::TwmButton::wmbA)) return 1;
  const int remotes = wm::TwmDeviceConnection::EnumerateDevices(nullptr);
  std::printf("%04x:%04x %d\n", wm::kWiimoteVendorId, wm::kWiimoteProductId, remotes);
  return 0;
}
