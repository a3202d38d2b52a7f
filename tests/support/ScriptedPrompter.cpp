#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

ScriptedPrompter::~ScriptedPrompter() {
  if (expectBoxes_ || shown.unread_.isEmpty()) return;
  ADD_FAILURE() << "message boxes nobody expected (queue an answer or look at `shown`):\n  "
                << shown.unread_.join("\n  ").toStdString();
}

Prompter::Button ScriptedPrompter::Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) {
  shown.boxes_.push_back({icon, text, buttons, defaultButton});
  if (!answers_.empty()) {
    const Button b = answers_.front();
    answers_.pop_front();
    return b;
  }
  shown.unread_ << text;
  if (buttons & Ignore) return Ignore;
  if (buttons & Ok) return Ok;
  if (buttons & Yes) return Yes;
  return Abort;
}

QString ScriptedPrompter::OpenFileName(const FileDialog &dialog) {
  openDialogs.push_back(dialog);
  if (files_.empty()) return QString();
  const QString f = files_.front();
  files_.pop_front();
  return f;
}

QString ScriptedPrompter::SaveFileName(const FileDialog &dialog) {
  saveDialogs.push_back(dialog);
  if (files_.empty()) return QString();
  const QString f = files_.front();
  files_.pop_front();
  return f;
}

QStringList ScriptedPrompter::Texts() const {
  QStringList t;
  for (const Shown &s : shown) t << s.text;
  return t;
}
