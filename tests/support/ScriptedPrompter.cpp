#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

const std::vector<ScriptedPrompter::Shown> &ScriptedPrompter::Record::LookAtAll() const {
  unread_.assign(unread_.size(), false);
  return boxes_;
}

const ScriptedPrompter::Shown &ScriptedPrompter::Record::LookAt(std::size_t i) const {
  if (i < unread_.size()) unread_[i] = false;
  return boxes_.at(i);
}

void ScriptedPrompter::Record::clear() {
  cleared_ = Unread();
  boxes_.clear();
  unread_.clear();
}

QStringList ScriptedPrompter::Record::Unread() const {
  QStringList texts = cleared_;
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (unread_[i]) texts << boxes_[i].text;
  return texts;
}

ScriptedPrompter::~ScriptedPrompter() {
  const QStringList unread = shown.Unread();
  if (expectBoxes_ || unread.isEmpty()) return;
  ADD_FAILURE() << "message boxes nobody expected (queue an answer or look at `shown`):\n  "
                << unread.join("\n  ").toStdString();
}

Prompter::Button ScriptedPrompter::Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) {
  shown.boxes_.push_back({icon, text, buttons, defaultButton});
  shown.unread_.push_back(answers_.empty());
  if (!answers_.empty()) {
    const Button b = answers_.front();
    answers_.pop_front();
    return b;
  }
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
