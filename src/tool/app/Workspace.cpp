#include "tool/app/Workspace.h"

#include <QGuiApplication>
#include <algorithm>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include "check/ImageCheck.h"
#include "link/SerialLink.h"
#include "system/SystemSetup.h"
#include "compare/ImageCompare.h"

namespace {
QByteArray Bytes(const ControllerImage &image) {
  return QByteArray(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize);
}

// "change of Machine 3, Wool, step 2": the first field that differs, by its
// region and, for a program, its program and step.
QString ChangeText(const QByteArray &before, const ControllerImage &after) {
  ControllerImage old;
  std::copy(before.begin(), before.end(), old.data());
  const std::vector<ImageDifference> d = CompareImages(old, after);
  if (d.empty()) return "change";
  QStringList parts = d.front().name.split(", ");
  if (!parts.isEmpty() && parts[0].startsWith("program ")) {
    parts[0] = parts[0].mid(8);
    if (parts.size() > 2 && parts[1].startsWith("step ")) parts = parts.mid(0, 2);
    return QString("change of %1, %2").arg(d.front().region, parts.join(", "));
  }
  return QString("change of %1").arg(d.front().field.isEmpty() ? d.front().region : d.front().field);
}

// One undo step: the image (and the title's name) before and after.
class ImageStep : public QUndoCommand {
 public:
  ImageStep(Workspace &work, const QString &text, const QByteArray &before, const QString &beforeName,
            const QByteArray &after, const QString &afterName)
      : QUndoCommand(text),
        work_(work),
        before_(before),
        after_(after),
        beforeName_(beforeName),
        afterName_(afterName) {}
  void undo() override { work_.RestoreState(before_, beforeName_); }
  void SetAfter(const QByteArray &after) { after_ = after; }
  void redo() override {
    // Pushed after the change was made: the first redo has nothing to do.
    if (first_) {
      first_ = false;
      return;
    }
    work_.RestoreState(after_, afterName_);
  }

 private:
  Workspace &work_;
  QByteArray before_, after_;  // shared with the neighbouring steps' states
  QString beforeName_, afterName_;
  bool first_ = true;
};
}  // namespace

Workspace::Workspace(Prompter &prompter, QObject *parent)
    : QObject(parent), prompter_(prompter), pumpNames_(SystemSetup::kPumpCount) {
  undo_.setUndoLimit(kUndoLimit);
  recorded_ = saved_ = Bytes(image_);
}

void Workspace::RecordImage(const QString &what) {
  if (restoring_) return;
  const QByteArray now = Bytes(image_);
  if (now == recorded_) return;
  // A store of unchanged editors may still reseal a block: that is no
  // change of the user's and becomes part of the recorded state.
  if (what.isEmpty() && !editsPending_) {
    // The newest step ends in this state, so that its redo brings it back.
    if (undo_.index() == undo_.count() && undo_.index() > 0)
      static_cast<ImageStep *>(const_cast<QUndoCommand *>(undo_.command(undo_.index() - 1)))->SetAfter(now);
    if (recorded_ == saved_) saved_ = now;  // resealed, not changed
    recorded_ = now;
    return;
  }
  SetEditsPending(false);
  const QString text = what.isEmpty() ? ChangeText(recorded_, image_) : what;
  undo_.push(new ImageStep(*this, text, recorded_, titleName_, now, titleName_));
  recorded_ = now;
}

void Workspace::Undo() {
  if (editsPending_) StoreEditors();
  RecordImage();
  undo_.undo();
}

void Workspace::Redo() {
  if (editsPending_) StoreEditors();
  RecordImage();
  // An edit stored just now is the newest step: nothing is left to redo.
  undo_.redo();
}

void Workspace::MarkSaved(const QString &fileName) {
  RecordImage();
  saved_ = Bytes(image_);
  titleName_ = fileName;
  SetModified(false);
}

void Workspace::RestoreState(const QByteArray &image, const QString &titleName) {
  if (image.size() != ControllerImage::kSize) return;
  std::copy(image.begin(), image.end(), image_.data());
  recorded_ = image;
  titleName_ = titleName;
  SetEditsPending(false);
  restoring_ = true;
  SetModified(image != saved_);
  emit ImageReplaced(titleName);
  restoring_ = false;
}

void Workspace::SetEditsPending(bool pending) {
  if (editsPending_ == pending) return;
  editsPending_ = pending;
  emit UndoStateChanged();
}

void Workspace::MarkModified() {
  if (!storing_) SetEditsPending(true);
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
  {
    StoringScope storing(*this);
    for (WorkspaceEditor *e : editors_) e->Store();
  }
  RecordImage();
}

void Workspace::StoreEdits(const std::function<void()> &store) {
  store();
  RecordImage();
}

bool Workspace::ChangeImage(const QString &what, const std::function<bool(ControllerImage &)> &change) {
  RecordImage();  // the edits before the change are a step of their own
  const QByteArray before = Bytes(image_);
  if (!change(image_)) return false;
  if (Bytes(image_) != before) MarkModified();
  RecordImage(what);
  return true;
}

bool Workspace::ChangeSystemSetup(const QString &what, const std::function<bool(ControllerImage &)> &change) {
  if (!ChangeImage(what, change)) return false;
  emit SystemSetupChanged();
  return true;
}

void Workspace::StoreRegion(int start, const std::uint8_t *bytes, int length) {
  for (int i = 0; i < length; ++i) image_.SetByte(start + i, bytes[i]);
  emit RegionStored(start, length);
}

void Workspace::ReplaceImage(const ControllerImage &image, const QString &fileName, const QString &what) {
  image_ = image;
  NotifyImageReplaced(fileName, what);
}

void Workspace::NotifyImageReplaced(const QString &fileName, const QString &what) {
  // The step goes from the image last recorded to the new one.
  const QByteArray now = Bytes(image_);
  // The first image of a run replaces nothing the user has seen.
  if (started_ && (now != recorded_ || fileName != titleName_))
    undo_.push(new ImageStep(*this, what, recorded_, titleName_, now, fileName));
  recorded_ = saved_ = now;
  started_ = true;
  titleName_ = fileName;
  SetEditsPending(false);
  SetModified(false);
  emit ImageReplaced(fileName);
}

bool Workspace::NewImage(const QString &what) {
  if (modified_ && prompter_.WarningBox("The program contains unsaved data!")) return false;
  selectedMachine_ = 0;
  selectedProgram_ = 0;
  ResetImage(image_);
  NotifyImageReplaced(QString(), what);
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
  QStringList n = names.mid(0, SystemSetup::kPumpCount);
  while (n.size() < SystemSetup::kPumpCount) n << QString();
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
