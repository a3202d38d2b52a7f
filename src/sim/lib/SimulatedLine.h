#pragma once
// An in-process serial line to the main-unit emulator. Bytes travel either at
// once (on the next turn of the event loop) or paced at 19,200 baud 8N1,
// 1,920 bytes per second in each direction. Needs a running Qt event loop.
// With a modem attached, the line goes through the modem while the tool
// keeps the port in modem line control (output flow control on), and the
// modem's DSR and carrier lines are reported; otherwise it goes straight to
// the main unit.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

#include "link/SerialDevice.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"

class SimulatedLine : public QObject, public SerialDevice {
  Q_OBJECT
 public:
  static constexpr double kBytesPerSecond = 1920.0;

  explicit SimulatedLine(MainUnit &unit, bool paced = false, QObject *parent = nullptr);

  bool Open(QString *error) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  QString DeviceName() const override { return "Simulator"; }
  void SetDeviceName(const QString &) override {}
  void SetOutputFlowControl(bool on) override { modemLineControl_ = on; }
  void SetDtrMode(DtrMode) override {}
  void SetRtsMode(RtsMode) override {}
  void PurgeInput() override { input_.clear(); }
  void PurgeOutput() override { toUnit_.clear(); }
  int InputCount() const override { return int(input_.size()); }
  std::uint8_t ReadByte() override;
  int Read(std::uint8_t *buffer, int max) override;
  void Write(const std::uint8_t *data, int n) override;
  ModemStatus GetModemStatus() const override;
  // Bytes on their way to the unit; draining hands them over at once.
  int OutputCount() const override { return int(toUnit_.size()); }
  bool Drain(int timeoutMs) override;

  // Puts a modem (in front of the same main unit) on the line; nullptr
  // takes it away.
  void AttachModem(HayesModem *modem) { modem_ = modem; }
  bool ThroughModem() const { return modem_ && modemLineControl_; }

  bool Paced() const { return paced_; }
  // The line goes away as an unplugged USB adapter would: the port closes
  // and reports the lost connection.
  void Unplug();
  // Bytes that went over the line in each direction since construction.
  qint64 BytesToUnit() const { return bytesToUnit_; }
  qint64 BytesToTool() const { return bytesToTool_; }
  // Writes by the tool (one per frame the link sends).
  qint64 Writes() const { return writes_; }

 private:
  struct Timed {
    double due;  // ms on the line's clock
    std::uint8_t byte;
  };
  double NowMs() const { return clock_.nsecsElapsed() / 1e6; }
  // Bytes start on the line at `start` (or after what is queued before them).
  void Queue(std::deque<Timed> &queue, double &lastDue, const std::uint8_t *data, int n, double start);
  void Service();
  void Reschedule();
  // The far end: the modem while the line goes through it, else the unit.
  void FarReceive(const QByteArray &bytes);
  void FarAdvance(qint64 nowMs);
  qint64 FarNow() const;
  QByteArray FarTakeOutput();
  qint64 FarNextDue() const;
  void CheckCarrier();

  MainUnit &unit_;
  HayesModem *modem_ = nullptr;
  bool modemLineControl_ = false;
  bool carrier_ = false;
  bool paced_;
  bool open_ = false;
  QElapsedTimer clock_;
  QTimer timer_;
  std::deque<Timed> toUnit_;
  std::deque<Timed> toTool_;
  double lastDueToUnit_ = 0;
  double lastDueToTool_ = 0;
  std::deque<std::uint8_t> input_;
  qint64 bytesToUnit_ = 0;
  qint64 bytesToTool_ = 0;
  qint64 writes_ = 0;
  bool servicing_ = false;
};
