#include "tool/widgets/VerticalTextImage.h"

#include <QFontMetrics>
#include <QPainter>

TVerticalTextImage::TVerticalTextImage(QWidget *parent) : QWidget(parent) {
  setObjectName("VerticalTextImage");
  setFont(VerticalFont());
}

QFont TVerticalTextImage::VerticalFont() {
  QFont f("Arial");
  f.setPointSize(10);
  f.setWeight(QFont::Bold);
  return f;
}

void TVerticalTextImage::Draw(const QStringList &names) {
  names_ = names;
  update();
}

void TVerticalTextImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setFont(VerticalFont());
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics fm(p.font());
  for (int c = 1; c <= names_.size(); ++c) {
    const QString &name = names_[c - 1];
    // Turned a quarter clockwise the text reads downwards and the tops of its
    // letters face right: the bottom of its line lies on the column's x, and
    // the text ends at the picture's bottom edge.
    p.save();
    p.translate(ColumnX(c), height() - 2 - fm.horizontalAdvance(name));
    p.rotate(90);
    p.drawText(0, -fm.descent(), name);
    p.restore();
  }
}
