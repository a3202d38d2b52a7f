#include "port/QtSerialDevice.h"

#include <QFileInfo>

QtSerialDevice::QtSerialDevice(QObject *parent) : QObject(parent) {
  connect(&port_, &QSerialPort::readyRead, this, [this] { CharsReceived(); });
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
      const bool permission = port_.error() == QSerialPort::PermissionError &&
                              !QFileInfo(name_).isWritable() && QFileInfo::exists(name_);
      *error = OpenErrorText(name_, port_.errorString(), permission, QFileInfo(name_).group());
    }
    port_.clearError();
    return false;
  }
  port_.clear(QSerialPort::AllDirections);
  port_.clearError();
  carrier_ = GetModemStatus().rlsd;
  modemTimer_.start();
  return true;
}

void QtSerialDevice::Close() {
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
