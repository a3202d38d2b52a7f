#pragma once
// The data log as the view and the export read it: the months of the log
// (the period list), the slot of a list position and the counter sums over
// a range of slots.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "image/ControllerImage.h"
#include "system/SystemSetup.h"

namespace DataLog {
constexpr int kMachineBlock = 4;        // machine 1 in a period
constexpr int kMachineBlockSize = 104;  // four program counter blocks
constexpr int kProgramCountersSize = 26;
constexpr int kTriggerInputs = 6;       // TriggerCount[1..6], words 0..5
constexpr int kPumps = SystemSetup::kPumpCount;  // PumpVolume[1..5], words 6..10
constexpr int kWashesWithSoapWord = 11;
constexpr int kWashesWithoutSoapWord = 12;
constexpr int kSumRow = 4;              // rows 0..3 are the programs Color..ZENO
}  // namespace DataLog

// The fixed month names of the log displays, month 1..12; "" otherwise.
const char *MonthName(int month);

// A counter word (0..12) of machine 1..8, program 1..4 in period slot 0..23.
std::uint16_t ProgramCounter(const ControllerImage &image, int slot, int machine, int program, int word);

// The months of the log: one item per calendar month from the oldest to the
// newest valid period ("Mar - 2026"), and the slots of those two periods
// (-1 when no slot is valid).
struct DataLogPeriods {
  int oldest = -1;
  int newest = -1;
  QStringList items;
  QList<int> keys;  // PeriodKey (year × 256 + month) of each item
  bool Empty() const { return oldest < 0; }
  // The list position of a month, or -1 when the month is not in the list.
  int PositionOf(int year, int month) const;
};
DataLogPeriods ScanDataLogPeriods(const ControllerImage &image);

// The slot a list position stands for: (oldest + position) modulo 24.
int SlotOfPosition(int oldest, int position);

// Sums over the slots from `fromSlot` to `toSlot` inclusive, stepping +1 and
// wrapping from 23 to 0; slots that are not valid periods are skipped.
struct DataLogSums {
  // trigger[row][input - 1]: rows 0..3 the programs, row 4 the sum.
  std::array<std::array<std::int32_t, DataLog::kTriggerInputs>, 5> trigger{};
  std::array<std::array<std::int32_t, DataLog::kPumps>, 5> volume{};  // ml
  std::int32_t washesWithSoap = 0;
  std::int32_t washesWithoutSoap = 0;
  std::array<std::int32_t, 4> programWashes{};  // with and without soap, per program
  std::int32_t TotalWashes() const { return washesWithSoap + washesWithoutSoap; }
};
// machine 1..8, or 0 for all machines.
DataLogSums SumDataLog(const ControllerImage &image, int fromSlot, int toSlot, int machine);

// A volume sum in millilitres as the data log view shows it in litres:
// three decimals with a point ("1234.567").
QString LitresText(std::int32_t millilitres);

// One month of the chart: its short label ("Mar 26"), the washes per
// program and the litres per pump of one machine or of all machines.
struct DataLogMonth {
  QString label;
  std::array<std::int32_t, 4> washes{};  // Color, White, Wool, ZENO
  std::array<double, DataLog::kPumps> litres{};
  std::array<std::int32_t, DataLog::kPumps> millilitres{};  // the sums behind `litres`
  std::int32_t TotalWashes() const { return washes[0] + washes[1] + washes[2] + washes[3]; }
};
// The months of list positions `from` to `to` (none when the range is empty
// or inverted), each from the slot that holds that month (zero when no slot
// does); machine 1..8 or 0 for all machines.
QList<DataLogMonth> MonthlySums(const ControllerImage &image, const DataLogPeriods &periods, int from, int to,
                                int machine);
