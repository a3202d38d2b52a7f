/*
 * Runs one command and its answer synchronously. Send claims the port, sends the payload, and Wait
 * spins a nested QEventLoop until the link's Handle callbacks or the single-shot timer call
 * Finish. The first answer of a wait becomes result_, and answers arriving after it queue in
 * later_ in arrival order for the next Wait. The claim lasts until Release or destruction.
 */
#include "link/CommandExchange.h"

#include <QEventLoop>

CommandExchange::CommandExchange(SerialLink &link, int user, QObject *parent)
    : QObject(parent), link_(link), user_(user) {
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] { Finish(Outcome::Timeout); });
  link_.SetUser(user_, this);
}

CommandExchange::~CommandExchange() {
  Release();
  link_.SetUser(user_, nullptr);
}

bool CommandExchange::Claim(QString *error) {
  if (claimed_) return true;
  if (!link_.ClaimPort(user_, error)) {
    link_.ReleasePort(user_);
    return false;
  }
  claimed_ = true;
  return true;
}

void CommandExchange::Release() {
  if (!claimed_) return;
  claimed_ = false;
  link_.ReleasePort(user_);
}

CommandExchange::Result CommandExchange::Send(const QByteArray &payload, int timeoutMs) {
  QString error;
  if (!Claim(&error)) {
    Result r;
    r.outcome = Outcome::PortError;
    r.error = error;
    return r;
  }
  done_ = false;
  result_ = Result();
  // Answers left over from an earlier command are dropped, so the result answers this payload.
  later_.clear();
  link_.SendFrame(payload);
  return Wait(timeoutMs);
}

CommandExchange::Result CommandExchange::Wait(int timeoutMs) {
  // E.g. a reply and an ACK in one read: Send returns the reply, the ACK is queued, and the next
  // Wait returns it without running the loop.
  if (!done_ && !later_.empty()) {
    Result r = later_.front();
    later_.pop_front();
    return r;
  }
  if (!done_) {
    timeout_.start(timeoutMs);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    timeout_.stop();
  }
  done_ = false;
  Result r = result_;
  result_ = Result();
  return r;
}

void CommandExchange::Finish(Outcome outcome) {
  if (done_) return;
  done_ = true;
  result_.outcome = outcome;
  if (loop_) loop_->quit();
}

void CommandExchange::HandleReplyFrame(const std::uint8_t *bytes, int n) {
  const QByteArray reply(reinterpret_cast<const char *>(bytes), n);
  // Once an answer is finished or others are queued, later ones are queued too, keeping arrival
  // order.
  if (done_ || !later_.empty()) {
    Keep(Outcome::Reply, reply);
    return;
  }
  result_.reply = reply;
  Finish(Outcome::Reply);
}

void CommandExchange::HandleAck() { done_ || !later_.empty() ? Keep(Outcome::Ack) : Finish(Outcome::Ack); }
void CommandExchange::HandleNak() { done_ || !later_.empty() ? Keep(Outcome::Nak) : Finish(Outcome::Nak); }

void CommandExchange::Keep(Outcome outcome, const QByteArray &reply) {
  Result r;
  r.outcome = outcome;
  r.reply = reply;
  later_.push_back(r);
}

void CommandExchange::HandleConnectionLost() {
  if (done_) return;
  result_.error = SerialLink::kConnectionLost;
  Finish(Outcome::PortError);
}
