#pragma once
// One command and its reply without a window: claims the port under a user
// bit, sends the payload and waits (running a Qt event loop) for a reply
// frame, an ACK or a NAK until the timeout. Used by the command line; the
// windows run the same exchanges with their own response timers.
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <deque>

#include "link/SerialLink.h"

class CommandExchange : public QObject, public LinkUser {
  Q_OBJECT
 public:
  enum class Outcome { Reply, Ack, Nak, Timeout, PortError };
  struct Result {
    Outcome outcome = Outcome::Timeout;
    QByteArray reply;  // a reply frame's payload followed by its checksum byte
    QString error;     // PortError: the system's reason
  };

  CommandExchange(SerialLink &link, int user, QObject *parent = nullptr);
  ~CommandExchange() override;

  // Sends `payload` and waits up to timeoutMs for the answer. The port stays
  // claimed until Release() or destruction, so a sequence of commands keeps
  // it open.
  Result Send(const QByteArray &payload, int timeoutMs);
  // Waits for the next answer without sending anything. Answers that came
  // after the one Send returned (several frames in one read) are kept for
  // Wait; Send drops them.
  Result Wait(int timeoutMs);
  void Release();

  void HandleReplyFrame(const std::uint8_t *bytes, int n) override;
  void HandleAck() override;
  void HandleNak() override;
  void HandleConnectionLost() override;

 private:
  bool Claim(QString *error);
  void Finish(Outcome outcome);
  void Keep(Outcome outcome, const QByteArray &reply = QByteArray());

  SerialLink &link_;
  int user_;
  bool claimed_ = false;
  bool done_ = false;
  Result result_;
  std::deque<Result> later_;
  QTimer timeout_;
  class QEventLoop *loop_ = nullptr;
};
