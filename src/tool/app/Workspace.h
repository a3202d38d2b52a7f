#pragma once
// The editing state every window shares: the controller image and what the
// user did with it, the remembered settings values, the access level and the
// pump names. The main window owns the one workspace and hands it to each
// window it creates. Windows follow each other through its signals and never
// hold another window: the arrows point tool window -> workspace -> core.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QUndoStack>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "app/Prompter.h"
#include "image/ControllerImage.h"
#include "system/Login.h"

class SerialLink;
class QWidget;

// The commands that use the port. Each runs the workspace's port step
// before it claims the port, so that the windows that must give way to it
// close first.
enum class PortCommand {
  ReadAllData,         // F8
  WriteConfiguration,  // F9, also with "Write changed blocks only"
  WriteMachineData,    // Shift+F9, the same
  CompareWithController,
  SystemSetup,       // F12: the window's clock and GSM exchanges
  DataLog,           // F4: the view's deletion of the controller's data log
  ErrorLog,          // the error log view's update and clear
  ModemConnect,      // "Modem connect..."
  MakerSystemSetup,  // the maker's "Write system setup"
  SystemReset,       // the maker's "System reset"
  ResetKT750,        // "Reset KT750" over the modem
};

// The windows that give way to a port command, in the order the port step
// asks them (lowest first).
enum class PortYieldRank { IOTest, DataLogView, ErrorLogView };

// An editor whose controls are a working copy of part of the image: before
// the whole image must be current (save, export, transfers) the caller runs
// every editor's checks, then has each store its controls into the image.
class WorkspaceEditor {
 public:
  virtual ~WorkspaceEditor() = default;
  // The consistency rules; false when the user stopped at a warning.
  virtual bool Check() { return true; }
  // Controls -> image (called with Storing set).
  virtual void Store() = 0;
};

class Workspace : public QObject {
  Q_OBJECT
 public:
  Workspace(Prompter &prompter, QObject *parent = nullptr);
  // The stack's steps go quietly: the menu items that followed it are gone.
  ~Workspace() override { undo_.blockSignals(true); }

  // The controller image. Windows read it here; an in-place edit goes
  // through EditImage() and is then reported (MarkModified,
  // ReportDataChange, StoreRegion), an edit that is an undo step of its own
  // through ChangeImage or ChangeSystemSetup, a whole new image through
  // ReplaceImage.
  const ControllerImage &Image() const { return image_; }
  ControllerImage &EditImage() { return image_; }
  // The image differs from the file or controller it came from.
  bool Modified() const { return modified_; }
  // The editors are storing their controls into the image: their change
  // handlers must not mark the image as modified.
  bool Storing() const { return storing_; }
  // Sets Storing for its lifetime and restores the previous value.
  class StoringScope {
   public:
    explicit StoringScope(Workspace &work) : work_(work), was_(work.storing_) { work_.storing_ = true; }
    ~StoringScope() { work_.storing_ = was_; }
    StoringScope(const StoringScope &) = delete;
    StoringScope &operator=(const StoringScope &) = delete;

   private:
    Workspace &work_;
    bool was_;
  };
  // The machine (1..kMachineCount) and program (1..kProgramCount) the
  // program editor shows; 0 while it shows none.
  int SelectedMachine() const { return selectedMachine_; }
  int SelectedProgram() const { return selectedProgram_; }
  void SetSelectedMachine(int machine) { selectedMachine_ = machine; }
  void SetSelectedProgram(int program) { selectedProgram_ = program; }
  // The file the image came from or was saved to; both file dialogs start
  // there.
  QString CurrentFile() const { return currentFile_; }
  void SetCurrentFile(const QString &path) { currentFile_ = path; }
  // Remembered in the settings file.
  QString LoginUserName() const { return loginUserName_; }
  void SetLoginUserName(const QString &name) { loginUserName_ = name; }
  QString LastModem() const { return lastModem_; }
  void SetLastModem(const QString &number) { lastModem_ = number; }
  QString LastDataLogExport() const { return lastDataLogExport_; }
  void SetLastDataLogExport(const QString &path) { lastDataLogExport_ = path; }
  // The serial device name chosen in the "Data connection" menu.
  QString ComPort() const { return comPort_; }
  void SetComPort(const QString &port) { comPort_ = port; }
  // The plant archive file (empty: the user's) and the backup before writes.
  QString ArchiveFile() const { return archiveFile_; }
  void SetArchiveFile(const QString &path) { archiveFile_ = path; }
  bool ArchiveBackup() const { return archiveBackup_; }
  void SetArchiveBackup(bool on) { archiveBackup_ = on; }

  Prompter &prompter() const { return prompter_; }

  // The main window's serial link (port users, receiver); set once by the
  // main window before any window exchanges with the controller.
  SerialLink &Link() const { return *link_; }
  bool HasLink() const { return link_ != nullptr; }
  void SetLink(SerialLink *link) { link_ = link; }

  // The main window: tool windows are placed over it.
  QWidget *MainWindow() const { return mainWindow_; }
  void SetMainWindow(QWidget *w) { mainWindow_ = w; }
  // The screen's available area the windows stay inside: the one set here,
  // else that of the main window's screen (of the primary screen without
  // one).
  QRect ScreenArea() const;
  void SetScreenArea(const QRect &area) { screenArea_ = area; }

  // A user change of an editor: sets Modified once (not while Storing).
  void MarkModified();
  // Sets or clears Modified; emits ModifiedChanged when it changes.
  void SetModified(bool modified);

  // The editors that hold a working copy of part of the image, in the order
  // they are checked and stored.
  void AddEditor(WorkspaceEditor *editor);
  void RemoveEditor(WorkspaceEditor *editor);
  // Every editor's checks; false when the user stopped at a warning.
  bool CheckEditors();
  // Every editor's store, with Storing set.
  void StoreEditors();

  // Replaces the image as a whole (new image, loaded file, completed read)
  // and tells every window: clears Modified, emits ImageReplaced. `what`
  // names the undo step ("Load", "Read").
  void ReplaceImage(const ControllerImage &image, const QString &fileName, const QString &what = "Load");
  // The same after the image was already replaced in place.
  void NotifyImageReplaced(const QString &fileName, const QString &what = "Load");
  // Copies `length` bytes from `bytes` into the image at `start` (a part
  // read from the controller, such as the error log) and emits RegionStored.
  void StoreRegion(int start, const std::uint8_t *bytes, int length);
  // An edit of the image outside the editors' store, recorded as one undo
  // step named `what` ("Clear", "Copy"): the edits pending before it are
  // recorded as a step of their own, then `change` edits the image (and the
  // window may show it again). When `change` returns true and the image
  // differs, Modified is set and the step recorded. Returns what `change`
  // returned.
  bool ChangeImage(const QString &what, const std::function<bool(ControllerImage &)> &change);
  // The same for the system setup block written outside the system setup
  // editor (a saved pump calibration); emits SystemSetupChanged when
  // `change` returns true, also when no byte changed.
  bool ChangeSystemSetup(const QString &what, const std::function<bool(ControllerImage &)> &change);
  // One editor's store outside StoreEditors (the program editor's before it
  // shows another machine or program): `store` writes the editor's controls
  // into the image, and the edits pending become an undo step.
  void StoreEdits(const std::function<void()> &store);
  // The system setup editor has shown the image's system setup: emits
  // SystemSetupShown.
  void NotifySystemSetupShown() { emit SystemSetupShown(); }

  // Undo and redo: every stored change of the image is one step of a
  // bounded stack of image states (see ChangeImage, StoreEdits,
  // StoreEditors and ReplaceImage).
  QUndoStack &UndoStack() { return undo_; }
  // Stores the editors' pending edits (a step of their own), then undoes or
  // redoes one step: every window shows the image again, Modified says
  // whether it differs from the image last saved, loaded or read.
  void Undo();
  void Redo();
  // The image was saved to `fileName`: Modified is clear, and an undo back
  // to this image is unmodified again.
  void MarkSaved(const QString &fileName);
  // The name the title shows for the image ("" for a new image or a read).
  QString TitleName() const { return titleName_; }
  // True while an undo or redo replaces the image: the editors keep their
  // selected machine and program.
  bool Restoring() const { return restoring_; }
  // A user change of the editors not yet recorded as an undo step.
  bool EditsPending() const { return editsPending_; }
  // The undo step of an image state (used by the stack's commands).
  void RestoreState(const QByteArray &image, const QString &titleName);
  static constexpr int kUndoLimit = 200;
  // Replaces the image with a new one; false (nothing changed) when the user
  // keeps unsaved data at "The program contains unsaved data!".
  bool NewImage(const QString &what = "New");

  // The access level of the login and the user name it was granted to.
  AccessLevelValue AccessLevel() const { return accessLevel_; }
  // The name typed in the login window, also after a failed login (changes
  // are stamped with it); LoginUserName until the first login is decided.
  QString UserName() const { return loggedIn_ ? userName_ : loginUserName_; }
  // A login was decided: emits AccessLevelChanged every time, also when the
  // level stays the same, so the offered items and the user label follow.
  void SetAccessLevel(AccessLevelValue level, const QString &userName);

  // A user change of an editor outside the program editor (the system setup
  // editor): the change marking stamps the shown machine and marks the image
  // as modified. Nothing while Storing.
  void ReportDataChange();

  // Pump names 1..5 as the system setup editor shows them ("" for an
  // unknown pump number).
  QString PumpName(int pump) const;
  QStringList PumpNames() const { return pumpNames_; }
  // Emits UpdatePumpNames when a name changed (or always when `force`).
  void SetPumpNames(const QStringList &names, bool force = false);

  // The port step: every window registered here is asked, in rank order
  // whatever the order of registration, to close or pause for `command`.
  // Runs before the command claims the port.
  void PreparePortCommand(PortCommand command);
  // Registers a window's rule for the port step; `yield` closes or pauses
  // the window when the command needs it to. The rule goes with `window`.
  void AddPortYielder(PortYieldRank rank, QObject *window, std::function<void(PortCommand)> yield);
  // The port step for `command`, then the link's claim for `user` (false
  // with the reason in `error` when the port cannot be opened).
  bool ClaimPort(PortCommand command, int user, QString *error);

 signals:
  // The image was replaced as a whole; fileName is empty for a new image or
  // a read from the controller. Modified is already clear.
  void ImageReplaced(const QString &fileName);
  void ModifiedChanged(bool modified);
  // What Undo and Redo would do changed (a step, or edits pending).
  void UndoStateChanged();
  // The pump names changed (PumpNames() holds the new ones).
  void UpdatePumpNames();
  void AccessLevelChanged(AccessLevelValue level);
  // A change reported through ReportDataChange.
  void DataChanged();
  // The system setup editor has shown the image's system setup: the machine
  // buttons follow MachineActiveMask.
  void SystemSetupShown();
  // The system setup block of the image was written outside the system
  // setup editor (a saved pump calibration): the editor shows it again.
  void SystemSetupChanged();
  // A part of the image was stored from the controller (the error log read,
  // for instance) without replacing the whole image.
  void RegionStored(int start, int length);

 private:
  Prompter &prompter_;
  SerialLink *link_ = nullptr;
  QWidget *mainWindow_ = nullptr;
  QRect screenArea_;
  QVector<WorkspaceEditor *> editors_;
  ControllerImage image_;
  bool modified_ = false;
  bool storing_ = false;
  int selectedMachine_ = 1;
  int selectedProgram_ = 1;
  QString currentFile_;
  QString loginUserName_;
  QString lastModem_;
  QString lastDataLogExport_;
  QString comPort_ = "COM1";
  QString archiveFile_;
  bool archiveBackup_ = true;
  AccessLevelValue accessLevel_ = LevelNone;
  QString userName_;
  bool loggedIn_ = false;
  QStringList pumpNames_;
  struct PortYielder {
    PortYieldRank rank;
    QPointer<QObject> window;
    std::function<void(PortCommand)> yield;
  };
  QVector<PortYielder> portYielders_;
  QUndoStack undo_;
  QByteArray recorded_;  // the image as the last undo step left it
  QByteArray saved_;     // the image last saved, loaded or read
  QString titleName_;
  bool restoring_ = false;
  bool editsPending_ = false;  // a user change since the last recorded step
  bool started_ = false;       // the first image of the run was shown
  void SetEditsPending(bool pending);
  // Records the image as an undo step: `what` names the step ("Clear");
  // empty names it after the first field that differs ("change of Machine
  // 3, Wool, step 2"). Nothing when the image is as last recorded.
  void RecordImage(const QString &what = QString());
};

// Where a tool window whose frame has the size `frame` goes: centred
// horizontally over the main window's frame, 45 pixels below its top edge;
// moved up when it would reach beyond the bottom of the area (never above
// its top) and sideways when it would reach beyond its left or right edge.
QPoint ToolWindowPosition(const QRect &mainFrame, const QSize &frame, const QRect &area);

// Places a tool window the way every tool window is placed (see above), by
// the size it has on the screen: a window that was never shown is laid out
// first, as showing it would, with the main window's frame as its own. A
// window larger than the work's screen area is made as small as it allows.
void PlaceToolWindow(QWidget *window, const Workspace &work);
