#include "sim/lib/SimulatedLine.h"

#include <algorithm>
#include <cmath>

namespace {
// How many bytes arrive together at most; a real port's receive FIFO
// reports in small chunks too.
constexpr std::size_t kChunk = 16;
// While open the emulator is looked at at least this often (debug text,
// deletion progress, delayed replies).
constexpr int kIdleMs = 10;
}  // namespace

SimulatedLine::SimulatedLine(MainUnit &unit, bool paced, QObject *parent)
    : QObject(parent), unit_(unit), paced_(paced) {
  clock_.start();
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &SimulatedLine::Service);
}

bool SimulatedLine::Open(QString *) {
  if (open_) return true;
  open_ = true;
  input_.clear();
  toUnit_.clear();
  toTool_.clear();
  // What the controller sent while the port was closed is lost.
  FarAdvance(qint64(NowMs()));
  while (FarNextDue() >= 0 && FarNextDue() <= FarNow()) FarTakeOutput();
  carrier_ = GetModemStatus().rlsd;
  Reschedule();
  return true;
}

void SimulatedLine::Close() {
  // What the tool wrote last (a modem's hang-up command) still leaves.
  if (open_ && !toUnit_.empty()) {
    QByteArray last;
    for (const Timed &t : toUnit_) last.append(char(t.byte));
    FarReceive(last);
  }
  open_ = false;
  timer_.stop();
  input_.clear();
  toUnit_.clear();
  toTool_.clear();
}

void SimulatedLine::Unplug() {
  if (!open_) return;
  Close();
  ConnectionLost();
}

bool SimulatedLine::Drain(int) {
  if (!open_) return false;
  QByteArray arrived;
  for (const Timed &t : toUnit_) arrived.append(char(t.byte));
  toUnit_.clear();
  if (!arrived.isEmpty()) FarReceive(arrived);  // through the modem when it is on the line
  return true;
}

std::uint8_t SimulatedLine::ReadByte() {
  if (input_.empty()) return 0;
  const std::uint8_t b = input_.front();
  input_.pop_front();
  return b;
}

int SimulatedLine::Read(std::uint8_t *buffer, int max) {
  const int n = std::min(max, int(input_.size()));
  if (n <= 0) return 0;
  std::copy(input_.begin(), input_.begin() + n, buffer);
  input_.erase(input_.begin(), input_.begin() + n);
  return n;
}

void SimulatedLine::Queue(std::deque<Timed> &queue, double &lastDue, const std::uint8_t *data, int n,
                          double start) {
  const double now = NowMs();
  const double byteMs = 1000.0 / kBytesPerSecond;
  double t = std::max(start, lastDue);
  for (int i = 0; i < n; ++i) {
    if (paced_) t += byteMs;
    queue.push_back({paced_ ? t : now, data[i]});
  }
  lastDue = t;
}

void SimulatedLine::Write(const std::uint8_t *data, int n) {
  if (!open_ || n <= 0) return;
  Queue(toUnit_, lastDueToUnit_, data, n, NowMs());
  bytesToUnit_ += n;
  ++writes_;
  Reschedule();
}

void SimulatedLine::Service() {
  if (!open_ || servicing_) return;
  servicing_ = true;
  const double now = NowMs();
  QByteArray arrived;
  double arrival = now;
  while (!toUnit_.empty() && toUnit_.front().due <= now) {
    arrived.append(char(toUnit_.front().byte));
    arrival = toUnit_.front().due;
    toUnit_.pop_front();
  }
  if (!arrived.isEmpty()) FarReceive(arrived);
  FarAdvance(qint64(std::floor(now)) + 1);
  const QByteArray out = FarTakeOutput();
  if (!out.isEmpty()) {
    // An answer leaves the controller when the request has arrived, not when
    // this timer happened to look: the simulation adds no delay of its own.
    Queue(toTool_, lastDueToTool_, reinterpret_cast<const std::uint8_t *>(out.constData()), int(out.size()),
          arrival);
    bytesToTool_ += out.size();
  }
  bool received = false;
  while (!toTool_.empty() && toTool_.front().due <= now) {
    input_.push_back(toTool_.front().byte);
    toTool_.pop_front();
    received = true;
  }
  servicing_ = false;
  if (received) CharsReceived();
  CheckCarrier();
  Reschedule();
}

SerialDevice::ModemStatus SimulatedLine::GetModemStatus() const {
  if (!ThroughModem()) return {true, true, false, false, true};
  return {true, modem_->Dsr(), false, modem_->Carrier(), true};
}

void SimulatedLine::CheckCarrier() {
  if (!open_) return;
  const bool carrier = GetModemStatus().rlsd;
  if (carrier == carrier_) return;
  carrier_ = carrier;
  CarrierChanged();
}

void SimulatedLine::FarReceive(const QByteArray &bytes) {
  if (ThroughModem())
    modem_->Receive(bytes);
  else
    unit_.Receive(bytes);
}

void SimulatedLine::FarAdvance(qint64 nowMs) {
  if (ThroughModem())
    modem_->Advance(nowMs);  // and the unit behind it
  else
    unit_.Advance(nowMs);
}

qint64 SimulatedLine::FarNow() const { return ThroughModem() ? modem_->Now() : unit_.Now(); }

QByteArray SimulatedLine::FarTakeOutput() { return ThroughModem() ? modem_->TakeOutput() : unit_.TakeOutput(); }

qint64 SimulatedLine::FarNextDue() const { return ThroughModem() ? modem_->NextDue() : unit_.NextDue(); }

void SimulatedLine::Reschedule() {
  if (!open_) return;
  const double now = NowMs();
  double next = now + kIdleMs;
  if (!toUnit_.empty()) next = std::min(next, toUnit_[std::min(kChunk, toUnit_.size()) - 1].due);
  if (!toTool_.empty()) next = std::min(next, toTool_[std::min(kChunk, toTool_.size()) - 1].due);
  const qint64 unitDue = FarNextDue();
  if (unitDue >= 0) next = std::min(next, double(unitDue));
  const int wait = std::max(0, int(std::ceil(next - now)));
  if (!timer_.isActive() || timer_.remainingTime() > wait) timer_.start(wait);
}
