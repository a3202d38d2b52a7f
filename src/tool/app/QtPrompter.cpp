/*
 * Shows the Prompter's questions and file choosers as Qt dialogs. Each dialog is parented to
 * `parent_` when it is set, else to the application's active window. `Ask` turns the Prompter's
 * own button flags into `QMessageBox` buttons and turns the clicked one back through `kButtons`.
 * The two file choosers share their title, filter, suffix and preset through `Prepare`, and both
 * return an empty string when nothing is chosen.
 */
#include "tool/app/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
// Pairs each Prompter button with its `QMessageBox` counterpart. `Ask` reads it both ways, so a
// button missing here is neither shown nor returned.
struct ButtonMap {
  Prompter::Button ours;
  QMessageBox::StandardButton qt;
};
const ButtonMap kButtons[] = {
    {Prompter::Ok, QMessageBox::Ok},       {Prompter::Cancel, QMessageBox::Cancel},
    {Prompter::Abort, QMessageBox::Abort}, {Prompter::Ignore, QMessageBox::Ignore},
    {Prompter::Yes, QMessageBox::Yes},     {Prompter::No, QMessageBox::No},
    {Prompter::Retry, QMessageBox::Retry},
};

// `setDefaultSuffix` wants no leading dot, so ".bin" becomes "bin", and "bin" is left as it is.
QString Extension(const QString &ext) { return ext.startsWith('.') ? ext.mid(1) : ext; }

void Prepare(QFileDialog &d, const Prompter::FileDialog &dialog) {
  d.setWindowTitle(dialog.title);
  d.setNameFilter(QtFileFilter(dialog.filter));
  d.setDefaultSuffix(Extension(dialog.defaultExtension));
  if (!dialog.preset.isEmpty()) d.selectFile(dialog.preset);
}
}  // namespace

Prompter::Button QtPrompter::Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) {
  QMessageBox box(parent_ ? parent_.data() : QApplication::activeWindow());
  box.setWindowTitle(kTitle);
  switch (icon) {
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
  }
  box.setText(text);
  QMessageBox::StandardButtons qtButtons;
  for (const ButtonMap &m : kButtons)
    if (buttons & m.ours) qtButtons |= m.qt;
  box.setStandardButtons(qtButtons);
  for (const ButtonMap &m : kButtons)
    if (m.ours == defaultButton && (buttons & m.ours)) box.setDefaultButton(m.qt);
  const int result = box.exec();
  for (const ButtonMap &m : kButtons)
    if (result == m.qt) return m.ours;
  // Closed with Escape or the window's close button.
  if (buttons & Cancel) return Cancel;
  if (buttons & Abort) return Abort;
  if (buttons & No) return No;
  return Ok;
}

QString QtPrompter::OpenFileName(const FileDialog &dialog) {
  QFileDialog d(parent_ ? parent_.data() : QApplication::activeWindow());
  Prepare(d, dialog);
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(QFileDialog::ExistingFile);
  // An empty string stands for a cancelled dialog.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
  return d.selectedFiles().first();
}

QString QtPrompter::SaveFileName(const FileDialog &dialog) {
  QFileDialog d(parent_ ? parent_.data() : QApplication::activeWindow());
  Prepare(d, dialog);
  d.setAcceptMode(QFileDialog::AcceptSave);
  // The option has the opposite sense, so `confirmOverwrite` true keeps Qt's overwrite question.
  d.setOption(QFileDialog::DontConfirmOverwrite, !dialog.confirmOverwrite);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
  return d.selectedFiles().first();
}
