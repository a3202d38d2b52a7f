#include "port/QtSerialDevice.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

QtSerialDevice::QtSerialDevice(QObject *parent) : QObject(parent) {
  connect(&port_, &QSerialPort::readyRead, this, [this] { CharsReceived(); });
  connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialDevice::OnPortError);
  modemTimer_.setInterval(kModemPollMs);
  connect(&modemTimer_, &QTimer::timeout, this, &QtSerialDevice::PollModemLines);
}

QtSerialDevice::~QtSerialDevice() { Close(); }

QString QtSerialDevice::OpenErrorText(const QString &device, const QString &reason, bool permission,
                                      const QString &group) {
  QString text = QString("%1: %2").arg(device, reason);
  if (permission) {
    const QString g = group.isEmpty() || group == "root" ? QString("dialout") : group;
    text += QString("\n\nThe user needs read and write access to %1: become a member of the group "
                    "that owns it (\"sudo usermod -aG %2 $USER\"), then log in again.")
                .arg(device, g);
  }
  return text;
}

QString QtSerialDevice::BusyText(const QString &device) {
  return QString("%1: another program is using the port; close it (or the other kt750) and try again.").arg(device);
}

bool QtSerialDevice::Open(QString *error) {
  if (port_.isOpen()) return true;
  port_.setPortName(name_);
  port_.setBaudRate(19200);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(flowControl_ ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    if (error) {
      const bool refused = port_.error() == QSerialPort::PermissionError && QFileInfo::exists(name_);
      const bool permission = refused && !QFileInfo(name_).isWritable();
      // A device this user may open that is still refused (locked, or
      // opened exclusively) is held by another program.
      *error = refused && !permission ? BusyText(name_)
                                      : OpenErrorText(name_, port_.errorString(), permission, QFileInfo(name_).group());
    }
    port_.clearError();
    return false;
  }
  port_.clear(QSerialPort::AllDirections);
  port_.clearError();
  lostPending_ = false;
  RequestLowLatency(int(port_.handle()));
  carrier_ = GetModemStatus().rlsd;
  modemTimer_.start();
  return true;
}

void QtSerialDevice::Close() {
  lostPending_ = false;
  modemTimer_.stop();
  // What was written last (a modem's hang-up command) leaves before the
  // device closes.
  if (port_.isOpen()) {
    port_.flush();
    port_.close();
  }
  port_.clearError();
}

void QtSerialDevice::SetOutputFlowControl(bool on) {
  flowControl_ = on;
  if (port_.isOpen()) port_.setFlowControl(on ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
  port_.clearError();
}

// QSerialPort has no handshake modes of its own: DTR handshake keeps DTR
// raised, and RTS handshake is the hardware flow control set above. The line
// calls fail on a pseudo-terminal, which has no such lines.
void QtSerialDevice::SetDtrMode(DtrMode mode) {
  if (port_.isOpen()) port_.setDataTerminalReady(mode != DtrMode::Off);
  port_.clearError();
}

void QtSerialDevice::SetRtsMode(RtsMode mode) {
  if (port_.isOpen() && port_.flowControl() != QSerialPort::HardwareControl)
    port_.setRequestToSend(mode != RtsMode::Off);
  port_.clearError();
}

void QtSerialDevice::PurgeInput() {
  if (port_.isOpen()) port_.clear(QSerialPort::Input);
  port_.clearError();
}

void QtSerialDevice::PurgeOutput() {
  if (port_.isOpen()) port_.clear(QSerialPort::Output);
  port_.clearError();
}

int QtSerialDevice::InputCount() const { return port_.isOpen() ? int(port_.bytesAvailable()) : 0; }

std::uint8_t QtSerialDevice::ReadByte() {
  char c = 0;
  if (!port_.isOpen() || !port_.getChar(&c)) return 0;
  return std::uint8_t(c);
}

int QtSerialDevice::Read(std::uint8_t *buffer, int max) {
  if (!port_.isOpen() || max <= 0) return 0;
  const qint64 n = port_.read(reinterpret_cast<char *>(buffer), max);
  return n > 0 ? int(n) : 0;
}

void QtSerialDevice::Write(const std::uint8_t *data, int n) {
  if (!port_.isOpen() || n <= 0) return;
  port_.write(reinterpret_cast<const char *>(data), n);
}

SerialDevice::ModemStatus QtSerialDevice::GetModemStatus() const {
  ModemStatus s;
  if (!port_.isOpen()) return s;
  auto &port = const_cast<QSerialPort &>(port_);
  port.clearError();
  const QSerialPort::PinoutSignals p = port.pinoutSignals();
  s.lines = port.error() == QSerialPort::NoError;
  port.clearError();
  s.cts = p & QSerialPort::ClearToSendSignal;
  s.dsr = p & QSerialPort::DataSetReadySignal;
  s.ring = p & QSerialPort::RingIndicatorSignal;
  s.rlsd = p & QSerialPort::DataCarrierDetectSignal;
  return s;
}

void QtSerialDevice::PollModemLines() {
  const ModemStatus status = GetModemStatus();
  if (!status.lines) return;  // no carrier line to lose
  const bool carrier = status.rlsd;
  if (carrier == carrier_) return;
  carrier_ = carrier;
  CarrierChanged();
}

QtSerialDevice::LowLatency QtSerialDevice::RequestLowLatency(int fd) {
#if defined(Q_OS_LINUX) && defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
  serial_struct serial{};
  if (fd < 0 || ioctl(fd, TIOCGSERIAL, &serial) != 0) return LowLatency::Refused;
  if (serial.flags & ASYNC_LOW_LATENCY) return LowLatency::AlreadySet;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ioctl(fd, TIOCSSERIAL, &serial) == 0 ? LowLatency::Set : LowLatency::Refused;
#else
  (void)fd;
  return LowLatency::Refused;
#endif
}

// A hang-up or an I/O error ends the use of the port: without this, every
// further read or write fails at once and a transfer spins until its timeout.
// The port is closed on the next turn of the event loop, outside QSerialPort's
// own call that reported the error.
void QtSerialDevice::OnPortError(QSerialPort::SerialPortError error) {
  if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && error != QSerialPort::WriteError)
    return;
  if (!port_.isOpen() || lostPending_) return;
  lostPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!lostPending_) return;
        Close();
        ConnectionLost();
      },
      Qt::QueuedConnection);
}

int QtSerialDevice::DriverOutputCount() const {
#if defined(Q_OS_LINUX) && defined(TIOCOUTQ)
  int queued = 0;
  if (port_.isOpen() && ioctl(int(port_.handle()), TIOCOUTQ, &queued) == 0 && queued > 0) return queued;
#endif
  return 0;
}

int QtSerialDevice::OutputCount() const {
  if (!port_.isOpen()) return 0;
  return int(port_.bytesToWrite()) + DriverOutputCount();
}

bool QtSerialDevice::Drain(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (port_.isOpen() && !lostPending_ && port_.bytesToWrite() > 0) {
    if (deadline.hasExpired() || !port_.waitForBytesWritten(int(deadline.remainingTime()))) return false;
  }
  // Then the driver's queue, down to the wire.
  while (port_.isOpen() && !lostPending_ && DriverOutputCount() > 0) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(1);
  }
  return port_.isOpen() && !lostPending_;
}
