/*
 * Paints a focused control white on black and gives an unfocused one back the application's
 * palette.
 */
#include "tool/widgets/FocusColour.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

void FocusColour(QWidget *w, bool focused) {
  QPalette p = QApplication::palette(w);
  if (focused) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
      p.setColor(role, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      p.setColor(role, Qt::white);
  }
  // The background is filled only while focused, so the black background gets painted.
  w->setAutoFillBackground(focused);
  w->setPalette(p);
}
