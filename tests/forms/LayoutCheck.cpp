/*
 * Walks every widget under root and, for each one shown, compares the width its caption needs with
 * the width it has, adding one line per shortfall. What is needed depends on the widget's type:
 * labels and buttons other than push buttons use their size hint; push buttons, group titles,
 * combo items and tabs use the text's advance plus fixed padding; vertical headings compare the
 * advance with their height. An empty list means nothing is cut off.
 */
#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "tool/widgets/VerticalTextImage.h"

QStringList ClippedCaptions(QWidget *root) {
  QStringList clipped;
  for (QWidget *w : root->findChildren<QWidget *>()) {
    // Both tests are needed: a widget can be shown relative to root while root itself is hidden.
    if (!w->isVisibleTo(root) || !w->isVisible()) continue;
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    if (auto *l = qobject_cast<QLabel *>(w)) {
      if (!l->text().isEmpty() && l->width() < l->sizeHint().width())
        clipped << QString("%1 '%2' %3 < %4").arg(name, l->text()).arg(l->width()).arg(l->sizeHint().width());
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
      // Push buttons ask for a generous minimum width; the caption itself must fit.
      const int need = qobject_cast<QPushButton *>(w) ? b->fontMetrics().horizontalAdvance(b->text()) + 10
                                                      : b->sizeHint().width();
      if (!b->text().isEmpty() && b->width() < need)
        clipped << QString("%1 '%2' %3 < %4").arg(name, b->text()).arg(b->width()).arg(need);
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
      // The 16 px allow room around the title.
      const int need = g->fontMetrics().horizontalAdvance(g->title()) + 16;
      if (g->width() < need) clipped << QString("%1 '%2' %3 < %4").arg(name, g->title()).arg(g->width()).arg(need);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
      for (int i = 0; i < c->count(); ++i) {
        // Every item is checked, so a narrow combo box can add several lines.
        const int need = c->fontMetrics().horizontalAdvance(c->itemText(i)) + 30;
        if (c->width() < need)
          clipped << QString("%1 '%2' %3 < %4").arg(name, c->itemText(i)).arg(c->width()).arg(need);
      }
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
      // Only edits with maxLength 1 to 5 need room for that many zeros, so a 3-digit edit needs
      // the width of "000" plus 8. Other edits pass QString an empty length, so only the 8 px
      // padding is checked.
      const int need = e->fontMetrics().horizontalAdvance(QString(e->maxLength() <= 5 ? e->maxLength() : 0, '0'));
      if (e->width() < need + 8) clipped << QString("%1 %2 < %3").arg(name).arg(e->width()).arg(need + 8);
    } else if (auto *v = qobject_cast<TVerticalTextImage *>(w)) {
      const QFontMetrics fm(TVerticalTextImage::VerticalFont());
      // The text runs down the widget, so its advance must fit the height less 2 px.
      for (const QString &n : v->Names())
        if (fm.horizontalAdvance(n) > v->height() - 2) clipped << QString("heading '%1'").arg(n);
    } else if (auto *t = qobject_cast<QTabBar *>(w)) {
      for (int i = 0; i < t->count(); ++i) {
        const int need = t->fontMetrics().horizontalAdvance(t->tabText(i));
        // Each tab's own rectangle is checked, not the tab bar's width.
        if (t->tabRect(i).width() < need + 8) clipped << QString("tab '%1'").arg(t->tabText(i));
      }
    }
  }
  return clipped;
}
