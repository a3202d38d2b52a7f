// The typing filter every numeric edit uses: what reaches the edit and what
// beeps, for keys typed alone and with modifiers.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "tool/widgets/TypingFilter.h"

TEST(TypingFilter, JudgesEveryTypedCharacterAndLetsShortcutsPass) {
  struct Case {
    const char *name;
    char ascii;
    Qt::KeyboardModifiers modifiers;
    QString text;  // the edit's text afterwards, starting from "12"
    int beeps;
  };
  const Case cases[] = {
      {"digit", '5', Qt::NoModifier, "125", 0},
      {"letter", 'a', Qt::NoModifier, "12", 1},
      {"letter with Alt", 'a', Qt::AltModifier, "12", 1},
      {"letter with AltGr as Ctrl+Alt", 'a', Qt::ControlModifier | Qt::AltModifier, "12", 1},
      {"digit with Alt", '7', Qt::AltModifier, "127", 0},
      {"Ctrl+A selects, Backspace then clears", 'a', Qt::ControlModifier, "", 0},
      {"Backspace", '\b', Qt::NoModifier, "1", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QLineEdit edit("12");
    int beeps = 0;
    FilterTyping(
        &edit,
        [](QChar ch) { return ch.isDigit() || ch == '\b' || ch == '\r' ? Typing::Pass : Typing::Refuse; },
        [&beeps] { ++beeps; });
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, c.ascii, c.modifiers);
    if (c.ascii == 'a' && c.modifiers == Qt::ControlModifier) QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), c.text);
    EXPECT_EQ(beeps, c.beeps);
  }
}
