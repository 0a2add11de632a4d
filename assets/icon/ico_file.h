// The .ico container: images stored as PNG files, each entry sized from its
// own PNG header. No toolkit, so that any build can make one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyrrowen {

using TFileBytes = std::vector<std::uint8_t>;

// The width and height of a PNG file from its header; nullopt when the bytes
// are not a PNG file.
struct TImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<TImageSize> PngSize(const TFileBytes& png);

// An icon file holding these PNG images in this order. Fails (nullopt, with
// `error` saying which image and why) on an image that is not a PNG file or
// is larger than 256 pixels, and on no image at all.
std::optional<TFileBytes> IcoFromPngs(const std::vector<TFileBytes>& pngs, std::string& error);

}  // namespace kyrrowen
