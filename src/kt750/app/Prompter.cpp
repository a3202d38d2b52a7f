/*
 * Turns the one abstract question, Ask, into fixed sets of icon and buttons, cutting every text to
 * kMaxText first except the internal error text. It also turns "caption|patterns" filter pairs
 * into Qt's filter form.
 */
#include "app/Prompter.h"

#include <QStringList>

namespace {
QString Cut(const QString &text) { return text.left(Prompter::kMaxText); }
}  // namespace

bool Prompter::ErrorBox(const QString &text) {
  return Ask(Icon::Error, Cut(text), Abort | Ignore) == Abort;
}

bool Prompter::WarningBox(const QString &text) {
  // The result is true for Abort and also for any answer other than Ignore that Ask may return
  // when the box is closed.
  return Ask(Icon::Warning, Cut(text), Abort | Ignore) != Ignore;
}

bool Prompter::ConfirmBox(const QString &text) {
  return Ask(Icon::Warning, Cut(text), Ok | Cancel) == Ok;
}

void Prompter::NoticeBox(const QString &text) { Ask(Icon::Warning, Cut(text), Ok | Ignore); }

void Prompter::FailureBox(const QString &text) { Ask(Icon::Error, Cut(text), Ok); }

void Prompter::InternalError(const char *module, int line) {
  Ask(Icon::Error, QString::asprintf("Internal error in file: '%s', line: %i", module, line), Ok);
}

bool Prompter::YesNoBox(const QString &text, Button defaultButton) {
  return Ask(Icon::Warning, Cut(text), Yes | No, defaultButton == Yes ? Yes : No) == Yes;
}

// The first button of this fixed order found in the set is chosen; an empty set gives NoButton.
Prompter::Button Prompter::SafeDefault(Buttons buttons) {
  for (Button b : {Abort, Cancel, No, Ok, Yes, Ignore, Retry})
    if (buttons & b) return b;
  return NoButton;
}

QString QtFileFilter(const QString &filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // Parts are taken in caption and pattern pairs, so an odd trailing part is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    const int paren = caption.indexOf('(');
    if (paren >= 0) caption = caption.left(paren).trimmed();
    // Qt's "*.*" would hide files without an extension.
    const QString patterns = QString(parts[i + 1]).replace(';', ' ').replace("*.*", "*");
    out << QString("%1 (%2)").arg(caption, patterns);
  }
  return out.join(";;");
}
