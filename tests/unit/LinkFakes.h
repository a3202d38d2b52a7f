/*
 * Test doubles for the serial link. FakeDevice stands in for the port: a test fills its input
 * queue with Arrive(), the code under test reads that queue, and every byte the code writes is
 * collected in written. With holdOutput set, written bytes also count as unsent until Drain, Close
 * or the test clears them. RecordingUser and RecordingEffects implement the link's user and
 * transfer callbacks, and store each call in public fields for tests to assert on.
 */
#pragma once
// Test doubles of the link: a device that records what is written and
// delivers what a test puts in, and a transfer effects recorder.
#include <QByteArray>
#include <QStringList>
#include <deque>
#include <vector>

#include "link/BlockTransfer.h"
#include "link/SerialDevice.h"
#include "link/SerialLink.h"

class FakeDevice : public SerialDevice {
 public:
  // Each attempt counts in opens, failed ones too. A non-empty openError makes Open fail with that
  // text and leaves open false; error may be null.
  bool Open(QString *error) override {
    ++opens;
    if (!openError.isEmpty()) {
      if (error) *error = openError;
      return false;
    }
    open = true;
    return true;
  }
  // The bytes still counted as leaving are moved to unsentAtClose, so a test can see how much
  // output a close cut off.
  void Close() override {
    open = false;
    unsentAtClose = unsent;
    unsent = 0;
  }
  bool IsOpen() const override { return open; }
  QString DeviceName() const override { return name; }
  void SetDeviceName(const QString &n) override { name = n; }
  void SetOutputFlowControl(bool on) override { flowControl = on; }
  void SetDtrMode(DtrMode m) override { dtr = m; }
  void SetRtsMode(RtsMode m) override { rts = m; }
  void PurgeInput() override {
    input.clear();
    ++purges;
  }
  void PurgeOutput() override {}
  int InputCount() const override { return int(input.size()); }
  // The caller must make sure a byte is queued (InputCount above 0); this takes bytes from the
  // front, so they come out in arrival order.
  std::uint8_t ReadByte() override {
    ++byteReads;
    const std::uint8_t b = input.front();
    input.pop_front();
    return b;
  }
  // Any ReadByte calls the base Read makes are taken back out of byteReads, which is restored
  // afterwards, so byteReads counts only direct single-byte reads.
  int Read(std::uint8_t *buffer, int max) override {
    ++reads;
    const int single = byteReads;
    const int n = SerialDevice::Read(buffer, max);
    byteReads = single;
    return n;
  }
  // Every write lands in written whatever the mode; unsent grows only while holdOutput is set.
  void Write(const std::uint8_t *data, int n) override {
    written.append(reinterpret_cast<const char *>(data), n);
    if (holdOutput) unsent += n;
  }
  ModemStatus GetModemStatus() const override { return status; }
  int OutputCount() const override { return unsent; }
  // Drain always clears the pending output, but it reports success only while the port is open, so
  // draining a closed or lost port fails.
  bool Drain(int) override {
    ++drains;
    unsent = 0;
    return open;
  }

  // Puts bytes on the line and raises "characters received".
  void Arrive(const QByteArray &bytes) {
    for (char c : bytes) input.push_back(std::uint8_t(c));
    CharsReceived();
  }
  void RaiseCarrierChanged() { CarrierChanged(); }
  // The adapter is unplugged: the port closes and says so.
  void Lose() {
    open = false;
    ConnectionLost();
  }

  bool open = false;
  int opens = 0;
  int purges = 0;
  int reads = 0;      // Read calls
  int byteReads = 0;  // ReadByte calls from outside Read
  QString openError;
  QString name;
  bool flowControl = false;
  DtrMode dtr = DtrMode::On;
  RtsMode rts = RtsMode::Off;
  ModemStatus status;
  QByteArray written;
  std::deque<std::uint8_t> input;
  // With holdOutput, written bytes count as still leaving the port until
  // the test sets unsent to 0 (or Drain runs).
  bool holdOutput = false;
  int unsent = 0;
  int unsentAtClose = 0;
  int drains = 0;
};

// Records every handler call of a port user.
class RecordingUser : public LinkUser {
 public:
  // Each frame is copied into its own QByteArray, so the caller's buffer may be reused after the
  // call.
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override {
    frames.push_back(QByteArray(reinterpret_cast<const char *>(bytes), n));
  }
  void HandleAck() override { ++acks; }
  void HandleNak() override { ++naks; }
  void HandleConnectionLost() override { ++lost; }
  void HandleModemByte(std::uint8_t b) override { modem.append(char(b)); }
  void LogChar(std::uint8_t b) override { log.append(char(b)); }
  std::vector<QByteArray> frames;
  int acks = 0;
  int naks = 0;
  int lost = 0;
  QByteArray modem;
  QByteArray log;
};

class RecordingEffects : public TransferEffects {
 public:
  void SendFrame(const std::uint8_t *payload, int n) override {
    sent.push_back(QByteArray(reinterpret_cast<const char *>(payload), n));
  }
  void PurgePort() override { ++purges; }
  void StartTimeout(int ms) override {
    timerRunning = true;
    timeoutMs = ms;
  }
  void StopTimeout() override { timerRunning = false; }
  void LogLine(const QString &line) override { log << line; }
  void SetCaption(const QString &c) override { caption = c; }
  void SetProgress(int p, int m) override {
    position = p;
    maximum = m;
  }
  void SetProgressLabel(const QString &t) override { label = t; }
  void SetRetransmitCount(int c) override { retransmits = c; }
  void SetVerifyBox(bool enabled, bool checked) override {
    verifyEnabled = enabled;
    verifyChecked = checked;
  }
  void Finished() override { ++finished; }
  // A failure also marks the timer stopped, so timerRunning reads false after Fail even without a
  // StopTimeout call.
  void Fail(const QString &text) override {
    failures << text;
    timerRunning = false;
  }
  void ReadCompleted(TransferOperation op, const std::vector<std::uint8_t> &buffer) override {
    ++completions;
    completedOp = op;
    completed = buffer;
  }

  // Tests set outputPending directly to control what the transfer sees as output still waiting.
  bool OutputPending() const override { return outputPending; }

  std::vector<QByteArray> sent;
  bool outputPending = false;
  int purges = 0;
  bool timerRunning = false;
  int timeoutMs = 0;
  QStringList log;
  QString caption;
  int position = 0;
  int maximum = 0;
  QString label;
  int retransmits = 0;
  bool verifyEnabled = false;
  bool verifyChecked = false;
  int finished = 0;
  QStringList failures;
  int completions = 0;
  TransferOperation completedOp = TransferOperation::ReadAllData;
  std::vector<std::uint8_t> completed;
};

// Turns hex text into bytes, for example "0241" into the two bytes 0x02 and 0x41. Qt skips
// characters that are not hex digits.
inline QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }
