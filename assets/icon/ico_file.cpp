/*
 * Builds an .ico file in memory: a directory header, one fixed-size entry for each image, then the
 * PNG bytes copied unchanged. Each image's header is checked and measured just before its entry is
 * written, so the first bad image ends the build with an error and no partial result. Entries
 * point at their data by byte offset, so the data must follow in the same order as the entries.
 */
#include "assets/icon/ico_file.h"

#include <algorithm>
#include <array>

namespace kyrrowen {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kPngWidthAt = 16;  // after the signature, the IHDR length and tag
// Signature 8, length 4, tag 4, width 4 and height 4 bytes: 24 in all.
constexpr std::size_t kPngHeaderEnd = 24;
constexpr std::uint32_t kLargestIcon = 256;
constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

std::uint32_t BigEndian32(const TFileBytes& bytes, std::size_t at) {
  // The casts come before the shifts because a byte promotes to signed int, where a top byte of
  // 0x80 or more shifted by 24 would not fit.
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

void Little16(TFileBytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Little32(TFileBytes& out, std::uint32_t value) {
  Little16(out, value & 0xFFFF);
  Little16(out, value >> 16);
}

// 256 pixels is written as 0.
std::uint8_t SideByte(std::uint32_t side) { return static_cast<std::uint8_t>(side == kLargestIcon ? 0 : side); }

}  // namespace

std::optional<TImageSize> PngSize(const TFileBytes& png) {
  // The length test must come first: the reads below, up to byte 23, are not bounds-checked.
  if (png.size() < kPngHeaderEnd || !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin())) {
    return std::nullopt;
  }
  if (!std::equal(png.begin() + 12, png.begin() + 16, "IHDR")) return std::nullopt;
  return TImageSize{BigEndian32(png, kPngWidthAt), BigEndian32(png, kPngWidthAt + 4)};
}

std::optional<TFileBytes> IcoFromPngs(const std::vector<TFileBytes>& pngs, std::string& error) {
  if (pngs.empty()) {
    error = "no image";
    return std::nullopt;
  }
  TFileBytes out;
  Little16(out, 0);  // reserved
  Little16(out, 1);  // an icon, not a cursor
  Little16(out, static_cast<std::uint32_t>(pngs.size()));
  // Image data starts after all the entries: with two images, 6 + 2 * 16 = 38.
  std::uint32_t offset = static_cast<std::uint32_t>(kDirectorySize + kEntrySize * pngs.size());
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const std::optional<TImageSize> size = PngSize(pngs[i]);
    const std::string which = "image " + std::to_string(i + 1);
    if (!size) {
      error = which + " is not a PNG file";
      return std::nullopt;
    }
    // A zero side must be refused here, since a stored 0 means 256.
    if (size->width == 0 || size->height == 0 || size->width > kLargestIcon || size->height > kLargestIcon) {
      error = which + " is " + std::to_string(size->width) + "x" + std::to_string(size->height) +
              " pixels, not a size an icon holds";
      return std::nullopt;
    }
    out.push_back(SideByte(size->width));
    out.push_back(SideByte(size->height));
    out.push_back(0);   // no palette
    out.push_back(0);   // reserved
    Little16(out, 1);   // colour planes
    Little16(out, 32);  // bits per pixel
    Little32(out, static_cast<std::uint32_t>(pngs[i].size()));
    Little32(out, offset);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  // Same order as the entries, or their offsets would point at the wrong images.
  for (const TFileBytes& png : pngs) out.insert(out.end(), png.begin(), png.end());
  return out;
}

}  // namespace kyrrowen
