#pragma once
// A Prompter for tests: answers from a script, in order, and records every
// box and dialog it was shown.
//
// A box or file dialog nobody expected fails the test. Each must be accounted
// for in one of three ways:
//   - its answer was queued with Answer() or AnswerFile() (the test knew it
//     would come);
//   - the test looked at it after it appeared: at all of a record by reading
//     its size(), empty(), a loop over it or Texts(); at one entry by [i],
//     front() or back(). Clearing a record is not looking;
//   - the test called ExpectBoxes(): it lets boxes be answered with their
//     "go on" button and file dialogs be cancelled without looking (prefer
//     asserting their texts).
// One that is none of these is reported when the prompter is destroyed, as a
// failure of the test that is running, with the box's text or the dialog's
// title.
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

  // What was shown, in order, and what of it the test has looked at.
  template <typename T>
  class Record {
   public:
    using const_iterator = typename std::vector<T>::const_iterator;
    std::size_t size() const { return LookAtAll().size(); }
    bool empty() const { return LookAtAll().empty(); }
    const T &operator[](std::size_t i) const { return LookAt(i); }
    const T &front() const { return LookAt(0); }
    const T &back() const { return LookAt(items_.size() - 1); }
    const_iterator begin() const { return LookAtAll().begin(); }
    const_iterator end() const { return items_.end(); }
    // Forgets the entries; those nobody looked at still fail the test.
    void clear() {
      cleared_ = Unread();
      items_.clear();
      unread_.clear();
    }

   private:
    friend class ScriptedPrompter;
    void Add(const T &item, bool scripted) {
      items_.push_back(item);
      unread_.push_back(!scripted);
    }
    const std::vector<T> &LookAtAll() const {
      unread_.assign(unread_.size(), false);
      return items_;
    }
    const T &LookAt(std::size_t i) const {
      if (i < unread_.size()) unread_[i] = false;
      return items_.at(i);
    }
    // The entries answered by default that nobody looked at.
    QStringList Unread() const {
      QStringList texts = cleared_;
      for (std::size_t i = 0; i < items_.size(); ++i)
        if (unread_[i]) texts << Describe(items_[i]);
      return texts;
    }

    std::vector<T> items_;
    mutable std::vector<bool> unread_;  // per entry: answered by default, not looked at
    QStringList cleared_;               // unread entries that clear() took away
  };

  ScriptedPrompter() = default;
  ScriptedPrompter(const ScriptedPrompter &) = default;
  ScriptedPrompter &operator=(const ScriptedPrompter &) = default;
  // Fails the running test when a box or dialog was neither queued nor
  // looked at.
  ~ScriptedPrompter() override;

  // Queues answers for the next message boxes. When the queue is empty a box
  // is answered with its "go on" button: Ignore, else Ok, else Yes.
  void Answer(Button b) { answers_.push_back(b); }
  // Queues paths for the next file dialogs; an empty path is a cancel. With
  // the queue empty a file dialog is cancelled.
  void AnswerFile(const QString &path) { files_.push_back(path); }
  // The test lets boxes and dialogs come without queueing or looking at them.
  void ExpectBoxes() { expectBoxes_ = true; }

  using Prompter::Ask;
  Button Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) override;
  QString OpenFileName(const FileDialog &dialog) override;
  QString SaveFileName(const FileDialog &dialog) override;

  Record<Shown> shown;
  Record<FileDialog> openDialogs;
  Record<FileDialog> saveDialogs;
  // The texts of `shown`; counts as looking at them.
  QStringList Texts() const;

 private:
  static QString Describe(const Shown &s) { return s.text; }
  static QString Describe(const FileDialog &d) { return "file dialog \"" + d.title + "\""; }
  QString NextFile(Record<FileDialog> &record, const FileDialog &dialog);

  std::deque<Button> answers_;
  std::deque<QString> files_;
  bool expectBoxes_ = false;
};
