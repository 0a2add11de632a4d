// The program's icon as drawn at build time: one image for each of
// kIconSizes (app/program_facts.h), in that order, so that the program
// shows it without drawing it. The source is made by make_icon_source.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "app/program_facts.h"

namespace kyrrowen {

struct TIconImage {
  int size;  // pixels square
  // Premultiplied ARGB, one 0xAARRGGBB word a pixel, row after row.
  std::span<const std::uint32_t> pixels;
};

extern const std::array<TIconImage, kIconSizes.size()> kIconImages;

}  // namespace kyrrowen
