// The program's icon, checked for what a user would see: every size there,
// a transparent background that leaves the corners free, a white-hot blade
// in a coloured glow, and a grey metal hilt; the PNG files for the desktop
// show the same pictures.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/program_facts.h"
#include "assets/icon/sword_icon.h"

namespace kyrrowen {
namespace {

TEST(SwordIcon, OffersExactlyTheFourSizes) {
  const QIcon icon = SwordIcon();
  std::vector<int> sizes;
  for (const QSize& s : icon.availableSizes()) {
    EXPECT_EQ(s.width(), s.height());
    sizes.push_back(s.width());
  }
  std::vector<int> expected(kIconSizes.begin(), kIconSizes.end());
  std::ranges::sort(sizes);
  std::ranges::sort(expected);
  EXPECT_EQ(sizes, expected);
  for (const int size : kIconSizes) {
    SCOPED_TRACE(size);
    const QImage shown = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, DrawSwordIcon(size).convertToFormat(QImage::Format_ARGB32));
  }
}

class SwordIconImage : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { image_ = DrawSwordIcon(GetParam()); }

  int Size() const { return GetParam(); }
  // Pixels on the diagonal from the lower left (at 0) to the upper right
  // (at 1), the line the sword lies on.
  std::vector<QColor> Diagonal(double from, double to) const {
    std::vector<QColor> out;
    for (int i = 0; i < Size(); ++i) {
      const double at = (i + 0.5) / Size();
      if (at >= from && at <= to) out.push_back(image_.pixelColor(i, Size() - 1 - i));
    }
    return out;
  }
  static int Spread(const QColor& c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
  }
  static bool Bluish(const QColor& c) { return c.blue() > c.red() + 80 && c.blue() >= c.green(); }

  QImage image_;
};

TEST_P(SwordIconImage, IsSquareWithAnAlphaChannel) {
  EXPECT_EQ(image_.size(), QSize(Size(), Size()));
  EXPECT_EQ(image_.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(image_.hasAlphaChannel());
}

TEST_P(SwordIconImage, LeavesTheCornersAndBackgroundTransparent) {
  const int last = Size() - 1;
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{last, 0}, std::pair{0, last}, std::pair{last, last}}) {
    SCOPED_TRACE(testing::Message() << "corner " << x << "," << y);
    EXPECT_EQ(image_.pixelColor(x, y).alpha(), 0);
  }
  int clear = 0;
  for (int y = 0; y < Size(); ++y) {
    for (int x = 0; x < Size(); ++x) clear += image_.pixelColor(x, y).alpha() == 0 ? 1 : 0;
  }
  const double clearShare = static_cast<double>(clear) / (Size() * Size());
  EXPECT_GT(clearShare, 0.4);  // the background shows through
  EXPECT_LT(clearShare, 0.9);  // and there is a sword on it
}

TEST_P(SwordIconImage, ShowsAWhiteHotBladeCore) {
  const std::vector<QColor> blade = Diagonal(0.55, 0.85);
  EXPECT_TRUE(std::ranges::any_of(blade, [](const QColor& c) {
    return c.alpha() >= 240 && std::min({c.red(), c.green(), c.blue()}) >= 225;
  }));
}

TEST_P(SwordIconImage, SurroundsTheBladeWithAColouredGlow) {
  std::vector<QPoint> solid;
  std::vector<QPoint> glow;
  bool solidBlue = false;
  for (int y = 0; y < Size(); ++y) {
    for (int x = 0; x < Size(); ++x) {
      const QColor c = image_.pixelColor(x, y);
      if (c.alpha() == 255) {
        solid.emplace_back(x, y);
        solidBlue = solidBlue || Bluish(c);
      } else if (c.alpha() > 0 && Bluish(c)) {
        glow.emplace_back(x, y);
      }
    }
  }
  EXPECT_TRUE(solidBlue) << "no blade colour";
  // The glow is a halo that reaches out beyond the solid parts, not just
  // their smoothed edge.
  double reach = 0.0;
  for (const QPoint& g : glow) {
    double nearest = 1e9;
    for (const QPoint& s : solid) nearest = std::min(nearest, std::hypot(g.x() - s.x(), g.y() - s.y()));
    reach = std::max(reach, nearest);
  }
  // At the smallest size the glow is a single ring of pixels.
  const double wanted = Size() < 24 ? 1.0 : std::max(2.5, 0.05 * Size());
  EXPECT_GE(reach, wanted);
}

TEST_P(SwordIconImage, HasAGreyMetalHilt) {
  const std::vector<QColor> hilt = Diagonal(0.0, 0.3);
  EXPECT_TRUE(std::ranges::any_of(hilt, [](const QColor& c) {
    return c.alpha() == 255 && Spread(c) < 40 && c.value() >= 100 && c.value() <= 240;
  }));
  EXPECT_FALSE(std::ranges::any_of(hilt, [](const QColor& c) { return c.alpha() > 0 && Bluish(c); }))
      << "the blade's glow reaches the end of the hilt";
}

TEST_P(SwordIconImage, IsWrittenAsThePngTheDesktopShows) {
  const QString path = QStringLiteral(KYRROWEN_ICON_DIR "/kyrrowen-%1.png").arg(Size());
  QImage png;
  ASSERT_TRUE(png.load(path, "PNG")) << path.toStdString();
  EXPECT_EQ(png.size(), QSize(Size(), Size()));
  EXPECT_TRUE(png.hasAlphaChannel());
  EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), image_.convertToFormat(QImage::Format_ARGB32));
}

INSTANTIATE_TEST_SUITE_P(EverySize, SwordIconImage, testing::ValuesIn(kIconSizes),
                         [](const testing::TestParamInfo<int>& info) { return "Px" + std::to_string(info.param); });

}  // namespace
}  // namespace kyrrowen
