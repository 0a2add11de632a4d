// Writes an .ico file holding the given PNG images, in the order given.
// Usage: make_ico <output.ico> <image.png>...

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/icon/ico_file.h"

namespace {

bool ReadFile(const char* path, kyrrowen::TFileBytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The stream buffer iterators take raw bytes without skipping whitespace. Binary mode matters
  // too, as a PNG signature contains line-end bytes that a text mode may translate.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks wrong usage, 1 a failure to read, build or write.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <output.ico> <image.png>...\n", argc > 0 ? argv[0] : "make_ico");
    return 2;
  }
  std::vector<kyrrowen::TFileBytes> images;
  for (int i = 2; i < argc; ++i) {
    kyrrowen::TFileBytes bytes;
    if (!ReadFile(argv[i], bytes)) {
      std::fprintf(stderr, "make_ico: cannot read %s\n", argv[i]);
      return 1;
    }
    images.push_back(std::move(bytes));
  }
  std::string error;
  const auto icon = kyrrowen::IcoFromPngs(images, error);
  if (!icon) {
    std::fprintf(stderr, "make_ico: %s\n", error.c_str());
    return 1;
  }
  // Opened only once the icon is built, so a bad input leaves an existing output file untouched.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(icon->data()), static_cast<std::streamsize>(icon->size()));
  // Closing flushes buffered bytes, so the test after it catches late write errors as well as a
  // failed open.
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_ico: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
