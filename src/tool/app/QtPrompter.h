/*
 * Implements the Prompter interface around a parent widget that SetParent can change after
 * construction; the parent is held in a QPointer, which becomes null once that widget is
 * destroyed.
 */
#pragma once
// The desktop Prompter: real message boxes and file dialogs.
#include <QPointer>
#include <QWidget>

#include "app/Prompter.h"

class QtPrompter : public Prompter {
 public:
  explicit QtPrompter(QWidget *parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget *parent) { parent_ = parent; }

  using Prompter::Ask;
  Button Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) override;
  QString OpenFileName(const FileDialog &dialog) override;
  QString SaveFileName(const FileDialog &dialog) override;

 private:
  QPointer<QWidget> parent_;
};
