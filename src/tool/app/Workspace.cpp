#include "tool/app/Workspace.h"

#include <QGuiApplication>
#include <algorithm>
#include <QScreen>
#include <QWidget>

#include "check/ImageCheck.h"
#include "link/SerialLink.h"

Workspace::Workspace(Prompter &prompter, QObject *parent)
    : QObject(parent), prompter_(prompter), pumpNames_(5) {}

void Workspace::MarkModified() {
  if (storing_ || modified_) return;
  SetModified(true);
}

void Workspace::SetModified(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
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
  StoringScope storing(*this);
  for (WorkspaceEditor *e : editors_) e->Store();
}

void Workspace::ReplaceImage(const ControllerImage &image, const QString &fileName) {
  image_ = image;
  NotifyImageReplaced(fileName);
}

void Workspace::StoreRegion(int start, const std::uint8_t *bytes, int length) {
  for (int i = 0; i < length; ++i) image_.SetByte(start + i, bytes[i]);
  emit RegionStored(start, length);
}

void Workspace::NotifyImageReplaced(const QString &fileName) {
  SetModified(false);
  emit ImageReplaced(fileName);
}

bool Workspace::NewImage() {
  if (modified_ && prompter_.WarningBox("The program contains unsaved data!")) return false;
  selectedMachine_ = 0;
  selectedProgram_ = 0;
  ResetImage(image_);
  NotifyImageReplaced(QString());
  return true;
}

void Workspace::SetAccessLevel(AccessLevelValue level, const QString &userName) {
  accessLevel_ = level;
  userName_ = userName;
  loggedIn_ = true;
  emit AccessLevelChanged(level);
}

void Workspace::ReportDataChange() {
  if (storing_) return;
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

void Workspace::AddPortYielder(PortYieldRank rank, QObject *window, std::function<void(PortCommand)> yield) {
  auto at = std::find_if(portYielders_.begin(), portYielders_.end(),
                         [rank](const PortYielder &y) { return int(y.rank) > int(rank); });
  portYielders_.insert(at, PortYielder{rank, window, std::move(yield)});
}

void Workspace::PreparePortCommand(PortCommand command) {
  // A copy: a window that closes may be deleted and drop its rule.
  const QVector<PortYielder> yielders = portYielders_;
  for (const PortYielder &y : yielders)
    if (y.window) y.yield(command);
}

bool Workspace::ClaimPort(PortCommand command, int user, QString *error) {
  PreparePortCommand(command);
  return link_->ClaimPort(user, error);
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
