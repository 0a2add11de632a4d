/*
 * Pins down the mapping from a six-byte extension id to its kind, and what the code derives from a
 * kind: its display name, the data it carries and the byte that activates a Motion Plus. The
 * inactive Motion Plus is recognised by its own predicate, not by the general id lookup.
 */
#include <kyrrowen/remote/wm_extension.h>

#include <gtest/gtest.h>

namespace wm {
namespace {

TEST(ExtensionIdTest, EachKnownIdNamesItsKindAndAnyOtherIsUnknown) {
  using K = TwmExtensionKind;
  // An id matches as a whole: the Classic and the Classic Pro differ in byte 0 alone, and the last
  // two bytes separate the other known kinds.
  const struct {
    TwmExtensionId id;
    K kind;
    const char* name;
  } cases[] = {
      {{0x00, 0x00, 0xA4, 0x20, 0x00, 0x00}, K::wmeNunchuk, "Nunchuk"},
      {{0x00, 0x00, 0xA4, 0x20, 0x01, 0x01}, K::wmeClassic, "Classic Controller"},
      {{0x01, 0x00, 0xA4, 0x20, 0x01, 0x01}, K::wmeClassicPro, "Classic Controller Pro"},
      {{0x00, 0x00, 0xA4, 0x20, 0x04, 0x05}, K::wmeMotionPlus, "Motion Plus"},
      {{0x00, 0x00, 0xA4, 0x20, 0x05, 0x05}, K::wmeMotionPlusNunchuk, "Motion Plus with Nunchuk"},
      {{0x00, 0x00, 0xA4, 0x20, 0x07, 0x05}, K::wmeMotionPlusClassic, "Motion Plus with Classic Controller"},
      // The inactive Motion Plus's id, read at 0xA4, is no kind there.
      {{0x00, 0x00, 0xA6, 0x20, 0x00, 0x05}, K::wmeUnknown, "unknown"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, K::wmeUnknown, "unknown"},
      {{0x00, 0x00, 0xA4, 0x20, 0x01, 0x03}, K::wmeUnknown, "unknown"},  // a guitar, say
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, K::wmeUnknown, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KindOfExtensionId(c.id), c.kind);
    EXPECT_EQ(ExtensionKindName(c.kind), c.name);
  }
  // No id in the table yields these two kinds, so their names are checked apart from it.
  EXPECT_EQ(ExtensionKindName(K::wmeNone), "none");
  EXPECT_EQ(ExtensionKindName(K::wmeMotionPlusInactive), "Motion Plus (inactive)");
}

TEST(ExtensionIdTest, OnlyTheA6IdIsAnInactiveMotionPlus) {
  EXPECT_TRUE(IsInactiveMotionPlusId({0x00, 0x00, 0xA6, 0x20, 0x00, 0x05}));
  // An active Motion Plus must fail here, or it would be taken for one still to be turned on.
  EXPECT_FALSE(IsInactiveMotionPlusId({0x00, 0x00, 0xA4, 0x20, 0x04, 0x05}));
  EXPECT_FALSE(IsInactiveMotionPlusId({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ExtensionIdTest, KindsTellWhatTheirDataHoldAndTheActivationByte) {
  using K = TwmExtensionKind;
  EXPECT_TRUE(CarriesNunchukData(K::wmeMotionPlusNunchuk));
  EXPECT_TRUE(CarriesClassicData(K::wmeClassicPro));
  EXPECT_FALSE(CarriesNunchukData(K::wmeMotionPlus));
  EXPECT_TRUE(IsActiveMotionPlus(K::wmeMotionPlusClassic));
  EXPECT_FALSE(IsActiveMotionPlus(K::wmeMotionPlusInactive));
  // Kinds without a pass-through mode, none and unknown, fall back to the plain 0x04.
  EXPECT_EQ(MotionPlusModeByte(K::wmeNone), 0x04);
  EXPECT_EQ(MotionPlusModeByte(K::wmeNunchuk), 0x05);
  EXPECT_EQ(MotionPlusModeByte(K::wmeClassic), 0x07);
  EXPECT_EQ(MotionPlusModeByte(K::wmeClassicPro), 0x07);
  EXPECT_EQ(MotionPlusModeByte(K::wmeUnknown), 0x04);
}

}  // namespace
}  // namespace wm
