// The desktop message boxes: title, buttons and the button Enter presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "support/ScriptedPrompter.h"
#include "tool/app/QtPrompter.h"

namespace {
struct Seen {
  QString title;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows one box through QtPrompter, looks at it and presses Enter in it.
Prompter::Button AskAndPressEnter(const std::function<Prompter::Button(QtPrompter &)> &ask, Seen &seen) {
  QtPrompter prompter;
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    seen.title = box->windowTitle();
    seen.defaultButton = box->standardButton(box->defaultButton());
    QTest::keyClick(box, Qt::Key_Return);
  });
  return ask(prompter);
}
}  // namespace

TEST(QtPrompter, EnterPressesTheAnswerThatLosesNothing) {
  struct Case {
    const char *name;
    std::function<Prompter::Button(QtPrompter &)> ask;
    QMessageBox::StandardButton expected;
    Prompter::Button answer;
  };
  const Case cases[] = {
      {"ErrorBox", [](QtPrompter &p) { return p.ErrorBox("x") ? Prompter::Abort : Prompter::Ignore; },
       QMessageBox::Abort, Prompter::Abort},
      {"WarningBox", [](QtPrompter &p) { return p.WarningBox("x") ? Prompter::Abort : Prompter::Ignore; },
       QMessageBox::Abort, Prompter::Abort},
      {"ConfirmBox", [](QtPrompter &p) { return p.ConfirmBox("x") ? Prompter::Ok : Prompter::Cancel; },
       QMessageBox::Cancel, Prompter::Cancel},
      {"YesNoBox", [](QtPrompter &p) { return p.YesNoBox("x") ? Prompter::Yes : Prompter::No; }, QMessageBox::No,
       Prompter::No},
      {"YesNoBox keeping data on Yes",
       [](QtPrompter &p) { return p.YesNoBox("Save?", Prompter::Yes) ? Prompter::Yes : Prompter::No; },
       QMessageBox::Yes, Prompter::Yes},
      {"Yes or Abort (clear)",
       [](QtPrompter &p) { return p.Ask(Prompter::Icon::Warning, "x", Prompter::Yes | Prompter::Abort); },
       QMessageBox::Abort, Prompter::Abort},
  };
  for (const Case &c : cases) {
    Seen seen;
    EXPECT_EQ(AskAndPressEnter(c.ask, seen), c.answer) << c.name;
    EXPECT_EQ(seen.defaultButton, c.expected) << c.name;
    EXPECT_EQ(seen.title, "Nordvask") << c.name;
  }
}

TEST(Prompter, SafeDefaultOfEveryButtonSet) {
  using P = Prompter;
  EXPECT_EQ(P::SafeDefault(P::Abort | P::Ignore), P::Abort);
  EXPECT_EQ(P::SafeDefault(P::Yes | P::Abort), P::Abort);
  EXPECT_EQ(P::SafeDefault(P::Ok | P::Cancel), P::Cancel);
  EXPECT_EQ(P::SafeDefault(P::Yes | P::No), P::No);
  EXPECT_EQ(P::SafeDefault(P::Ok | P::Ignore), P::Ok);
  EXPECT_EQ(P::SafeDefault(P::Ok), P::Ok);
  ScriptedPrompter s;
  s.NoticeBox("n");
  s.FailureBox("f");
  s.InternalError("Main", 1);
  for (const ScriptedPrompter::Shown &shown : s.shown) EXPECT_EQ(shown.defaultButton, P::Ok);
}
