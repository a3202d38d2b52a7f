/*
 * Wraps another SerialDevice and writes what crosses it to a trace file, one timestamped line per
 * frame, acknowledgement or run of text, while passing each call through to the inner device.
 * Reads and writes feed Take, which keeps a separate state machine for each direction and gathers
 * raw bytes until a frame closes with ETX, an ACK or NAK arrives, or text reaches a line end.
 * EndLine then writes those bytes in hex together with a summary from FrameSummary or TextSummary.
 * Events of the inner device are re-raised through this device's own handlers. Lines are written
 * only between StartTrace and StopTrace.
 */
#include "link/TracingDevice.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

#include "image/ImageFile.h"
#include "link/Commands.h"
#include "link/Frame.h"

namespace {
// A line of text bytes ends at this length even without a frame after it.
constexpr int kTextLineBytes = 32;
// Bytes between STX and ETX beyond this are no frame of the controller's.
constexpr int kLongestFrame = 2 * 300;

const char *CommandName(std::uint8_t code) {
  switch (code) {
    case Command::ReadBlock: return "ReadBlock";
    case Command::WriteBlock: return "WriteBlock";
    case Command::EndTransfer: return "EndTransfer";
    case Command::DeleteDataLog: return "DeleteDataLog";
    case Command::SetOutputs: return "SetOutputs";
    case Command::ReadStatus: return "ReadStatus";
    case Command::ResetFlowCounter: return "ResetFlowCounter";
    case Command::ReadTriggerInputs: return "ReadTriggerInputs";
    case Command::SetKeyboardLeds: return "SetKeyboardLeds";
    case Command::SelectDebugOutput: return "SelectDebugOutput";
    case Command::ReadClock: return "ReadClock";
    case Command::SetClock: return "SetClock";
    case Command::ReadInputSignal: return "ReadInputSignal";
    case Command::ReadTriggerLock: return "ReadTriggerLock";
    case Command::ClearErrorLog: return "ClearErrorLog";
    case Command::ResetMachine: return "ResetMachine";
    case Command::ResetController: return "ResetController";
    case Command::ModemHangUp: return "ModemHangUp";
    default: return nullptr;
  }
}

// Space-separated two-digit hex, for example {0x02, 0x1F} gives "02 1F".
QString Hex(const std::vector<std::uint8_t> &bytes) {
  QString s;
  s.reserve(int(bytes.size()) * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) s += QString::asprintf(i ? " %02X" : "%02X", bytes[i]);
  return s;
}

// Quote and backslash are escaped along with control bytes, so the quoted text on a trace line is
// never cut short by its own contents.
QString TextSummary(const std::vector<std::uint8_t> &bytes) {
  QString s = "text \"";
  for (std::uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\')
      s += QChar(b);
    else if (b == '\r')
      s += "\\r";
    else if (b == '\n')
      s += "\\n";
    else
      s += QString::asprintf("\\x%02X", b);
  }
  return s + "\"";
}
}  // namespace

// `n` counts the unescaped payload plus its trailing checksum byte. The summary is built from the
// command code in bytes[0] and the fields that follow it.
QString FrameSummary(const std::uint8_t *bytes, int n, bool toController) {
  if (!bytes || n <= 0) return "(empty frame)";
  const int length = n - 1;  // without the checksum
  const std::uint8_t code = bytes[0];
  // Indexes at or past `length` read as 0, so a short frame never has its checksum byte taken as a
  // field.
  const auto at = [&](int i) { return i < length ? int(bytes[i]) : 0; };
  const char *name = CommandName(code);
  QString s;
  if (!name) {
    s = QString::asprintf(toController ? "Command 0x%02X" : "Reply 0x%02X", code);
  } else {
    s = name;
    if (!toController) s += " reply";
    switch (code) {
      case Command::ReadBlock:
      case Command::WriteBlock:
        // The two-byte field is low byte first. For example, payload {code, 5, 0x34, 0x12}
        // followed by its checksum gives " 0x1234 5".
        if (length >= 4) s += QString::asprintf(" 0x%04X %d", at(2) | (at(3) << 8), at(1));
        break;
      case Command::ReadTriggerInputs:
      case Command::SetKeyboardLeds:
        if (length >= 2) s += QString::asprintf(" machine %d", at(1) + 1);
        break;
      case Command::ResetMachine:
        if (toController && length >= 2) s += QString::asprintf(" %d", at(1));
        break;
      case Command::SelectDebugOutput:
        // A filler byte, then the mask high byte first.
        if (toController && length >= 4) s += QString::asprintf(" 0x%04X", (at(2) << 8) | at(3));
        break;
      case Command::DeleteDataLog:
        if (toController && length >= 4) s += QString::asprintf(" key 0x%04X", at(2) | (at(3) << 8));
        break;
      default: break;
    }
  }
  // Unknown codes get this check too, so a damaged frame is flagged whether or not it could be
  // named.
  if (!FrameSumValid(bytes, n)) s += " (checksum error)";
  return s;
}

TracingDevice::TracingDevice(SerialDevice *inner) {
  clock_.start();
  SetInner(inner);
}

// The inner device's handlers are detached first, so it can no longer call back into this object
// while it is being destroyed.
TracingDevice::~TracingDevice() {
  if (inner_) {
    inner_->SetEventHandlers(nullptr, nullptr);
    inner_->SetConnectionLostHandler(nullptr);
  }
  StopTrace();
}

void TracingDevice::SetInner(SerialDevice *inner) {
  if (inner_ == inner) return;
  if (inner_) {
    inner_->SetEventHandlers(nullptr, nullptr);
    inner_->SetConnectionLostHandler(nullptr);
  }
  inner_ = inner;
  if (!inner_) return;
  // Bytes taken during CharsReceived, through Read or ReadByte, have already gone into `in_`.
  // Flushing afterwards ends a text line at the boundary of one arrival.
  inner_->SetEventHandlers(
      [this] {
        CharsReceived();
        // What arrived in one go and is no frame ends its line here.
        FlushText(in_);
      },
      [this] { CarrierChanged(); });
  inner_->SetConnectionLostHandler([this] {
    Note("connection lost");
    ConnectionLost();
  });
}

// clockNs, when set, supplies the time instead of the elapsed timer.
qint64 TracingDevice::Now() const { return clockNs ? clockNs() : clock_.nsecsElapsed(); }

QString TracingDevice::Stamp(qint64 ns) const {
  // Times count from StartTrace and never go below zero. For example, 1,234,567,000 ns after the
  // origin gives us = 1234567 and the stamp "1.234567".
  const qint64 us = std::max<qint64>(0, ns - originNs_) / 1000;
  return QString::asprintf("%lld.%06lld", us / 1000000, us % 1000000);
}

bool TracingDevice::StartTrace(const QString &path, bool append, QString *error) {
  StopTrace();
  // A trace holds what passed the line (modem numbers, PINs): created 0600,
  // and never a FIFO or directory that would block or swallow it.
  auto file = std::make_unique<QFile>();
  if (!OpenAppendFile(*file, path, error)) return false;
  // Truncation is applied only to a regular file; any other target is left as it is.
  if (!append && QFileInfo(path).isFile()) file->resize(0);
  tracePath_ = path;
  file_ = std::move(file);
  // Stamps restart at zero for each trace. Both directions drop any partial frame left over from
  // before the trace began.
  originNs_ = Now();
  out_.state = in_.state = Direction::Idle;
  out_.raw.clear();
  in_.raw.clear();
  WriteLine(QString("# KT750 serial trace, started %1; \">\" to the controller, \"<\" from it")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
  if (IsOpen()) Note("port " + DeviceName() + " is open");
  return true;
}

void TracingDevice::StopTrace() {
  if (!file_) return;
  // Text still held in either direction is written out before the closing note, so it is not lost.
  FlushText(out_);
  FlushText(in_);
  Note("trace stopped");
  file_->close();
  file_.reset();
}

void TracingDevice::WriteLine(const QString &line) {
  if (!file_) return;
  // Each line is flushed at once, so the trace is complete up to the last event even if the
  // program stops abruptly.
  file_->write(line.toUtf8() + '\n');
  file_->flush();
}

void TracingDevice::Note(const QString &text) { WriteLine(Stamp(Now()) + " # " + text); }

bool TracingDevice::Open(QString *error) {
  if (!inner_) {
    if (error) *error = "No serial device.";
    return false;
  }
  if (inner_->IsOpen()) return true;
  QString reason;
  // Only bytes from this session should be parsed. Any state left from an earlier open is cleared,
  // so leftover bytes cannot join new frames.
  const bool opened = inner_->Open(&reason);
  if (opened) {
    in_.state = out_.state = Direction::Idle;
    in_.raw.clear();
    out_.raw.clear();
    Note("open " + inner_->DeviceName());
  } else {
    Note("open " + inner_->DeviceName() + " failed: " + reason);
  }
  // `error` receives the reason even on success, when it is empty.
  if (error) *error = reason;
  return opened;
}

void TracingDevice::Close() {
  if (!inner_) return;
  if (inner_->IsOpen()) {
    // Text lines from the session that is ending are written before the "close" note, so the trace
    // keeps its order.
    FlushText(in_);
    FlushText(out_);
    Note("close");
  }
  inner_->Close();
}

void TracingDevice::PurgeInput() {
  if (!inner_) return;
  // Text already taken is written before the purge note, so the trace shows it arrived before the
  // discard.
  FlushText(in_);
  Note("purge input");
  inner_->PurgeInput();
}

void TracingDevice::PurgeOutput() {
  if (!inner_) return;
  Note("purge output");
  inner_->PurgeOutput();
}

std::uint8_t TracingDevice::ReadByte() {
  if (!inner_) return 0;
  const std::uint8_t b = inner_->ReadByte();
  if (file_) Take(in_, &b, 1);
  return b;
}

int TracingDevice::Read(std::uint8_t *buffer, int max) {
  if (!inner_) return 0;
  const int n = inner_->Read(buffer, max);
  if (file_ && n > 0) Take(in_, buffer, n);
  return n;
}

void TracingDevice::Write(const std::uint8_t *data, int n) {
  if (!inner_) return;
  // Input text that has not been written yet goes first, keeping the file in time order. A write
  // is a whole unit, so its own text is flushed straight after it; a frame left unfinished stays
  // held in `out_`.
  if (file_ && data && n > 0) {
    // What came in before goes first.
    FlushText(in_);
    Take(out_, data, n);
    FlushText(out_);
  }
  inner_->Write(data, n);
}

// The line is written and `raw` cleared only when bytes are waiting, so repeated calls write
// nothing.
void TracingDevice::EndLine(Direction &d, const QString &summary) {
  if (d.raw.empty()) return;
  QString line = Stamp(Now()) + ' ' + d.mark + ' ' + Hex(d.raw);
  if (!summary.isEmpty()) line += "  | " + summary;
  WriteLine(line);
  d.raw.clear();
}

void TracingDevice::FlushText(Direction &d) {
  // Only plain text is flushed. A frame still in progress stays held until its ETX arrives or the
  // length guard in Take ends it.
  if (d.state == Direction::Idle && !d.raw.empty()) EndLine(d, TextSummary(d.raw));
}

// Each byte is handled by the state it finds. Idle collects text and starts frames, InFrame
// collects until ETX with DLE escaping the next byte, and Escaped stores one byte literally.
void TracingDevice::Take(Direction &d, const std::uint8_t *data, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    switch (d.state) {
      case Direction::Idle:
        if (b == LinkByte::STX) {
          FlushText(d);
          d.raw.push_back(b);
          d.payload.clear();
          d.state = Direction::InFrame;
        } else if (b == LinkByte::ACK || b == LinkByte::NAK) {
          FlushText(d);
          d.raw.push_back(b);
          EndLine(d, b == LinkByte::ACK ? "ACK" : "NAK");
        } else {
          d.raw.push_back(b);
          // Text becomes a line at kTextLineBytes bytes or at an LF, whichever comes first.
          if (int(d.raw.size()) >= kTextLineBytes || b == LinkByte::LF) FlushText(d);
        }
        break;
      case Direction::InFrame:
        if (b == LinkByte::STX) {
          // A new start: what came before was no whole frame.
          EndLine(d, "(frame without end)");
          d.raw.push_back(b);
          d.payload.clear();
        } else if (b == LinkByte::ETX) {
          d.raw.push_back(b);
          d.state = Direction::Idle;
          // The summary is built from the unescaped payload; `raw` keeps the bytes exactly as they
          // were on the line.
          EndLine(d, FrameSummary(d.payload.data(), int(d.payload.size()), d.toController));
        } else {
          d.raw.push_back(b);
          if (b == LinkByte::DLE)
            d.state = Direction::Escaped;
          else
            d.payload.push_back(b);
        }
        break;
      case Direction::Escaped:
        d.raw.push_back(b);
        d.payload.push_back(b);
        d.state = Direction::InFrame;
        break;
    }
    // A frame with no ETX cannot hold bytes without limit. Once more than kLongestFrame raw bytes
    // are held, it is written out as unfinished and the direction returns to Idle.
    if (d.state != Direction::Idle && int(d.raw.size()) > kLongestFrame) {
      d.state = Direction::Idle;
      EndLine(d, "(frame without end)");
    }
  }
}
