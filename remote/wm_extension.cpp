/*
 * Maps the six id bytes an extension reports to a kind, and answers what follows from that kind:
 * its display name, which data formats it sends and which mode byte selects it for pass-through.
 * The functions are stateless lookups. The identification code uses them to choose its next step,
 * and the data code to choose a decoder.
 */
#include <kyrrowen/remote/wm_extension.h>

namespace wm {
namespace {

struct KnownId {
  TwmExtensionId id;
  TwmExtensionKind kind;
};

constexpr KnownId kKnownIds[] = {
    {{0x00, 0x00, 0xA4, 0x20, 0x00, 0x00}, TwmExtensionKind::wmeNunchuk},
    {{0x00, 0x00, 0xA4, 0x20, 0x01, 0x01}, TwmExtensionKind::wmeClassic},
    {{0x01, 0x00, 0xA4, 0x20, 0x01, 0x01}, TwmExtensionKind::wmeClassicPro},
    {{0x00, 0x00, 0xA4, 0x20, 0x04, 0x05}, TwmExtensionKind::wmeMotionPlus},
    {{0x00, 0x00, 0xA4, 0x20, 0x05, 0x05}, TwmExtensionKind::wmeMotionPlusNunchuk},
    {{0x00, 0x00, 0xA4, 0x20, 0x07, 0x05}, TwmExtensionKind::wmeMotionPlusClassic},
};

// Kept out of the table on purpose of the lookup: KindOfExtensionId returns wmeUnknown for this
// id, so any other result means an active extension. Callers test for the inactive id separately.
constexpr TwmExtensionId kInactiveMotionPlusId{0x00, 0x00, 0xA6, 0x20, 0x00, 0x05};

}  // namespace

// Compares all six bytes, because some ids differ in a single one, such as the first byte of
// Classic and Classic Pro.
TwmExtensionKind KindOfExtensionId(const TwmExtensionId& id) {
  for (const auto& known : kKnownIds) {
    if (known.id == id) return known.kind;
  }
  return TwmExtensionKind::wmeUnknown;
}

bool IsInactiveMotionPlusId(const TwmExtensionId& id) { return id == kInactiveMotionPlusId; }

std::string_view ExtensionKindName(TwmExtensionKind kind) {
  switch (kind) {
    case TwmExtensionKind::wmeNone:
      return "none";
    case TwmExtensionKind::wmeNunchuk:
      return "Nunchuk";
    case TwmExtensionKind::wmeClassic:
      return "Classic Controller";
    case TwmExtensionKind::wmeClassicPro:
      return "Classic Controller Pro";
    case TwmExtensionKind::wmeMotionPlus:
      return "Motion Plus";
    case TwmExtensionKind::wmeMotionPlusNunchuk:
      return "Motion Plus with Nunchuk";
    case TwmExtensionKind::wmeMotionPlusClassic:
      return "Motion Plus with Classic Controller";
    case TwmExtensionKind::wmeMotionPlusInactive:
      return "Motion Plus (inactive)";
    // Leaves the switch to share the final return with values outside the enumeration.
    case TwmExtensionKind::wmeUnknown:
      break;
  }
  return "unknown";
}

bool CarriesNunchukData(TwmExtensionKind kind) {
  return kind == TwmExtensionKind::wmeNunchuk || kind == TwmExtensionKind::wmeMotionPlusNunchuk;
}

bool CarriesClassicData(TwmExtensionKind kind) {
  return kind == TwmExtensionKind::wmeClassic || kind == TwmExtensionKind::wmeClassicPro ||
         kind == TwmExtensionKind::wmeMotionPlusClassic;
}

bool IsActiveMotionPlus(TwmExtensionKind kind) {
  return kind == TwmExtensionKind::wmeMotionPlus || kind == TwmExtensionKind::wmeMotionPlusNunchuk ||
         kind == TwmExtensionKind::wmeMotionPlusClassic;
}

// The result equals the fifth id byte of the Motion Plus kind that carries this extension, for
// example 0x05 for the Nunchuk. Kinds without a pass-through form get 0x04, plain Motion Plus.
std::uint8_t MotionPlusModeByte(TwmExtensionKind passThrough) {
  if (passThrough == TwmExtensionKind::wmeNunchuk) return 0x05;
  if (passThrough == TwmExtensionKind::wmeClassic || passThrough == TwmExtensionKind::wmeClassicPro) return 0x07;
  return 0x04;
}

}  // namespace wm
