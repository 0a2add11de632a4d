// ListBox1 on Qt: a list widget that, while it has no entry, paints a short
// text inside itself saying why. The text is no entry: nothing can select
// it and count() stays 0. Main thread only.
#pragma once

#include <QListWidget>
#include <QString>

class QPaintEvent;

namespace kyrrowen {

class TListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;

  // Empty: none. Repaints at once.
  void SetPlaceholder(const QString& text);
  const QString& Placeholder() const { return FPlaceholder; }
  // Where the text is painted: the viewport less a small margin.
  QRect PlaceholderRect() const;
  static constexpr int kPlaceholderFlags = Qt::AlignCenter | Qt::TextWordWrap;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FPlaceholder;
};

}  // namespace kyrrowen
