/*
 * Reads the data log's 24 period slots from the controller image. ScanDataLogPeriods finds the
 * oldest and newest valid periods by their year × 256 + month key and lists every calendar month
 * between them, including months that no slot holds. SlotOfPosition maps a list position back to a
 * ring slot. SumDataLog adds the counters of each valid slot along a wrapping slot range.
 * MonthlySums builds one chart row per list position by looking that month's key up among the
 * slots. ProgramCounter is the only reader of counter words, and it returns 0 for any argument out
 * of range.
 */
#include "logs/DataLogSums.h"

#include "logs/PeriodYears.h"

using namespace DataLog;

namespace {
const char *const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

const char *MonthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

// A counter's byte offset is the period start + 4 + (machine - 1) × 104 + (program - 1) × 26 +
// word × 2. For machine 2, program 3, word 11 that is 4 + 104 + 52 + 22 = 182 bytes into the
// period, read as a big-endian 16-bit word.
std::uint16_t ProgramCounter(const ControllerImage &image, int slot, int machine, int program, int word) {
  if (slot < 0 || slot >= Region::kDataLogPeriodCount || machine < 1 || machine > Region::kMachineCount ||
      program < 1 || program > 4 || word < 0 || word > kWashesWithoutSoapWord)
    return 0;
  return image.Be16(Region::DataLogPeriodOffset(slot) + kMachineBlock + (machine - 1) * kMachineBlockSize +
                    (program - 1) * kProgramCountersSize + word * 2);
}

int DataLogPeriods::PositionOf(int year, int month) const { return keys.indexOf(year * 256 + month); }

DataLogPeriods ScanDataLogPeriods(const ControllerImage &image) {
  DataLogPeriods p;
  // These keys are only compared once the matching slot is set, so their starting value of 0 never
  // wins.
  int oldestKey = 0, newestKey = 0;
  for (int slot = 0; slot < Region::kDataLogPeriodCount; ++slot) {
    if (!DataLogPeriodValid(image, slot)) continue;
    const int key = DataLogPeriodKey(image, slot);
    if (p.oldest < 0 || key < oldestKey) {
      p.oldest = slot;
      oldestKey = key;
    }
    if (p.newest < 0 || key > newestKey) {
      p.newest = slot;
      newestKey = key;
    }
  }
  // With no valid slot the list stays empty and both slots stay -1, which is what Empty() tests.
  if (p.oldest < 0) return p;
  int year = oldestKey / 256, month = oldestKey % 256;
  // The walk steps one calendar month at a time. For example, from key 26 × 256 + 11 to key 27 ×
  // 256 + 2 it yields Nov, Dec, Jan and Feb: four items.
  while (year * 256 + month <= newestKey) {
    p.items << QString::asprintf("%s - 2%03i", MonthName(month), year);
    p.keys << year * 256 + month;
    // The month wraps to 1 with the year raised, because key + 1 after December would not be next
    // January's key.
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return p;
}

int SlotOfPosition(int oldest, int position) {
  const int n = Region::kDataLogPeriodCount;
  // The second modulo keeps negative sums in 0..23. Oldest 20 with position 7 gives slot 3, and
  // oldest 0 with position -1 gives slot 23.
  return ((oldest + position) % n + n) % n;
}

QString LitresText(std::int32_t millilitres) { return QString::asprintf("%.3f", millilitres / 1000.0); }

DataLogSums SumDataLog(const ControllerImage &image, int fromSlot, int toSlot, int machine) {
  DataLogSums s;
  const int n = Region::kDataLogPeriodCount;
  // A slot out of range returns all-zero sums rather than reading outside the log.
  if (fromSlot < 0 || fromSlot >= n || toSlot < 0 || toSlot >= n) return s;
  // The loop handles `fromSlot` first and stops only after `toSlot`. Equal slots therefore sum one
  // period, and from 22 to 1 covers 22, 23, 0 and 1.
  for (int slot = fromSlot;; slot = (slot + 1) % n) {
    if (DataLogPeriodValid(image, slot)) {
      for (int m = 1; m <= Region::kMachineCount; ++m) {
        if (machine != 0 && m != machine) continue;
        for (int k = 1; k <= 4; ++k) {
          for (int i = 0; i < kTriggerInputs; ++i) {
            const int v = ProgramCounter(image, slot, m, k, i);
            s.trigger[k - 1][i] += v;
            // Each value goes both to its program's row and to row 4, so row 4 is always the sum
            // of rows 0..3.
            s.trigger[kSumRow][i] += v;
          }
          for (int pump = 0; pump < kPumps; ++pump) {
            // The pump volume words follow the six trigger words, at words 6..10.
            const int v = ProgramCounter(image, slot, m, k, kTriggerInputs + pump);
            s.volume[k - 1][pump] += v;
            s.volume[kSumRow][pump] += v;
          }
          const int with = ProgramCounter(image, slot, m, k, kWashesWithSoapWord);
          const int without = ProgramCounter(image, slot, m, k, kWashesWithoutSoapWord);
          s.washesWithSoap += with;
          s.washesWithoutSoap += without;
          s.programWashes[k - 1] += with + without;
        }
      }
    }
    if (slot == toSlot) break;
  }
  return s;
}

QList<DataLogMonth> MonthlySums(const ControllerImage &image, const DataLogPeriods &periods, int from, int to,
                                int machine) {
  QList<DataLogMonth> months;
  if (periods.Empty() || from < 0 || to < from || to >= periods.keys.size()) return months;
  for (int pos = from; pos <= to; ++pos) {
    const int key = periods.keys[pos];
    // The slot that holds this month; a month missing from the log plots as
    // zero rather than as whichever month sits in the position's slot.
    int slot = -1;
    // This is a linear search over all 24 slots, and the first valid slot holding the key wins.
    for (int i = 0; i < Region::kDataLogPeriodCount && slot < 0; ++i)
      if (DataLogPeriodValid(image, i) && DataLogPeriodKey(image, i) == key) slot = i;
    const DataLogSums s = slot >= 0 ? SumDataLog(image, slot, slot, machine) : DataLogSums();
    DataLogMonth m;
    // The label uses the key's two-digit year, so key 26 × 256 + 3 becomes "Mar 26".
    m.label = QString::asprintf("%s %02d", MonthName(key % 256), key / 256 % 100);
    m.washes = s.programWashes;
    for (int p = 0; p < kPumps; ++p) {
      m.millilitres[p] = s.volume[kSumRow][p];
      // The exact millilitres are kept beside the litres so that text output can format the
      // integer sum without a double's rounding.
      m.litres[p] = s.volume[kSumRow][p] / 1000.0;
    }
    months << m;
  }
  return months;
}
