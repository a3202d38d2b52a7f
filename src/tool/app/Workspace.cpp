#include "tool/app/Workspace.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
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

QRect Workspace::ScreenArea() const {
  if (screenArea_.isValid()) return screenArea_;
  const QScreen *s = mainWindow_ && mainWindow_->screen() ? mainWindow_->screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QPoint ToolWindowPosition(const QRect &mainFrame, const QSize &frame, const QRect &area) {
  int left = mainFrame.left() + (mainFrame.width() - frame.width()) / 2;
  int top = mainFrame.top() + 45;
  if (left + frame.width() > area.right() + 1) left = area.right() + 1 - frame.width();
  if (left < area.left()) left = area.left();
  if (top + frame.height() > area.bottom() + 1) top = area.bottom() + 1 - frame.height();
  if (top < area.top()) top = area.top();
  return {left, top};
}

void PlaceToolWindow(QWidget *window, const Workspace &work) {
  const QWidget *main = work.MainWindow();
  if (!window || !main) return;
  const QRect area = work.ScreenArea();
  // The frame around the client area: known once the window was shown,
  // else taken to be the main window's.
  const QWidget *framed = window->frameGeometry() != window->geometry() ? window : main;
  const QRect f = framed->frameGeometry(), g = framed->geometry();
  const QMargins frame(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
  if (!window->isVisible()) {
    // What showing it would do: the layout sets the minimum size, and a
    // window nobody sized takes the size its contents ask for.
    window->ensurePolished();
    if (QLayout *l = window->layout()) {
      l->invalidate();
      l->activate();
    }
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  }
  QSize size = window->size();
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  if (size.width() > room.width() || size.height() > room.height()) {
    window->resize(size.boundedTo(room));  // never below its minimum size
    size = window->size();
  }
  const QSize outer(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
  window->move(ToolWindowPosition(main->frameGeometry(), outer, area));
}
