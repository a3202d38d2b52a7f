#pragma once
// The main window: owns the controller image, the editing state, the menu
// and the settings; every other window is reached from here.
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <array>
#include <functional>
#include <memory>

#include "app/Prompter.h"
#include "app/Settings.h"
#include "image/ControllerImage.h"
#include "link/PortNames.h"
#include "tool/app/Workspace.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class ToolLink;
class TProgramEditor;

// The main window's menus and items, as the set-up functions wire them.
struct MainMenu {
  QMenu *file = nullptr;
  QAction *login = nullptr, *load = nullptr, *save = nullptr, *exportItem = nullptr;
  QAction *printReport = nullptr, *exportReport = nullptr;
  QMenu *clear = nullptr;
  QAction *clearProgram = nullptr, *clearMachinePrograms = nullptr, *clearAllMachines = nullptr;
  QAction *copy = nullptr, *dataLog = nullptr, *exit = nullptr;

  QMenu *controller = nullptr;
  QAction *readAllData = nullptr, *errorLog = nullptr, *checkAllPrograms = nullptr;
  QAction *writeConfiguration = nullptr, *writeMachineData = nullptr, *setup = nullptr, *ioTest = nullptr;

  QMenu *connection = nullptr;
  std::array<QAction *, kComPortCount> com{};  // COM1..COM8
  QAction *modemConnect = nullptr, *modemDisconnect = nullptr;

  QMenu *service = nullptr;
  QAction *serviceLogWindow = nullptr, *serviceFileLog = nullptr;

  QMenu *kestrel = nullptr;
  QAction *systemSetup = nullptr, *logWindow = nullptr, *eeprom = nullptr, *writeAllData = nullptr;
  QAction *fileLog = nullptr, *resetKT750 = nullptr;

  QMenu *help = nullptr;
  QAction *about = nullptr;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // prompter: where every message box and file dialog goes; nullptr uses
  // real dialogs.
  explicit TMainForm(Prompter *prompter = nullptr, QWidget *parent = nullptr);
  ~TMainForm() override;

  // The editing state shared with every window (image, Modified, Storing,
  // selections, CurrentFile, remembered settings, access level, pump names).
  Workspace &Work() { return *work_; }

  Prompter &prompter() { return *prompter_; }
  // The menus and items, for the set-up functions that wire them.
  const MainMenu &Menu() const { return menu_; }
  // Enables `item` and runs `handler` when it is chosen. Without a command
  // the item does not use the port; with one, the workspace's port step runs
  // first (the windows that must give way close), then the handler.
  void WireItem(QAction *item, QObject *receiver, std::function<void()> handler);
  void WirePortCommand(QAction *item, PortCommand command, QObject *receiver, std::function<void()> handler);
  // The menu item of that objectName (such as "LoadBtn"); an unknown name is
  // an internal error (and nullptr).
  QAction *Action(const QString &name) const;
  // The controls of the main window's own bottom line and its user label.
  QLabel *OnlineLabel() const { return onlineLabel_; }
  QPushButton *DisconnectButton() const { return disconnect_; }
  QLabel *ProgramUserName() const { return programUserName_; }
  // The login window shows 1,000 ms after this timer is started.
  QTimer *LogonTimer() const { return logonTimer_; }
  void SetLogonTimer(QTimer *timer) { logonTimer_ = timer; }
  // The serial device name chosen in the "Data connection" menu.
  QString ComPort() const { return work_->ComPort(); }

  // Only the first call does anything: new image, settings restored, the
  // window placed by its laid-out size. Runs at the first show or the first
  // activation, whichever comes first. The screen size is taken from the
  // window's screen (its available area) when not given; a given size holds
  // for the tool windows as well.
  void FirstActivation(QSize screenSize = QSize());
  // Replaces the image with a new one; false when the user keeps unsaved data.
  bool NewImage();
  void LoadBtnClick();
  // True when the image was written to a file.
  bool SaveBtnClick();
  // The image was replaced as a whole: tells every window through the
  // workspace (Modified cleared, editors refilled, title updated).
  void ImageReplaced(const QString &fileName);
  void UpdateTitle(const QString &fileName);
  // A user change of the editors: sets Modified and the "*" once.
  void MarkModified();
  // The close query; never refuses. Returns after the settings are written.
  void CloseQuery();
  void ComBtnClick(int n);
  // The keys the main window takes before its controls: every function key
  // and shortcut of its menu, each through its item's access check
  // (RunFromKey). True when the key is one of them.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

  // Tool windows built when they are first opened, not at start-up (start-up
  // time and memory): each reads the workspace's state (image, pump names,
  // access level) when it is built and follows its signals from then on.
  // AddLazyWindow says how the window of that objectName is built; Window
  // returns it, building it first when needed (and finds a window built at
  // start-up by its name); BuiltWindow returns it only when it exists.
  void AddLazyWindow(const QString &objectName, std::function<QWidget *()> build);
  QWidget *Window(const QString &objectName);
  QWidget *BuiltWindow(const QString &objectName) const;

  // The serial link: port, transfer dialog and their menu items.
  ToolLink *Link() const { return link_; }

  // The editors' checks and stores around save and transfers (every editor
  // registered with the workspace).
  bool CheckEditors() { return work_->CheckEditors(); }
  void StoreEditors() { work_->StoreEditors(); }
  // The program editor: machine and program buttons, steps, configuration.
  TProgramEditor *Editor() const { return editor_; }

 protected:
  bool event(QEvent *e) override;
  // The first show runs FirstActivation before the window is laid out, so
  // that it is laid out once, with the new image in its controls.
  void setVisible(bool visible) override;
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  void BuildMenu();
  // Runs a menu item for its key when the access level lets the key run it;
  // a write refused below the Service level says so and sends nothing.
  void RunFromKey(QAction *item);
  QAction *AddItem(QMenu *menu, const QString &name, const QString &caption,
                   const QKeySequence &shortcut = QKeySequence(), bool enabled = true);
  AppSettings CurrentSettings() const;
  // The window's size once laid out with its present contents, frame included.
  QSize LaidOutSize();

  std::unique_ptr<Prompter> ownPrompter_;
  Prompter *prompter_;
  std::unique_ptr<Workspace> work_;
  MainMenu menu_;
  QHash<QString, std::function<QWidget *()>> windowBuilders_;
  QHash<QString, QPointer<QWidget>> lazyWindows_;
  QActionGroup *comGroup_ = nullptr;
  bool activated_ = false;
  bool closeQueried_ = false;
  QLabel *programUserName_ = nullptr;
  QLabel *onlineLabel_ = nullptr;
  QPushButton *disconnect_ = nullptr;
  QTimer *logonTimer_ = nullptr;
  ToolLink *link_ = nullptr;
  TProgramEditor *editor_ = nullptr;
};
