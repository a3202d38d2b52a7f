#pragma once
// A Prompter for tests: answers from a script, in order, and records every
// box and dialog it was shown.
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

  // Queues answers for the next message boxes. When the queue is empty a box
  // is answered with its "go on" button: Ignore, else Ok, else Yes.
  void Answer(Button b) { answers_.push_back(b); }
  // Queues paths for the next file dialogs; an empty path is a cancel. With
  // the queue empty a file dialog is cancelled.
  void AnswerFile(const QString &path) { files_.push_back(path); }

  using Prompter::Ask;
  Button Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) override;
  QString OpenFileName(const FileDialog &dialog) override;
  QString SaveFileName(const FileDialog &dialog) override;

  std::vector<Shown> shown;
  std::vector<FileDialog> openDialogs;
  std::vector<FileDialog> saveDialogs;
  QStringList Texts() const;

 private:
  std::deque<Button> answers_;
  std::deque<QString> files_;
};
