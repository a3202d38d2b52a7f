#include "sim/lib/SimulatedLogs.h"

#include <QDateTime>
#include <algorithm>
#include <vector>

#include "editing/MachineRecord.h"
#include "image/Cp1252.h"
#include "logs/DataLog.h"

namespace {
std::uint8_t Bcd(int v) { return std::uint8_t(((v / 10) << 4) | (v % 10)); }

// A repeatable scatter in [0, n) from a few numbers.
int Scatter(int a, int b, int c, int n) {
  std::uint32_t x = std::uint32_t(a) * 73856093u ^ std::uint32_t(b) * 19349663u ^ std::uint32_t(c) * 83492791u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return int(x % std::uint32_t(n));
}

struct Washer {
  const char *names[5];  // Windows-1252
  int inputs[5];
  int washesPerMonth;    // a typical month, all programs together
};

// Machines 1..6 run; 7 and 8 are wired but idle (no trigger module).
const Washer kWashers[8] = {
    {{"Forvask", "Hovedvask", "Skyl 1", "Skyl 2", "Ekstra"}, {1, 2, 3, 4, 0}, 180},
    {{"Forvask", "Hovedvask", "Skyl 1", "Skyl 2", "Ekstra"}, {1, 2, 3, 4, 0}, 150},
    {{"Prewash", "Main wash", "Bleach", "Softener", "Extra"}, {1, 2, 3, 4, 5}, 240},
    {{"Prewash", "Main wash", "Bleach", "Softener", "Extra"}, {1, 2, 3, 4, 5}, 210},
    {{"Vorw\xE4sche", "Hauptw\xE4sche", "Sp\xFClen", "Weichsp\xFCler", "Extra"}, {1, 2, 3, 4, 0}, 120},
    {{"Forvask", "Klarvask(K)", "Klarvask(V)", "Skylle", "Extra"}, {1, 2, 5, 6, 0}, 90},
    {{"Forvask", "Klarvask(K)", "Klarvask(V)", "Skylle", "Extra"}, {1, 2, 3, 4, 0}, 0},
    {{"Forvask", "Klarvask(K)", "Klarvask(V)", "Skylle", "Extra"}, {1, 2, 3, 4, 0}, 0},
};

// What a trigger row of a washer starts: the rows differ from washer to
// washer (see the names above); 0 where the washer has no such row.
struct Rows {
  int prewash, mainWash, bleach, softener;
};
const Rows kRows[6] = {
    {1, 2, 0, 4},  // Forvask, Hovedvask, -, Skyl 2
    {1, 2, 0, 4},
    {1, 2, 3, 4},  // Prewash, Main wash, Bleach, Softener
    {1, 2, 3, 4},
    {1, 2, 0, 4},  // Vorwäsche, Hauptwäsche, -, Weichspüler
    {1, 2, 3, 4},  // Forvask, Klarvask(K), Klarvask(V), Skylle
};
enum Role { Prewash, MainWash, Bleach, Softener };
enum Pump { Hvid = 1, Blege = 2, Skylle = 3, Kulor = 4, Uld = 5 };
// One dose of a program: the row it waits for, the pump, the delay (in the
// controller's delay units of 5 s) and the Low, Mid and High volumes in ml.
struct Dose {
  Role role;
  Pump pump;
  int delay, low, mid, high;
};
// Without a bleach row the bleach goes in with the main wash, a little later.
constexpr int kBleachDelayOnMainWash = 4;
const std::vector<Dose> kPrograms[4] = {
    // Color
    {{Prewash, Kulor, 0, 20, 30, 45}, {MainWash, Kulor, 0, 60, 80, 110}, {Softener, Skylle, 0, 25, 35, 45}},
    // White
    {{Prewash, Hvid, 0, 30, 45, 60},
     {MainWash, Hvid, 0, 70, 100, 130},
     {Bleach, Blege, 1, 30, 45, 60},
     {Softener, Skylle, 0, 25, 35, 45}},
    // Wool
    {{MainWash, Uld, 0, 40, 55, 70}, {Softener, Skylle, 0, 20, 25, 30}},
    // ZENO: heavy soil
    {{Prewash, Hvid, 0, 45, 60, 80},
     {MainWash, Hvid, 0, 90, 120, 160},
     {Bleach, Blege, 1, 40, 60, 80},
     {Softener, Skylle, 0, 30, 40, 50}},
};

// Share of the washes per program (Color, White, Wool, ZENO), in percent.
const int kProgramShare[4] = {46, 32, 8, 14};
// Share of the washes that pass each trigger row (prewash, main, ...).
const int kRowShare[5] = {55, 100, 100, 70, 10};
// Millilitres per wash of pumps 1..5 (Hvid, Blege, Skylle, Kulør, Uld) in
// each program.
const int kDose[4][5] = {
    {0, 0, 35, 90, 0},    // Color
    {110, 45, 35, 0, 0},  // White
    {0, 0, 25, 0, 70},    // Wool
    {60, 80, 40, 0, 0},   // ZENO: heavy soil
};
// Busier in the winter months.
const int kSeason[12] = {118, 112, 104, 96, 90, 84, 78, 88, 98, 106, 112, 114};
}  // namespace

void FillSimulatedMachines(ControllerImage &m) {
  for (int n = 1; n <= Region::kMachineCount; ++n) {
    MachineRecord r(m, n);
    const Washer &w = kWashers[n - 1];
    for (int k = 1; k <= Machine::kTriggerCount; ++k) {
      r.SetInputName(k, FromCp1252(w.names[k - 1]));
      r.SetTriggerInput(k, w.inputs[k - 1]);
    }
    r.SealToolSetup();
    if (n > 6) continue;  // wired, but no trigger module: nothing to run
    // The washers' signals bounce for a second or two; a wash step's signal
    // is held long enough for the latest dose of its row.
    for (int k = 1; k <= Machine::kTriggerCount; ++k) {
      if (w.inputs[k - 1] < 1 || w.inputs[k - 1] > Machine::kInputCount) continue;
      r.SetInputFilter(w.inputs[k - 1], k == kRows[n - 1].mainWash ? 2 : 1);
      r.SetInputHold(w.inputs[k - 1], k == kRows[n - 1].mainWash ? 90 : 30);
    }
    r.SetKeyActive(Machine::KeyLow | Machine::KeyMiddle | Machine::KeyHigh);
    r.SetKeyDefault(Machine::KeyMiddle);
    r.SealConfiguration();
    for (int p = 1; p <= Machine::kProgramCount; ++p) {
      int step = 0;
      for (const Dose &d : kPrograms[p - 1]) {
        const Rows &rows = kRows[n - 1];
        const int byRole[4] = {rows.prewash, rows.mainWash, rows.bleach, rows.softener};
        int row = byRole[d.role];
        int delay = d.delay;
        if (row == 0 && d.role == Bleach) {
          row = rows.mainWash;
          delay = kBleachDelayOnMainWash;
        }
        if (row == 0 || step == Machine::kStepCount) continue;
        // A step names the physical input its trigger row is wired to.
        r.SetStep(p, ++step, ProgramStep{w.inputs[row - 1], false, d.pump, delay, d.low, d.mid, d.high});
      }
      r.SealProgram(p);
    }
  }
}

void FillSimulatedErrorLog(ControllerImage &m, const QDate &today) {
  const int e = Region::kErrorLogRegion;
  m.Fill(e, Region::kErrorLogSize, 0);
  m.SetByte(e + 3, 0x04);  // soap level 3 low
  m.SetByte(e + 5, 0x40);  // trigger 7 disconnected
  // A season of a laundry: power cuts, empty soap cans, a blocked pump,
  // a washer whose keyboard cable came loose, pressure and water trouble.
  const int codes[] = {70, 20, 71, 23, 70, 12, 33, 18, 80, 28, 74, 74, 21, 88, 17, 70, 40, 19,
                       62, 22, 13, 34, 70, 71, 20, 30, 85, 48, 18, 57, 20, 84, 70, 14, 35, 20};
  const int count = int(sizeof codes / sizeof codes[0]);
  m.SetByte(e + 8, std::uint8_t(count));
  // The newest entry yesterday evening, the others back from there.
  QDateTime t(today.addDays(-1), QTime(18, 20));
  for (int i = count - 1; i >= 0; --i) {
    const int o = e + 0x20 + i * 6;
    m.SetByte(o, std::uint8_t(codes[i]));
    m.SetByte(o + 1, Bcd(t.time().minute()));
    m.SetByte(o + 2, Bcd(t.time().hour()));
    m.SetByte(o + 3, Bcd(t.date().day()));
    m.SetByte(o + 4, Bcd(t.date().month()));
    t = t.addSecs(-(qint64(3 + Scatter(i, 1, 2, 7)) * 24 * 3600 / 2 + 60 * Scatter(i, 3, 4, 600)));
  }
}

void FillSimulatedDataLog(ControllerImage &m, const QDate &today) {
  ClearLocalDataLog(m);
  const QDate first = QDate(today.year(), today.month(), 1).addMonths(-23);
  for (int k = 0; k < 24; ++k) {
    const QDate d = first.addMonths(k);
    const int slot = ((d.year() - 2000) * 12 + d.month() - 1) % Region::kDataLogPeriodCount;
    const int o = Region::DataLogPeriodOffset(slot);
    m.Fill(o, Region::kDataLogPeriodSize, 0);
    m.SetByte(o, std::uint8_t((d.year() - 2000) % 4));
    m.SetByte(o + 1, std::uint8_t(d.month()));
    m.SetByte(o + 2, 1);
    m.SetByte(o + 3, 0);
    // The current month is under way.
    const int partOfMonth = k == 23 ? std::max(1, today.day()) * 100 / today.daysInMonth() : 100;
    for (int n = 1; n <= Region::kMachineCount; ++n) {
      const Washer &w = kWashers[n - 1];
      int month = w.washesPerMonth * kSeason[d.month() - 1] / 100 * partOfMonth / 100;
      if (n == 4 && k == 15) month /= 6;           // washer 4 waited three weeks for a spare part
      if (n == 3 && k == 18) month = month * 3 / 2;  // washer 3 took over a hotel's linen
      for (int p = 1; p <= 4; ++p) {
        const int c = o + 4 + (n - 1) * 104 + (p - 1) * 26;
        int washes = month * kProgramShare[p - 1] / 100;
        if (washes > 0) washes += Scatter(n, p, k, 1 + washes / 8) - washes / 16;
        const int withoutSoap = washes * (2 + Scatter(n, p, k + 50, 4)) / 100;
        for (int row = 0; row < 5; ++row) {
          const int input = w.inputs[row];
          if (input < 1 || input > 6) continue;
          const int v = washes * kRowShare[row] / 100 + (washes ? Scatter(n, row, k, 3) : 0);
          m.SetBe16(c + (input - 1) * 2, std::uint16_t(std::min(65535, m.Be16(c + (input - 1) * 2) + v)));
        }
        for (int pump = 0; pump < 5; ++pump) {
          const int dose = kDose[p - 1][pump];
          const int ml = (washes - withoutSoap) * dose * (95 + Scatter(n, pump, k, 11)) / 100;
          m.SetBe16(c + 12 + pump * 2, std::uint16_t(std::min(65535, ml)));
        }
        m.SetBe16(c + 22, std::uint16_t(washes - withoutSoap));
        m.SetBe16(c + 24, std::uint16_t(withoutSoap));
      }
    }
  }
}
