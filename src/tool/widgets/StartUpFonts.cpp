#include "tool/widgets/StartUpFonts.h"

#include <QByteArray>
#include <QFontMetrics>
#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "editing/MachineRecord.h"
#include "image/Cp1252.h"

namespace {
int Measure(const QFont &font) {
  const QFontMetrics fm(font);
  QByteArray all;
  for (int b = 0x20; b <= 0xFF; ++b)
    if (b != 0x7F) all.append(char(b));
  int widest = 0;
  for (const QChar c : FromCp1252(all)) widest = std::max(widest, fm.horizontalAdvance(c));
  return std::max(widest * Machine::kInputNameMaxChars, fm.horizontalAdvance(QString(Machine::kInputNameMaxChars, 'W')));
}

// A font equal to `font` that shares nothing with it; none when the copy
// is not equal (a property that the text form leaves out).
std::optional<QFont> OwnCopy(const QFont &font) {
  QFont copy(font.families());
  copy.fromString(font.toString());
  copy.setHintingPreference(font.hintingPreference());
  if (!(copy == font) || copy.isCopyOf(font)) return std::nullopt;
  return copy;
}

// The widths measured or being measured, by font. Each font here is a copy
// of its own that is never measured (so it holds no engine of any thread
// and may outlive the application); a measuring thread works on another
// copy, since a font's private data is not shared between threads.
struct Measured {
  QFont font;
  std::shared_future<int> width;
};
std::mutex gMutex;
std::vector<Measured> gMeasured;

std::optional<std::shared_future<int>> Find(const QFont &font) {
  for (const Measured &m : gMeasured)
    if (m.font == font) return m.width;
  return std::nullopt;
}
}  // namespace

LongestNameMeasure::LongestNameMeasure(const QList<QFont> &fonts) {
  using Work = std::vector<std::pair<QFont, std::promise<int>>>;
  Work work;
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    for (const QFont &font : fonts) {
      std::optional<QFont> key = OwnCopy(font), copy = OwnCopy(font);
      if (Find(font) || !key || !copy) continue;
      std::promise<int> width;
      gMeasured.push_back({std::move(*key), width.get_future().share()});
      work.emplace_back(std::move(*copy), std::move(width));
    }
  }
  if (work.empty()) return;
  const auto run = [](Work &fonts) {
    for (auto &[font, width] : fonts) width.set_value(Measure(font));
    fonts.clear();  // the fonts go while this thread's font engines exist
  };
  auto shared = std::make_shared<Work>(std::move(work));
  try {
    thread_ = std::thread([run, shared] { run(*shared); });
  } catch (const std::system_error &) {
    run(*shared);  // no thread to spare: measured here and now
  }
}

LongestNameMeasure::~LongestNameMeasure() {
  if (thread_.joinable()) thread_.join();
}

int LongestNameWidth(const QFont &font) {
  std::optional<std::shared_future<int>> known;
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    known = Find(font);
  }
  if (known) return known->get();
  const int width = Measure(font);
  if (std::optional<QFont> key = OwnCopy(font)) {
    const std::lock_guard<std::mutex> lock(gMutex);
    if (!Find(font)) {
      std::promise<int> ready;
      ready.set_value(width);
      gMeasured.push_back({std::move(*key), ready.get_future().share()});
    }
  }
  return width;
}

int MeasureLongestNameWidth(const QFont &font) { return Measure(font); }
