// What a test asks of the virtual remote (uhid_wiimote), and the program's
// arguments for it; the same on both sides of wine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vmtest {

struct TVirtualRemoteOptions {
  std::string Script;
  std::optional<int> Battery;
  std::string Accel;                     // "X,Y,Z" raw bytes, or empty for the model's rest
  std::optional<std::uint16_t> Product;  // the remote's own; 0x0306 when not given
  std::optional<std::uint16_t> SecondProduct;

  TVirtualRemoteOptions& WithScript(std::string script) {
    Script = std::move(script);
    return *this;
  }
  TVirtualRemoteOptions& WithBattery(int battery) {
    Battery = battery;
    return *this;
  }
  TVirtualRemoteOptions& WithAccel(std::string accel) {
    Accel = std::move(accel);
    return *this;
  }
  TVirtualRemoteOptions& WithProduct(std::uint16_t product) {
    Product = product;
    return *this;
  }
  TVirtualRemoteOptions& WithSecondDevice(std::uint16_t product) {
    SecondProduct = product;
    return *this;
  }
};

// uhid_wiimote's arguments after the program's name: it logs to `log`
// (inputs too) and names its hidraw nodes in `ready` once they are there.
std::vector<std::string> RemoteArguments(const TVirtualRemoteOptions& options, const std::string& log,
                                         const std::string& ready);

}  // namespace vmtest
