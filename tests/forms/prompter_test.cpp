// The desktop message boxes: title, buttons and the button Enter presses.
#include <gtest/gtest-spi.h>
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
// What the box showed before Enter was pressed. `defaultButton` starts as `NoButton`, so if no
// message box was modal when the timer fired, it matches none of the expected buttons and the case
// fails.
struct Seen {
  QString title;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows one box through QtPrompter, looks at it and presses Enter in it.
Prompter::Button AskAndPressEnter(const std::function<Prompter::Button(QtPrompter &)> &ask, Seen &seen) {
  QtPrompter prompter;
  // Queued before `ask` runs. `ask` blocks inside the box's modal event loop, and that loop fires
  // this zero-delay timer while the box is up.
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    seen.title = box->windowTitle();
    // `defaultButton()` gives the push button. `standardButton` maps it back to the
    // `StandardButton` enum that the cases expect.
    seen.defaultButton = box->standardButton(box->defaultButton());
    // Enter clicks the default button, so the answer that `ask` returns is the one the box offered
    // as default.
    QTest::keyClick(box, Qt::Key_Return);
  });
  return ask(prompter);
}
}  // namespace

// Each `ask` turns the boolean result back into a `Prompter::Button`, so one comparison covers
// both the boolean boxes and `Ask`. For example, `ConfirmBox` returning false gives
// `Prompter::Cancel`.
TEST(QtPrompter, EnterPressesTheAnswerThatLosesNothing) {
  struct Case {
    const char *name;
    std::function<Prompter::Button(QtPrompter &)> ask;
    QMessageBox::StandardButton expected;
    Prompter::Button answer;
  };
  // Every case expects the default to be Abort, Cancel or No, except `YesNoBox` given
  // `Prompter::Yes` as its default, where Enter answers Yes.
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
    // The title is the same whichever method built the box.
    EXPECT_EQ(seen.title, "Nordvask") << c.name;
  }
}

// From these six sets: Abort wins over Ignore and over Yes, Cancel over Ok, No over Yes, and Ok
// over Ignore. A single button is its own default.
TEST(Prompter, SafeDefaultOfEveryButtonSet) {
  using P = Prompter;
  EXPECT_EQ(P::SafeDefault(P::Abort | P::Ignore), P::Abort);
  EXPECT_EQ(P::SafeDefault(P::Yes | P::Abort), P::Abort);
  EXPECT_EQ(P::SafeDefault(P::Ok | P::Cancel), P::Cancel);
  EXPECT_EQ(P::SafeDefault(P::Yes | P::No), P::No);
  EXPECT_EQ(P::SafeDefault(P::Ok | P::Ignore), P::Ok);
  EXPECT_EQ(P::SafeDefault(P::Ok), P::Ok);
  // The notice, failure and internal-error boxes offer only Ok, and each must record Ok as its
  // default.
  ScriptedPrompter s;
  s.NoticeBox("n");
  s.FailureBox("f");
  s.InternalError("Main", 1);
  for (const ScriptedPrompter::Shown &shown : s.shown) EXPECT_EQ(shown.defaultButton, P::Ok);
}

// A box or file dialog answered by default that the test never looked at
// fails the test when the prompter goes; a queued, looked-at or expected one
// does not.
TEST(ScriptedPrompter, ABoxNobodyExpectedFailsTheTest) {
  using P = Prompter;
  // The braces end `p` inside the macro, so the failure raised when it is destroyed is the one the
  // macro catches and matches against the text.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter p;
        p.ErrorBox("Disk on fire");
      },
      "Disk on fire");
  // Clearing the record is not looking at it.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter p;
        p.NoticeBox("Cleared away");
        p.shown.clear();
      },
      "Cleared away");
  // Looking before the box appeared does not cover it.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter p;
        EXPECT_TRUE(p.shown.empty());
        p.FailureBox("Came later");
      },
      "Came later");
  // Looking at one box does not cover the next.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter p;
        p.NoticeBox("Looked at");
        p.ErrorBox("Behind it");
        EXPECT_EQ(p.shown[0].text, "Looked at");
      },
      "Behind it");
  // A file dialog cancelled by default is no different.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter p;
        EXPECT_TRUE(p.SaveFileName({"Save as", "", "", "", true}).isEmpty());
      },
      "Save as");
  // A queued answer is used by the first box only.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompter p;
        p.Answer(P::Abort);
        EXPECT_TRUE(p.ErrorBox("Queued"));
        p.WarningBox("Second");
      },
      "Second");

  // Seven ways of accounting for a box or a dialog: a queued answer, `Texts()`, `size()`, indexing
  // every entry, a queued file answer, reading `openDialogs`, and `ExpectBoxes()` called
  // beforehand.
  const std::function<void(ScriptedPrompter &)> accounted[] = {
      [](ScriptedPrompter &p) {
        p.Answer(P::Ignore);
        p.ErrorBox("queued");
      },
      [](ScriptedPrompter &p) {
        p.ErrorBox("read by Texts");
        EXPECT_EQ(p.Texts(), QStringList{"read by Texts"});
      },
      [](ScriptedPrompter &p) {
        p.ErrorBox("read by size");
        EXPECT_EQ(p.shown.size(), 1u);
      },
      [](ScriptedPrompter &p) {
        p.ErrorBox("read one by one");
        p.ErrorBox("and the last");
        EXPECT_EQ(p.shown[0].text, "read one by one");
        EXPECT_EQ(p.shown.back().text, "and the last");
      },
      [](ScriptedPrompter &p) {
        p.AnswerFile(QString());
        p.OpenFileName({"queued cancel", "", "", "", false});
      },
      [](ScriptedPrompter &p) {
        p.OpenFileName({"looked at", "", "", "", false});
        EXPECT_EQ(p.openDialogs.back().title, "looked at");
      },
      [](ScriptedPrompter &p) {
        p.ExpectBoxes();
        p.ErrorBox("expected");
      },
  };
  // For each way, `p` is built and destroyed inside the inner braces, while the spy still
  // intercepts. So any complaint from its destructor lands in `failures`.
  for (const auto &f : accounted) {
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter spy(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      ScriptedPrompter p;
      f(p);
    }
    // No failure means that way of looking counted as accounting for every box shown.
    EXPECT_EQ(failures.size(), 0);
  }
}
