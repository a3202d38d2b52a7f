/*
 * Answers message boxes from a queue of buttons and file dialogs from a queue of paths, and
 * records every box and dialog shown.
 */
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

ScriptedPrompter::~ScriptedPrompter() {
  const QStringList unread = shown.Unread() + openDialogs.Unread() + saveDialogs.Unread();
  // Unread records become one test failure unless expectBoxes_ is set.
  if (expectBoxes_ || unread.isEmpty()) return;
  ADD_FAILURE() << "boxes or dialogs nobody expected (queue an answer or look at the record):\n  "
                << unread.join("\n  ").toStdString();
}

Prompter::Button ScriptedPrompter::Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) {
  shown.Add({icon, text, buttons, defaultButton}, !answers_.empty());
  if (!answers_.empty()) {
    const Button b = answers_.front();
    answers_.pop_front();
    return b;
  }
  // With no queued answer, the first offered of Ignore, Ok and Yes is returned, else Abort; a
  // Yes|No box gives Yes.
  if (buttons & Ignore) return Ignore;
  if (buttons & Ok) return Ok;
  if (buttons & Yes) return Yes;
  return Abort;
}

QString ScriptedPrompter::NextFile(Record<FileDialog> &record, const FileDialog &dialog) {
  record.Add(dialog, !files_.empty());
  // An empty queue gives an empty path, the same as a cancelled dialog.
  if (files_.empty()) return QString();
  const QString f = files_.front();
  files_.pop_front();
  return f;
}

QString ScriptedPrompter::OpenFileName(const FileDialog &dialog) { return NextFile(openDialogs, dialog); }

QString ScriptedPrompter::SaveFileName(const FileDialog &dialog) { return NextFile(saveDialogs, dialog); }

QStringList ScriptedPrompter::Texts() const {
  QStringList t;
  for (const Shown &s : shown) t << s.text;
  return t;
}
