#pragma once
// Shared control helpers of every window: the typing filter of an edit.
// Each key press that types a character is judged by the edit's rule; a
// refused character beeps and never reaches the edit. Keys that type
// nothing (focus moves, Escape, shortcuts held with Ctrl or Meta) pass; a
// character typed with Alt (or AltGr) is judged like any other.
#include <QChar>
#include <functional>

class QKeyEvent;
class QLineEdit;

// What a rule makes of a typed character.
enum class Typing {
  Pass,    // the edit takes the key
  Refuse,  // a beep; the edit never sees the key
  Taken,   // the rule typed it itself (a comma written as a point): the key goes no further
};
using TypingRule = std::function<Typing(QChar)>;

// The character a key press types, as the rules see it: '\b' for
// Backspace, '\r' for Return and Enter, otherwise the first character of
// the key's text; a null character for keys that type nothing.
QChar TypedCharacter(const QKeyEvent *key);

// Judges the typing into `edit` by `rule` for as long as the edit lives.
// `refuse` sounds the beep (QApplication::beep when empty). Filters of the
// edit installed later see the keys first.
void FilterTyping(QLineEdit *edit, TypingRule rule, std::function<void()> refuse = {});
