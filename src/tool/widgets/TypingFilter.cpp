#include "tool/widgets/TypingFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
class TypingFilterObject : public QObject {
 public:
  TypingFilterObject(QLineEdit *edit, TypingRule rule, std::function<void()> refuse)
      : QObject(edit), rule_(std::move(rule)), refuse_(std::move(refuse)) {}

 protected:
  bool eventFilter(QObject *watched, QEvent *e) override {
    if (e->type() != QEvent::KeyPress) return QObject::eventFilter(watched, e);
    const QChar c = TypedCharacter(static_cast<QKeyEvent *>(e));
    if (c.isNull()) return false;
    switch (rule_(c)) {
      case Typing::Pass: return false;
      case Typing::Taken: return true;
      case Typing::Refuse: break;
    }
    if (refuse_)
      refuse_();
    else
      QApplication::beep();
    return true;
  }

 private:
  TypingRule rule_;
  std::function<void()> refuse_;
};
}  // namespace

QChar TypedCharacter(const QKeyEvent *k) {
  // Ctrl and Meta make a shortcut (Ctrl+C, Ctrl+A), which types nothing.
  // Alt does not: an edit takes the text of Alt+a as typed, and Ctrl+Alt is
  // AltGr on some keyboards, so both are judged like any typed character.
  const Qt::KeyboardModifiers m = k->modifiers();
  if ((m & (Qt::ControlModifier | Qt::MetaModifier)) && !(m & Qt::AltModifier)) return QChar();
  switch (k->key()) {
    case Qt::Key_Backspace: return QChar('\b');
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar('\r');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape: return QChar();
    default: break;
  }
  return k->text().isEmpty() ? QChar() : k->text()[0];
}

void FilterTyping(QLineEdit *edit, TypingRule rule, std::function<void()> refuse) {
  edit->installEventFilter(new TypingFilterObject(edit, std::move(rule), std::move(refuse)));
}
