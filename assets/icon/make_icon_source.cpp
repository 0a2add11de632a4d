// Writes the program's icon as a C++ source of its pixels, one array for
// each of its sizes, defining kIconImages (assets/icon/icon_images.h).
// Usage: make_icon_source <output file>

#include <QImage>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/program_facts.h"
#include "assets/icon/sword_icon.h"

namespace {

void WritePixels(std::ofstream& out, int size) {
  // Guarantees one 32-bit word a pixel, which the QRgb cast below relies on.
  const QImage image = kyrrowen::DrawSwordIcon(size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  out << "constexpr std::uint32_t kPixels" << size << "[] = {\n";
  // Each word takes 12 characters and a terminator, 13 of the 16.
  std::array<char, 16> word{};
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      std::snprintf(word.data(), word.size(), "0x%08Xu,", static_cast<unsigned>(row[x]));
      // Breaks after every eighth pixel and at each row's end, so a 20 pixel row prints as 8, 8
      // and 4.
      out << word.data() << ((x + 1) % 8 == 0 || x + 1 == size ? "\n" : " ");
    }
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argc > 0 ? argv[0] : "make_icon_source");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  // The generated source includes the header for its extern declaration; without it the const
  // kIconImages would be local to that source and other code could not link to it.
  out << "// Made by make_icon_source from the icon's drawing.\n"
         "#include \"assets/icon/icon_images.h\"\n\n"
         "namespace kyrrowen {\n"
         "namespace {\n\n";
  // The arrays go first because the table written below refers to them by name. Names come from
  // the size alone, so sizes must not repeat.
  for (const int size : kyrrowen::kIconSizes) WritePixels(out, size);
  out << "}  // namespace\n\n"
         "const std::array<TIconImage, kIconSizes.size()> kIconImages{{\n";
  for (const int size : kyrrowen::kIconSizes) out << "    {" << size << ", kPixels" << size << "},\n";
  out << "}};\n\n"
         "}  // namespace kyrrowen\n";
  // Errors from any earlier write stay set on the stream, so one test after closing covers them
  // all.
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_icon_source: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
