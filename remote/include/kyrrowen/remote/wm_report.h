// The root of the report classes: 22 bytes held inline, checked byte and bit
// access, and creation bound to a class. The factory for received bytes is
// in wm_report_factory.h, above the classes it builds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <kyrrowen/remote/wm_error.h>

namespace wm {

inline constexpr std::size_t kReportSize = 22;

// One report as it travels: byte 0 is the report id, bytes 1 to 21 the payload.
using TwmReportData = std::array<std::uint8_t, kReportSize>;

// Contents of the remote's memory: at most 16 bytes per write, 1 to 16 per reply.
using TwmRawData = std::vector<std::uint8_t>;

class TwmReport;

// A report class named as a value. Each class has exactly one, reached through
// ClassOf<C>(); two values are the same class when they are the same object.
struct TwmReportClass {
  std::uint8_t id;
  std::string_view name;
  bool isInput;  // a report the remote sends: TwmInputReportButtons or below
  std::unique_ptr<TwmReport> (*createEmpty)();
  // Throws TwmError(kMsgInvalidRawData) when data byte 0 is not `id`.
  std::unique_ptr<TwmReport> (*createFromData)(const TwmReportData& data);

  friend bool operator==(const TwmReportClass& a, const TwmReportClass& b) { return &a == &b; }
};

template <class C>
const TwmReportClass& ClassOf();

class TwmReport {
 public:
  static constexpr std::uint8_t kId = 0x00;
  static constexpr std::string_view kName = "TwmReport";
  static constexpr bool kIsInput = false;

  // Empty: byte 0 is the class's id, bytes 1 to 21 are 0. Each derived
  // constructor writes its own id over its base's.
  TwmReport() { Clear(); }
  virtual ~TwmReport() = default;

  template <class C>
  static std::unique_ptr<C> CreateEmpty() {
    return std::make_unique<C>();
  }

  // A new report of class C holding `data`; throws TwmError(kMsgInvalidRawData)
  // unless data byte 0 equals C's id exactly (a base class refuses a derived id).
  template <class C>
  static std::unique_ptr<C> CreateFromData(TwmReportData data) {
    auto report = std::make_unique<C>();
    if (report->GetByte(0) != data[0]) throw TwmError(kMsgInvalidRawData);
    report->FBytes = data;
    return report;
  }

  // Bytes 1 to 21 := 0; byte 0 stays.
  void Clear();

  // Throws TwmError(kMsgIndexOutOfRange) unless 0 <= index <= 21.
  static void CheckIndex(int index);
  bool GetFlag(int index, std::uint8_t mask) const;
  std::uint8_t GetByte(int index) const;
  void SetFlag(bool value, int index, std::uint8_t mask);

  const TwmReportData& Bytes() const { return FBytes; }

 protected:
  // A report copies as its own class only: no base can take another
  // class's bytes by assignment.
  TwmReport(const TwmReport&) = default;
  TwmReport& operator=(const TwmReport&) = default;

  TwmReportData FBytes{};
};

template <class C>
const TwmReportClass& ClassOf() {
  static const TwmReportClass kClass{
      C::kId,
      C::kName,
      C::kIsInput,
      [] { return std::unique_ptr<TwmReport>(TwmReport::CreateEmpty<C>()); },
      [](const TwmReportData& data) { return std::unique_ptr<TwmReport>(TwmReport::CreateFromData<C>(data)); },
  };
  return kClass;
}

// An event that receives one report; `AReport` is valid only during the call.
using TwmOnReportProc = std::function<void(const TwmReport& AReport)>;

}  // namespace wm
