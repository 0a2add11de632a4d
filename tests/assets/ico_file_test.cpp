// The .ico container around PNG images: its directory as Windows reads it,
// the images after it unchanged, and what it refuses.
#include "assets/icon/ico_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kyrrowen {
namespace {

// The smallest bytes that read as a PNG file of this size: the signature
// and the IHDR chunk's head, then `tail`.
TFileBytes FakePng(std::uint32_t width, std::uint32_t height, TFileBytes tail = {}) {
  TFileBytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t side : {width, height}) {
    for (const int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

TEST(IcoFile, ReadsTheSizeFromThePngHeader) {
  const auto size = PngSize(FakePng(48, 300));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 48u);
  EXPECT_EQ(size->height, 300u);

  TFileBytes notPng = FakePng(16, 16);
  notPng[1] = 'J';
  EXPECT_FALSE(PngSize(notPng).has_value());
  TFileBytes cut = FakePng(16, 16);
  cut.resize(20);
  EXPECT_FALSE(PngSize(cut).has_value());
  TFileBytes otherChunk = FakePng(16, 16);
  otherChunk[12] = 'X';
  EXPECT_FALSE(PngSize(otherChunk).has_value());
}

TEST(IcoFile, WritesTheDirectoryThenEachImageUnchanged) {
  const TFileBytes small = FakePng(16, 16, {0xAA});
  const TFileBytes large = FakePng(256, 256, {0xBB, 0xCC});
  std::string error;
  const auto ico = IcoFromPngs({small, large}, error);
  ASSERT_TRUE(ico.has_value()) << error;

  const TFileBytes expectedHead{
      0,  0,  1, 0, 2, 0,                                   // reserved, icon, two images
      16, 16, 0, 0, 1, 0, 32, 0, 25, 0, 0, 0, 38, 0, 0, 0,  // 16 px: 25 bytes at 6 + 2 * 16
      0,  0,  0, 0, 1, 0, 32, 0, 26, 0, 0, 0, 63, 0, 0, 0,  // 256 px is written 0: 26 bytes at 38 + 25
  };
  ASSERT_EQ(ico->size(), expectedHead.size() + small.size() + large.size());
  EXPECT_EQ(TFileBytes(ico->begin(), ico->begin() + 38), expectedHead);
  EXPECT_EQ(TFileBytes(ico->begin() + 38, ico->begin() + 63), small);
  EXPECT_EQ(TFileBytes(ico->begin() + 63, ico->end()), large);
}

TEST(IcoFile, RefusesWhatNoIconCanHold) {
  struct TCase {
    const char* name;
    std::vector<TFileBytes> images;
    const char* error;
  };
  TFileBytes text{'h', 'e', 'l', 'l', 'o'};
  const std::vector<TCase> cases{
      {"nothing", {}, "no image"},
      {"not a PNG", {FakePng(16, 16), text}, "image 2 is not a PNG file"},
      {"too wide", {FakePng(257, 16)}, "image 1 is 257x16 pixels, not a size an icon holds"},
      {"empty", {FakePng(0, 0)}, "image 1 is 0x0 pixels, not a size an icon holds"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(IcoFromPngs(c.images, error).has_value());
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace kyrrowen
