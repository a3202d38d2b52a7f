#pragma once
// The serial device on a real port or a pseudo-terminal, through QSerialPort.
// QSerialPort raises no event for the carrier line, so the modem lines are
// polled every 100 ms while the port is open. A pseudo-terminal has no
// modem lines: the failing line calls are not an error there.
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include "link/SerialDevice.h"

class QtSerialDevice : public QObject, public SerialDevice {
  Q_OBJECT
 public:
  static constexpr int kModemPollMs = 100;

  explicit QtSerialDevice(QObject *parent = nullptr);
  ~QtSerialDevice() override;

  bool Open(QString *error) override;
  void Close() override;
  bool IsOpen() const override { return port_.isOpen(); }
  QString DeviceName() const override { return name_; }
  void SetDeviceName(const QString &name) override { name_ = name; }
  void SetOutputFlowControl(bool on) override;
  void SetDtrMode(DtrMode mode) override;
  void SetRtsMode(RtsMode mode) override;
  void PurgeInput() override;
  void PurgeOutput() override;
  int InputCount() const override;
  std::uint8_t ReadByte() override;
  int Read(std::uint8_t *buffer, int max) override;
  void Write(const std::uint8_t *data, int n) override;
  ModemStatus GetModemStatus() const override;
  int OutputCount() const override;
  bool Drain(int timeoutMs) override;

  // Asks the driver of an open serial device for low-latency mode, so that
  // received bytes are handed over at once rather than held for up to 16 ms
  // (many USB serial adapters). A device or driver that refuses (a
  // pseudo-terminal, a driver without the flag) is used as it is.
  enum class LowLatency { Set, AlreadySet, Refused };
  static LowLatency RequestLowLatency(int fd);

  // The text shown when a device cannot be opened: the system's reason and,
  // for a missing permission, how to get it.
  static QString OpenErrorText(const QString &device, const QString &reason, bool permission,
                               const QString &group);
  // The text for a device that another program holds (Qt says "Permission
  // error while locking the device", which reads like missing rights).
  static QString BusyText(const QString &device);

 private:
  void PollModemLines();
  void OnPortError(QSerialPort::SerialPortError error);
  int DriverOutputCount() const;

  QSerialPort port_;
  QString name_;
  QTimer modemTimer_;
  bool carrier_ = false;
  bool flowControl_ = false;
  bool lostPending_ = false;
};
