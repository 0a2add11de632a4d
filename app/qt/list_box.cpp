/*
 * Adds a placeholder to the list's normal painting; a changed text only schedules a repaint, and
 * paintEvent decides whether to show it.
 */
#include "app/qt/list_box.h"

#include <QPaintEvent>
#include <QPainter>

namespace kyrrowen {
namespace {

constexpr int kMargin = 2;

}  // namespace

void TListBox::SetPlaceholder(const QString& text) {
  if (text == FPlaceholder) return;
  FPlaceholder = text;
  viewport()->update();
}

QRect TListBox::PlaceholderRect() const { return viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

void TListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (count() != 0 || FPlaceholder.isEmpty()) return;
  // An item view paints on its viewport, so a painter on the widget itself would fail.
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(PlaceholderRect(), kPlaceholderFlags, FPlaceholder);
}

}  // namespace kyrrowen
