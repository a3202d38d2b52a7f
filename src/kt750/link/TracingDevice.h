#pragma once
// The serial trace: a SerialDevice that passes everything on to the device
// behind it and, while a trace file is open, writes every byte that passes
// the port in both directions as time-stamped hex lines with the direction,
// each frame with a decoded summary:
//
//   0.012345 > 02 10 03 80 00 00 7C 03  | ReadBlock 0x0000 128
//   0.031250 < 02 10 03 80 00 00 ... 03  | ReadBlock reply 0x0000 128
//   0.047000 < 06  | ACK
//
// ">" goes to the controller, "<" comes from it; the time is seconds since
// the trace started. Lines starting with "#" note the port's opening,
// closing, purges and faults. This is what a technician sends when a field
// problem must be looked at later.
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "link/SerialDevice.h"

// The summary of one frame's unescaped payload (checksum byte last):
// "ReadBlock 0x0000 128", "WriteBlock 0x0040 128", "ReadClock reply",
// "(checksum error)" appended when its bytes do not add up.
QString FrameSummary(const std::uint8_t *bytes, int n, bool toController);

class TracingDevice : public SerialDevice {
 public:
  explicit TracingDevice(SerialDevice *inner = nullptr);
  ~TracingDevice() override;

  // The device behind the trace. Change it only while the port is closed.
  void SetInner(SerialDevice *inner);
  SerialDevice *Inner() const { return inner_; }

  // Starts writing the trace to `path`, replacing an earlier file there or,
  // with `append`, adding to it; a new file is made 0600. False with the
  // system's reason when the file cannot be opened, and for anything but a
  // regular file or a character device (a FIFO, a directory).
  bool StartTrace(const QString &path, bool append, QString *error);
  void StopTrace();
  bool Tracing() const { return file_ != nullptr; }
  QString TraceFile() const { return file_ ? tracePath_ : QString(); }
  // The clock of the time stamps, in nanoseconds (a steady clock by default).
  std::function<qint64()> clockNs;

  bool Open(QString *error) override;
  void Close() override;
  bool IsOpen() const override { return inner_ && inner_->IsOpen(); }
  QString DeviceName() const override { return inner_ ? inner_->DeviceName() : QString(); }
  void SetDeviceName(const QString &name) override {
    if (inner_) inner_->SetDeviceName(name);
  }
  void SetOutputFlowControl(bool on) override {
    if (inner_) inner_->SetOutputFlowControl(on);
  }
  void SetDtrMode(DtrMode mode) override {
    if (inner_) inner_->SetDtrMode(mode);
  }
  void SetRtsMode(RtsMode mode) override {
    if (inner_) inner_->SetRtsMode(mode);
  }
  void PurgeInput() override;
  void PurgeOutput() override;
  int InputCount() const override { return inner_ ? inner_->InputCount() : 0; }
  std::uint8_t ReadByte() override;
  int Read(std::uint8_t *buffer, int max) override;
  void Write(const std::uint8_t *data, int n) override;
  ModemStatus GetModemStatus() const override { return inner_ ? inner_->GetModemStatus() : ModemStatus(); }
  int OutputCount() const override { return inner_ ? inner_->OutputCount() : 0; }
  bool Drain(int timeoutMs) override { return inner_ ? inner_->Drain(timeoutMs) : true; }

 private:
  // Splits one direction's bytes into lines: a frame from STX to ETX, a
  // lone ACK or NAK, or a run of other bytes (text).
  struct Direction {
    Direction(char m, bool to) : mark(m), toController(to) {}
    char mark;  // '>' or '<'
    bool toController;
    enum { Idle, InFrame, Escaped } state = Idle;
    std::vector<std::uint8_t> raw;      // the bytes of the line being built
    std::vector<std::uint8_t> payload;  // a frame's unescaped bytes
  };
  void Note(const QString &text);
  void Take(Direction &d, const std::uint8_t *data, int n);
  void EndLine(Direction &d, const QString &summary);
  void FlushText(Direction &d);
  void WriteLine(const QString &line);
  qint64 Now() const;
  QString Stamp(qint64 ns) const;

  SerialDevice *inner_ = nullptr;
  std::unique_ptr<QFile> file_;
  QString tracePath_;
  QElapsedTimer clock_;
  qint64 originNs_ = 0;
  Direction out_{'>', true};
  Direction in_{'<', false};
};
