#pragma once
// The width of the longest trigger name in the fonts the program editor lays
// its trigger lock page out with: every glyph of the controller's character
// set loaded and hinted, in each font. At start-up it is measured on a
// second thread while the main thread builds the main window
// (LongestNameMeasure); that only saves time: the result is the one the main
// thread would have measured itself, and without it (the form tests) does.
#include <QFont>
#include <QList>
#include <thread>

// After the QApplication: starts measuring LongestNameWidth of each font of
// `fonts` on a thread; the destructor waits for it (it must end before the
// QApplication does). A font the thread cannot take as an exact copy of its
// own is left to be measured where it is asked for.
class LongestNameMeasure {
 public:
  explicit LongestNameMeasure(const QList<QFont> &fonts);
  ~LongestNameMeasure();
  LongestNameMeasure(const LongestNameMeasure &) = delete;
  LongestNameMeasure &operator=(const LongestNameMeasure &) = delete;

 private:
  std::thread thread_;
};

// The width of the longest trigger name `font` can draw: as many characters
// as a name holds of the widest letter of the controller's character set
// ("WWWWWWWWWWWWWWWW" or wider), so that no name is ever cut. Measured once
// per font in the process; a measurement LongestNameMeasure has under way is
// waited for instead of made twice.
int LongestNameWidth(const QFont &font);
// The same width measured now, on the calling thread, remembering nothing.
int MeasureLongestNameWidth(const QFont &font);
