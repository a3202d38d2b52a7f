#pragma once
// A Prompter for tests: answers from a script, in order, and records every
// box and dialog it was shown.
//
// A box nobody expected fails the test. Every message box must be accounted
// for in one of three ways:
//   - its answer was queued with Answer() (the test knew a box would come);
//   - the test looked at it after it appeared: at all boxes by reading
//     `shown.size()`, `shown.empty()`, a loop over `shown` or Texts(); at one
//     box by `shown[i]`, `front()` or `back()`. Clearing is not looking;
//   - the test called ExpectBoxes(): it lets boxes be answered with their
//     "go on" button without looking (prefer asserting their texts).
// A box that is none of these is reported when the prompter is destroyed,
// as a failure of the test that is running, with the box's text. File
// dialogs are not checked: an unqueued one is cancelled, which loses nothing.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "app/Prompter.h"

class ScriptedPrompter : public Prompter {
 public:
  struct Shown {
    Icon icon;
    QString text;
    Buttons buttons;
    Button defaultButton;  // the button Enter would press
  };

  // The boxes shown, in order. size(), empty(), a loop over it and Texts()
  // look at every box shown so far; [i], front() and back() at that box only.
  class Record {
   public:
    using const_iterator = std::vector<Shown>::const_iterator;
    std::size_t size() const { return LookAtAll().size(); }
    bool empty() const { return LookAtAll().empty(); }
    const Shown &operator[](std::size_t i) const { return LookAt(i); }
    const Shown &front() const { return LookAt(0); }
    const Shown &back() const { return LookAt(boxes_.size() - 1); }
    const_iterator begin() const { return LookAtAll().begin(); }
    const_iterator end() const { return boxes_.end(); }
    // Forgets the boxes; those nobody looked at still fail the test.
    void clear();

   private:
    friend class ScriptedPrompter;
    const std::vector<Shown> &LookAtAll() const;
    const Shown &LookAt(std::size_t i) const;
    // The texts of the boxes answered by default that nobody looked at.
    QStringList Unread() const;

    std::vector<Shown> boxes_;
    // Per box: answered by default and not looked at yet.
    mutable std::vector<bool> unread_;
    // Unread boxes that clear() took away.
    QStringList cleared_;
  };

  ScriptedPrompter() = default;
  ScriptedPrompter(const ScriptedPrompter &) = default;
  ScriptedPrompter &operator=(const ScriptedPrompter &) = default;
  // Fails the running test when a box was neither queued nor looked at.
  ~ScriptedPrompter() override;

  // Queues answers for the next message boxes. When the queue is empty a box
  // is answered with its "go on" button: Ignore, else Ok, else Yes.
  void Answer(Button b) { answers_.push_back(b); }
  // Queues paths for the next file dialogs; an empty path is a cancel. With
  // the queue empty a file dialog is cancelled.
  void AnswerFile(const QString &path) { files_.push_back(path); }
  // The test lets boxes come without queueing or looking at them.
  void ExpectBoxes() { expectBoxes_ = true; }

  using Prompter::Ask;
  Button Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) override;
  QString OpenFileName(const FileDialog &dialog) override;
  QString SaveFileName(const FileDialog &dialog) override;

  Record shown;
  std::vector<FileDialog> openDialogs;
  std::vector<FileDialog> saveDialogs;
  // The texts of `shown`; counts as looking at them.
  QStringList Texts() const;

 private:
  std::deque<Button> answers_;
  std::deque<QString> files_;
  bool expectBoxes_ = false;
};
