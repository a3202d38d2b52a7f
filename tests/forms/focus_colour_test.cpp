// A focused check box or radio button is drawn white on black in every
// window: its caption must stay readable on whatever background the style
// paints (a check box on a tab page is painted with the page's role).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHash>
#include <QImage>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "support/ScriptedPrompter.h"
#include "tool/mainwindow/MainForm.h"

namespace {
double Luminance(QColor c) {
  const auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most of the control's pixels have: the background it is drawn on.
QColor Background(QWidget *w) {
  const QImage image = w->grab().toImage();
  QHash<QRgb, int> count;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
  QRgb best = 0;
  for (auto it = count.cbegin(); it != count.cend(); ++it)
    if (it.value() > count.value(best)) best = it.key();
  return QColor(best);
}

TEST(FocusColour, FocusedCaptionsStayReadableInEveryWindow) {
  ScriptedPrompter prompter;
  TMainForm main(&prompter);
  main.NewImage();
  main.show();
  main.Menu().setup->trigger();
  const char *names[] = {"MachineActive1", "StopPumpOnPressure"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    auto *box = main.findChild<QAbstractButton *>(name);
    ASSERT_NE(box, nullptr);
    box->window()->show();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(box, &in);
    const QColor text = box->palette().color(box->foregroundRole());
    EXPECT_GE(Contrast(text, Background(box)), 4.5) << "text " << text.name().toStdString() << " on "
                                                     << Background(box).name().toStdString();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
    EXPECT_FALSE(box->autoFillBackground());
  }
  // The program editor's buttons use the same colours.
  for (QAbstractButton *button : main.findChildren<QRadioButton *>()) {
    if (button->window() != &main || !button->isVisible()) continue;
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(button, &in);
    EXPECT_GE(Contrast(button->palette().color(button->foregroundRole()), Background(button)), 4.5)
        << button->objectName().toStdString();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(button, &out);
    break;
  }
}
}  // namespace
