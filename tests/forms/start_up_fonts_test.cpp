// The trigger lock page's name widths measured on a second thread at
// start-up: the same as measured on the main thread, and never taken for
// another font.
#include <gtest/gtest.h>

#include <QFont>

#include "tool/widgets/StartUpFonts.h"

namespace {
// Fonts no window of the tool uses, so that no other test has measured them
// in this process already.
QFont Font(const char *family, int pointSize, QFont::Weight weight = QFont::Normal, bool italic = false) {
  QFont f(family);
  f.setPointSize(pointSize);
  f.setWeight(weight);
  f.setItalic(italic);
  return f;
}
}  // namespace

TEST(StartUpFonts, TheMeasuringThreadGivesTheWidthsOfTheMainThread) {
  const QList<QFont> fonts = {Font("DejaVu Sans", 11), Font("Liberation Sans", 23, QFont::Bold),
                              Font("Liberation Serif", 13, QFont::Normal, true)};
  const LongestNameMeasure measure(fonts);
  for (const QFont &f : fonts) {
    SCOPED_TRACE(f.toString().toStdString());
    EXPECT_EQ(LongestNameWidth(f), MeasureLongestNameWidth(f));
  }
}

TEST(StartUpFonts, FontsThatDifferInSizeWeightOrStyleAreMeasuredApart) {
  const QFont base = Font("Liberation Sans", 9);
  QFont pixels = base;
  pixels.setPixelSize(40);
  struct Case {
    QFont font;
    bool wider;  // a font of another size is wider; weight and style may not be
  };
  const Case others[] = {{Font("Liberation Sans", 31), true},
                         {pixels, true},
                         {Font("Liberation Sans", 9, QFont::Black), false},
                         {Font("Liberation Sans", 9, QFont::Normal, true), false}};
  const int baseWidth = LongestNameWidth(base);
  EXPECT_EQ(baseWidth, MeasureLongestNameWidth(base));
  for (const Case &c : others) {
    SCOPED_TRACE(c.font.toString().toStdString());
    const int width = LongestNameWidth(c.font);
    EXPECT_EQ(width, MeasureLongestNameWidth(c.font));
    if (c.wider) {
      EXPECT_GT(width, baseWidth);
    }
  }
  EXPECT_EQ(LongestNameWidth(base), baseWidth);  // remembered, not replaced
}
