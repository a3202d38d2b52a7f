#include "tool/app/Workspace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "check/ImageCheck.h"

Workspace::Workspace(Prompter &prompter, QObject *parent)
    : QObject(parent), prompter_(prompter), pumpNames_(5) {}

void Workspace::MarkModified() {
  if (Storing || Modified) return;
  SetModified(true);
}

void Workspace::SetModified(bool modified) {
  if (Modified == modified) return;
  Modified = modified;
  emit ModifiedChanged(modified);
}

void Workspace::AddEditor(WorkspaceEditor *editor) {
  if (editor && !editors_.contains(editor)) editors_.append(editor);
}

void Workspace::RemoveEditor(WorkspaceEditor *editor) { editors_.removeAll(editor); }

bool Workspace::CheckEditors() {
  for (WorkspaceEditor *e : editors_)
    if (!e->Check()) return false;
  return true;
}

void Workspace::StoreEditors() {
  const bool was = Storing;
  Storing = true;
  for (WorkspaceEditor *e : editors_) e->Store();
  Storing = was;
}

void Workspace::ReplaceImage(const ControllerImage &image, const QString &fileName) {
  Image = image;
  NotifyImageReplaced(fileName);
}

void Workspace::NotifyImageReplaced(const QString &fileName) {
  SetModified(false);
  emit ImageReplaced(fileName);
}

bool Workspace::NewImage() {
  if (Modified && prompter_.WarningBox("The program contains unsaved data!")) return false;
  SelectedMachine = 0;
  SelectedProgram = 0;
  ResetImage(Image);
  NotifyImageReplaced(QString());
  return true;
}

void Workspace::SetAccessLevel(int level, const QString &userName) {
  accessLevel_ = level;
  userName_ = userName;
  loggedIn_ = true;
  emit AccessLevelChanged(level);
}

void Workspace::ReportDataChange() {
  if (Storing) return;
  emit DataChanged();
  MarkModified();
}

QString Workspace::PumpName(int pump) const {
  return pump >= 1 && pump <= pumpNames_.size() ? pumpNames_[pump - 1] : QString();
}

void Workspace::SetPumpNames(const QStringList &names, bool force) {
  QStringList n = names.mid(0, 5);
  while (n.size() < 5) n << QString();
  if (!force && n == pumpNames_) return;
  pumpNames_ = n;
  emit UpdatePumpNames();
}

void PlaceToolWindow(QWidget *window, const QWidget *mainWindow) {
  if (!window || !mainWindow) return;
  const QRect main = mainWindow->frameGeometry();
  const QSize size = window->frameGeometry().size();
  int left = main.left() + (main.width() - size.width()) / 2;
  int top = main.top() + 45;
  const QScreen *s = mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
  if (s) {
    const QRect screen = s->availableGeometry();
    if (top + size.height() > screen.bottom() + 1) top = screen.bottom() + 1 - size.height();
    if (top < screen.top()) top = screen.top();
  }
  window->move(left, top);
}
