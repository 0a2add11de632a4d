#include "assets/icon/sword_icon.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>

#include "app/program_facts.h"

namespace kyrrowen {
namespace {

constexpr double kHalfSqrt2 = 0.70710678118654752;

const QColor kBladeColour{40, 150, 255};
const QColor kBladeInner{165, 222, 255};
const QColor kOutline{22, 25, 32};

// The drawing's measures for one image size, in pixels. The sword lies along
// the x axis of a frame centred on the image and turned by 45 degrees, the
// tip towards +x.
struct Layout {
  double tip;        // where the blade ends
  double pommelEnd;  // where the hilt ends
  double guard;      // the middle of the guard
  double guardHalfThickness;
  double guardHalfSpan;
  double gripHalfWidth;
  double pommelLength;
  double pommelHalfWidth;
  double collarLength;  // the emitter between guard and blade; 0 for none
  double collarHalfWidth;
  double glowWidth;   // the outermost glow, across
  double bladeWidth;  // the coloured blade, across
  double coreWidth;   // the white-hot core, across
  int glowLayers;
  int gripRidges;
  double outline;  // pen width of the hilt's dark edge; 0 for none
};

// A measure drawn at `at128` pixels in the 128 pixel image, scaled to the
// image but never thinner than `minimum` pixels.
double Scaled(double at128, int size, double minimum) { return std::max(at128 * size / 128.0, minimum); }

Layout LayoutFor(int size) {
  const bool small = size < 24;
  const bool medium = size >= 24 && size < 40;
  Layout l{};
  l.glowWidth = small ? 5.5 : Scaled(30.0, size, 9.0);
  l.bladeWidth = small ? 3.0 : Scaled(11.0, size, 4.4);
  l.coreWidth = small ? 1.5 : Scaled(5.5, size, 1.9);
  l.glowLayers = small ? 3 : (medium ? 5 : 12);

  const double toCorner = size * kHalfSqrt2;
  const double margin = std::max(1.4, size * 0.03);
  l.tip = std::min(72.0 * size / 128.0, toCorner - 0.5 * l.glowWidth - margin);

  l.gripHalfWidth = small ? 1.5 : Scaled(6.0, size, 1.9);
  l.pommelHalfWidth = small ? 1.9 : Scaled(8.0, size, 2.4);
  l.pommelLength = small ? 2.0 : Scaled(9.0, size, 2.6);
  l.pommelEnd = -std::min(70.0 * size / 128.0, toCorner - l.pommelHalfWidth - margin);
  l.guard = l.pommelEnd + 0.36 * (l.tip - l.pommelEnd);
  l.guardHalfThickness = small ? 1.0 : Scaled(3.6, size, 1.3);
  l.guardHalfSpan = small ? 3.6 : Scaled(17.0, size, 4.6);
  l.collarLength = size >= 40 ? Scaled(6.0, size, 2.0) : 0.0;
  l.collarHalfWidth = Scaled(7.0, size, 2.0);
  l.gripRidges = small || medium ? 0 : 5;
  l.outline = small ? 0.0 : Scaled(1.4, size, 0.7);
  return l;
}

// Polished steel, shaded across the part from `from` to `to`.
QLinearGradient Steel(QPointF from, QPointF to) {
  QLinearGradient g(from, to);
  g.setColorAt(0.00, QColor(62, 66, 76));
  g.setColorAt(0.28, QColor(232, 236, 242));
  g.setColorAt(0.50, QColor(168, 174, 186));
  g.setColorAt(0.80, QColor(92, 97, 108));
  g.setColorAt(1.00, QColor(48, 51, 60));
  return g;
}

QColor WithAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

void Stroke(QPainter& p, double from, double to, double width, const QColor& colour) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(from, 0.0), QPointF(to, 0.0));
}

void DrawBlade(QPainter& p, const Layout& l) {
  const double start = l.guard + l.guardHalfThickness + l.collarLength;
  // A soft glow that thickens and brightens towards the blade.
  for (int i = 0; i < l.glowLayers; ++i) {
    const double t = l.glowLayers == 1 ? 1.0 : static_cast<double>(i) / (l.glowLayers - 1);
    const double width = l.glowWidth + (l.bladeWidth - l.glowWidth) * t;
    Stroke(p, start, l.tip, width, WithAlpha(kBladeColour, 0.06 + 0.22 * t * t));
  }
  Stroke(p, start, l.tip, l.bladeWidth, kBladeColour);
  Stroke(p, start, l.tip - 0.15 * l.bladeWidth, 0.5 * (l.bladeWidth + l.coreWidth), kBladeInner);
  Stroke(p, start, l.tip - 0.3 * l.bladeWidth, l.coreWidth, Qt::white);
}

void DrawPart(QPainter& p, const Layout& l, const QRectF& r, QLinearGradient shade, double radius) {
  p.setBrush(shade);
  if (l.outline > 0.0) {
    p.setPen(QPen(kOutline, l.outline));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.drawRoundedRect(r, radius, radius);
}

void DrawHilt(QPainter& p, const Layout& l) {
  const double gripStart = l.pommelEnd + l.pommelLength;
  const double gripEnd = l.guard - l.guardHalfThickness;
  const double w = l.gripHalfWidth;

  // The grip, shaded as a cylinder across its width.
  DrawPart(p, l, QRectF(QPointF(gripStart - 0.5, -w), QPointF(gripEnd + 0.5, w)), Steel({0, -w}, {0, w}), 0.2 * w);
  if (l.gripRidges > 0) {
    p.setPen(QPen(WithAlpha(kOutline, 0.75), std::max(0.8, 0.35 * w)));
    const double step = (gripEnd - gripStart) / (l.gripRidges + 1);
    for (int i = 1; i <= l.gripRidges; ++i) {
      const double x = gripStart + i * step;
      p.drawLine(QPointF(x, -w * 0.9), QPointF(x, w * 0.9));
    }
  }

  // The pommel, a wider cap at the end.
  const double pw = l.pommelHalfWidth;
  DrawPart(p, l, QRectF(QPointF(l.pommelEnd, -pw), QPointF(gripStart, pw)), Steel({0, -pw}, {0, pw}), 0.45 * pw);

  // The emitter collar between the guard and the blade.
  if (l.collarLength > 0.0) {
    const double cw = l.collarHalfWidth;
    const double from = l.guard + l.guardHalfThickness - 0.5;
    DrawPart(p, l, QRectF(QPointF(from, -cw), QPointF(from + l.collarLength, cw)), Steel({0, -cw}, {0, cw}), 0.25 * cw);
  }

  // The guard, across the blade, shaded along its thickness.
  const double gt = l.guardHalfThickness;
  const double gs = l.guardHalfSpan;
  DrawPart(p, l, QRectF(QPointF(l.guard - gt, -gs), QPointF(l.guard + gt, gs)),
           Steel({l.guard - gt, 0}, {l.guard + gt, 0}), 0.8 * gt);
}

// The smallest icon, where antialiased diagonals turn to mush, is set pixel
// by pixel on the 45 degree lattice: d counts pixels across the sword (0 on
// its axis, negative towards the upper left), v along it (positive towards
// the tip).
constexpr int kSpriteSize = 16;

QColor SpritePixel(int d, int v) {
  const int a = std::abs(d);
  const QColor steelLight(226, 230, 238);
  const QColor steelMid(150, 156, 168);
  const QColor steelDark(84, 89, 100);
  const QColor none(0, 0, 0, 0);
  const auto steel = [&](int across) { return across < 0 ? steelLight : (across == 0 ? steelMid : steelDark); };

  // Pommel.
  if (v >= -13 && v <= -12) return a <= 1 ? steel(d) : (a == 2 ? kOutline : none);
  // Grip, with one dark ring.
  if (v >= -11 && v <= -6) {
    if (a <= 1) return v == -8 ? steelDark : steel(d);
    return a == 2 ? kOutline : none;
  }
  // Guard, lit on the blade's side.
  if (v >= -5 && v <= -4) {
    if (a <= 5) return v == -4 ? steelLight : steelMid;
    return a == 6 ? kOutline : none;
  }
  // Emitter.
  if (v == -3 && a <= 1) return steelDark;
  // Blade, its tip rounded off.
  if (v >= -3) {
    constexpr int kTipCentre = 9;
    const int beyond = std::max(0, v - kTipCentre);
    const int band = static_cast<int>(std::lround(std::hypot(a, beyond)));
    if (band == 0) return Qt::white;
    if (band == 1) return kBladeInner;
    if (band == 2) return kBladeColour;
    if (band == 3) return WithAlpha(kBladeColour, 0.45);
  }
  return none;
}

QImage DrawSprite() {
  QImage image(kSpriteSize, kSpriteSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      image.setPixelColor(x, y, SpritePixel(x + y - (kSpriteSize - 1), x - y));
    }
  }
  return image;
}

}  // namespace

QImage DrawSwordIcon(int size) {
  if (size < 24 && size > 0) {
    QImage sprite = DrawSprite();
    return size == kSpriteSize ? sprite : sprite.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (size <= 0) return image;

  const Layout l = LayoutFor(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(size / 2.0, size / 2.0);
  p.rotate(-45.0);
  DrawBlade(p, l);
  DrawHilt(p, l);
  p.end();
  return image;
}

QIcon SwordIcon() {
  QIcon icon;
  for (const int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(DrawSwordIcon(size)));
  return icon;
}

}  // namespace kyrrowen
