#include "app/qt/window_icon.h"

#include <QImage>
#include <QPixmap>

#include "assets/icon/icon_images.h"

namespace kyrrowen {

QIcon WindowIcon() {
  QIcon icon;
  for (const TIconImage& image : kIconImages) {
    // Read where they lie: the pixmap takes its own copy.
    const QImage pixels(reinterpret_cast<const uchar*>(image.pixels.data()), image.size, image.size,
                        image.size * static_cast<int>(sizeof(std::uint32_t)), QImage::Format_ARGB32_Premultiplied);
    icon.addPixmap(QPixmap::fromImage(pixels));
  }
  return icon;
}

}  // namespace kyrrowen
