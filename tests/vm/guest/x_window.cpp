// What the session scripts need of a top-level X window that xdotool does
// not offer (and no window manager runs in the test machine):
//
//   x_window close WINDOW            asks the window to close, as a window
//                                    manager's close button does
//                                    (WM_DELETE_WINDOW)
//   x_window look WINDOW X Y W H     prints a checksum of the pixels of that
//                                    rectangle of the window, once two
//                                    grabs 100 ms apart agree (at most 2 s):
//                                    two looks are equal when the pixels are
//
// WINDOW is the id xdotool prints. Exits 1 when the X server or the window
// cannot be reached, 2 on a wrong command line.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

struct TConnectionClose {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using TConnection = std::unique_ptr<xcb_connection_t, TConnectionClose>;

struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: x_window close WINDOW\n       x_window look WINDOW X Y W H\n");
  std::exit(2);
}

std::uint32_t Number(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || value > 0xFFFFFFFFUL) Usage();
  return static_cast<std::uint32_t>(value);
}

std::optional<xcb_atom_t> Atom(xcb_connection_t* c, const char* name) {
  const TReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  if (!reply) return std::nullopt;
  return reply->atom;
}

int Close(xcb_connection_t* c, xcb_window_t window) {
  const auto protocols = Atom(c, "WM_PROTOCOLS");
  const auto deleteWindow = Atom(c, "WM_DELETE_WINDOW");
  if (!protocols || !deleteWindow) return 1;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = *protocols;
  event.data.data32[0] = *deleteWindow;
  event.data.data32[1] = XCB_CURRENT_TIME;
  const xcb_void_cookie_t sent =
      xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  const TReply<xcb_generic_error_t> error(xcb_request_check(c, sent));
  if (error) {
    std::fprintf(stderr, "x_window: no window 0x%x\n", static_cast<unsigned>(window));
    return 1;
  }
  return 0;
}

std::optional<std::uint64_t> Grab(xcb_connection_t* c, xcb_window_t window, std::int16_t x, std::int16_t y,
                                  std::uint16_t w, std::uint16_t h) {
  const TReply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, w, h, ~0U), nullptr));
  if (!image) return std::nullopt;
  // FNV-1a over the pixel bytes.
  const std::uint8_t* const data = xcb_get_image_data(image.get());
  const int length = xcb_get_image_data_length(image.get());
  std::uint64_t hash = 14695981039346656037ULL;
  for (int i = 0; i < length; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ULL;
  }
  return hash;
}

int Look(xcb_connection_t* c, xcb_window_t window, std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h) {
  constexpr int kGrabs = 20;
  std::optional<std::uint64_t> before;
  std::optional<std::uint64_t> look;
  for (int grab = 0; grab < kGrabs; ++grab) {
    if (grab > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    look = Grab(c, window, x, y, w, h);
    if (!look) {
      std::fprintf(stderr, "x_window: cannot read the pixels of window 0x%x\n", static_cast<unsigned>(window));
      return 1;
    }
    if (look == before) break;
    before = look;
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(*look));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Usage();
  const std::string command = argv[1];
  const xcb_window_t window = Number(argv[2]);
  if (!((command == "close" && argc == 3) || (command == "look" && argc == 7))) Usage();

  const TConnection c(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(c.get())) {
    std::fprintf(stderr, "x_window: no X server on DISPLAY\n");
    return 1;
  }
  if (command == "close") return Close(c.get(), window);
  return Look(c.get(), window, static_cast<std::int16_t>(Number(argv[3])), static_cast<std::int16_t>(Number(argv[4])),
              static_cast<std::uint16_t>(Number(argv[5])), static_cast<std::uint16_t>(Number(argv[6])));
}
