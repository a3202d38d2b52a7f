#include "tool/mainwindow/MainForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "check/ImageCheck.h"
#include "image/ImageFile.h"
#include "system/Login.h"
#include "tool/app/QtPrompter.h"
#include "tool/mainwindow/LinkWindows.h"
#include "tool/link/ToolLink.h"
#include "tool/editing/ProgramEditor.h"
#include "tool/mainwindow/DiagnosticsWindows.h"
#include "tool/mainwindow/MakerWindows.h"
#include "tool/mainwindow/SystemWindows.h"
#include "tool/mainwindow/LogWindows.h"
#include "tool/mainwindow/ReportWindows.h"
#include "tool/mainwindow/CompareWindows.h"
#include "tool/mainwindow/ArchiveWindows.h"

TMainForm::TMainForm(Prompter *prompter, QWidget *parent) : QMainWindow(parent) {
  if (prompter) {
    prompter_ = prompter;
  } else {
    ownPrompter_ = std::make_unique<QtPrompter>(this);
    prompter_ = ownPrompter_.get();
  }
  work_ = std::make_unique<Workspace>(*prompter_);
  work_->SetMainWindow(this);
  setObjectName("MainForm");
  BuildMenu();
  // First: the I/O test closes before the items that need the port run.
  SetUpDiagnosticsWindows(this);
  link_ = SetUpLink(this);
  SetUpSystemWindows(this);
  SetUpLogWindows(this);
  SetUpReportWindows(this);
  SetUpArchiveWindows(this, SetUpCompareWindows(this));

  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  // --- program editor ---
  editor_ = new TProgramEditor(*work_, central);
  const std::pair<QAction *, void (TProgramEditor::*)()> editorItems[] = {
      {menu_.clearProgram, &TProgramEditor::ClearProgramBtnClick},
      {menu_.clearMachinePrograms, &TProgramEditor::ClearMachineProgramsBtnClick},
      {menu_.clearAllMachines, &TProgramEditor::ClearAllMachinesClick},
      {menu_.copy, &TProgramEditor::CopyBtnClick},
      {menu_.checkAllPrograms, &TProgramEditor::CheckAllProgramsBtnClick},
  };
  // Connected to the member functions themselves: g++ 12's undefined
  // sanitizer checks a member-pointer call made in a lambda against an
  // object it never loaded, and the sanitizer build reports it.
  for (const auto &[item, handler] : editorItems) {
    item->setEnabled(true);
    connect(item, &QAction::triggered, editor_, handler);
  }
  programUserName_ = editor_->UserNameLabel();
  layout->addWidget(editor_);
  // --- end program editor ---
  auto *online = new QHBoxLayout;
  onlineLabel_ = new QLabel(central);
  onlineLabel_->setObjectName("OnlineLabel");
  QFont bold = onlineLabel_->font();
  bold.setBold(true);
  onlineLabel_->setFont(bold);
  onlineLabel_->setAlignment(Qt::AlignCenter);
  disconnect_ = new QPushButton("Disconnect", central);
  disconnect_->setObjectName("ModemDisconnectBtn2");
  disconnect_->hide();
  online->addWidget(onlineLabel_, 1);
  online->addWidget(disconnect_);
  layout->addLayout(online);
  setCentralWidget(central);
  SetUpLinkWindows(this);
  SetUpMakerWindows(this);
  // Sized at the first activation, once the new image has filled the
  // controls: a layout pass here would be thrown away there.
  // Connected after every window: the windows refill first, then the
  // program editor shows machine 1 and program 1 and the title follows.
  connect(work_.get(), &Workspace::ImageReplaced, this, [this](const QString &fileName) {
    if (work_->Restoring())
      editor_->Refill();  // an undo or redo: the same machine and program
    else
      editor_->Restart();  // machine 1, program "Color"
    UpdateTitle(fileName);
  });
  connect(work_.get(), &Workspace::ModifiedChanged, this,
          [this](bool) { UpdateTitle(work_->TitleName()); });
  UpdateTitle(QString());
  qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  hide();
  // The windows use the workspace and the serial link: they go first, then
  // the link, while the workspace still exists (members are destroyed
  // before QObject deletes the children).
  QList<QPointer<QObject>> children;
  for (QObject *c : this->children())
    if (!qobject_cast<QLayout *>(c) && c != link_) children << c;  // the window's own layout stays
  for (const QPointer<QObject> &c : children) delete c.data();
  delete link_;
  link_ = nullptr;
  editor_ = nullptr;
  programUserName_ = nullptr;
}

void TMainForm::AddLazyWindow(const QString &objectName, std::function<QWidget *()> build) {
  windowBuilders_.insert(objectName, std::move(build));
}

QWidget *TMainForm::BuiltWindow(const QString &objectName) const {
  if (windowBuilders_.contains(objectName)) return lazyWindows_.value(objectName).data();
  return findChild<QWidget *>(objectName);
}

QWidget *TMainForm::Window(const QString &objectName) {
  const auto builder = windowBuilders_.constFind(objectName);
  if (builder == windowBuilders_.constEnd()) return findChild<QWidget *>(objectName);
  QPointer<QWidget> &window = lazyWindows_[objectName];
  if (!window) window = (*builder)();
  return window.data();
}

QAction *TMainForm::AddItem(QMenu *menu, const QString &name, const QString &caption,
                            const QKeySequence &shortcut, bool enabled) {
  auto *a = new QAction(caption, this);
  a->setObjectName(name);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  a->setEnabled(enabled);
  menu->addAction(a);
  addAction(a);  // shortcuts work while the menu is closed or hidden
  return a;
}

void TMainForm::BuildMenu() {
  // Items whose window is not part of the tool yet stay disabled.
  MainMenu &m = menu_;
  m.file = menuBar()->addMenu("File");
  m.file->setObjectName("FileMenu");
  m.login = AddItem(m.file, "LoginBtn", "Login", {}, false);
  m.load = AddItem(m.file, "LoadBtn", "Load", Qt::Key_F2);
  connect(m.load, &QAction::triggered, this, &TMainForm::LoadBtnClick);
  m.save = AddItem(m.file, "SaveBtn", "Save", Qt::Key_F3);
  connect(m.save, &QAction::triggered, this, [this] { SaveBtnClick(); });
  m.exportItem = AddItem(m.file, "ExportBtn", "Export", {}, false);
  m.printReport = AddItem(m.file, "PrintReportBtn", "Print report...", {}, false);
  m.exportReport = AddItem(m.file, "ExportReportBtn", "Export report as PDF...", {}, false);
  m.clear = m.file->addMenu("Clear");
  m.clear->setObjectName("ClearBtn");
  m.clearProgram = AddItem(m.clear, "ClearProgramBtn", "Clear Program", {}, false);
  m.clearMachinePrograms = AddItem(m.clear, "ClearMachineProgramsBtn", "Clear Machine Programs", {}, false);
  m.clearAllMachines = AddItem(m.clear, "ClearAllMachines", "Clear All Programs", {}, false);
  m.copy = AddItem(m.file, "CopyBtn", "Copy...", {}, false);
  m.dataLog = AddItem(m.file, "DataLogBtn", "Data log", Qt::Key_F4, false);
  m.file->addSeparator();
  m.exit = AddItem(m.file, "Exit1", "Exit");
  connect(m.exit, &QAction::triggered, this, &QWidget::close);

  // Undo and redo of every stored change of the image; named after what
  // they undo ("Undo Clear").
  QMenu *edit = menuBar()->addMenu("Edit");
  edit->setObjectName("EditMenu");
  QAction *undo = AddItem(edit, "UndoBtn", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), false);
  QAction *redo = AddItem(edit, "RedoBtn", "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), false);
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  connect(undo, &QAction::triggered, this, [this] { work_->Undo(); });
  connect(redo, &QAction::triggered, this, [this] { work_->Redo(); });
  QUndoStack &stack = work_->UndoStack();
  const auto showUndo = [this, undo, redo, &stack] {
    // Edits not yet stored can be undone too: they are stored first.
    undo->setEnabled(stack.canUndo() || work_->EditsPending());
    undo->setText(stack.canUndo() ? QString("Undo %1").arg(stack.undoText()) : QString("Undo"));
    redo->setEnabled(stack.canRedo());
    redo->setText(stack.canRedo() ? QString("Redo %1").arg(stack.redoText()) : QString("Redo"));
  };
  connect(&stack, &QUndoStack::indexChanged, this, showUndo);
  connect(&stack, &QUndoStack::cleanChanged, this, showUndo);
  connect(work_.get(), &Workspace::UndoStateChanged, this, showUndo);

  m.controller = menuBar()->addMenu("Controller");
  m.controller->setObjectName("ControllerMenu");
  m.readAllData = AddItem(m.controller, "ReadAllDataBtn", "Read all data", Qt::Key_F8, false);
  m.errorLog = AddItem(m.controller, "ErrorLogBtn", "Error log", Qt::Key_F6, false);
  m.checkAllPrograms = AddItem(m.controller, "CheckAllProgramsBtn", "Check all Programs", Qt::Key_F7, false);
  m.writeConfiguration =
      AddItem(m.controller, "WriteConfigurationBtn", "Write all configuration data", Qt::Key_F9, false);
  m.writeMachineData = AddItem(m.controller, "WriteMachineDataBtn", "Write Machine Data",
                               QKeySequence(Qt::SHIFT | Qt::Key_F9), false);
  m.setup = AddItem(m.controller, "SetupBtn", "System setup", Qt::Key_F12, false);
  m.ioTest = AddItem(m.controller, "IOTestBtn", "I/O Test", Qt::Key_F10, false);

  m.connection = menuBar()->addMenu("Data connection");
  m.connection->setObjectName("DataConnectionMenu");
  comGroup_ = new QActionGroup(this);
  comGroup_->setExclusive(true);
  for (int n = 1; n <= int(m.com.size()); ++n) {
    QAction *a = AddItem(m.connection, QString("COM%1Btn").arg(n), QString("COM%1").arg(n));
    a->setCheckable(true);
    a->setChecked(n == 1);
    comGroup_->addAction(a);
    connect(a, &QAction::triggered, this, [this, n] { ComBtnClick(n); });
    m.com[n - 1] = a;
  }
  m.connection->addSeparator();
  m.modemConnect = AddItem(m.connection, "ModemConnectBtn", "Modem connect...", {}, false);
  m.modemDisconnect = AddItem(m.connection, "ModemDisconnectBtn", "Modem disconnect", {}, false);

  m.service = menuBar()->addMenu("Service");
  m.service->setObjectName("ServiceMenu");
  m.serviceLogWindow = AddItem(m.service, "ServiceLogWindowBtn", "Log window", {}, false);
  m.serviceFileLog = AddItem(m.service, "ServiceFileLogBtn", "Log to file", {}, false);

  m.kestrel = menuBar()->addMenu("Kestrel");
  m.kestrel->setObjectName("KestrelBtn");
  m.kestrel->menuAction()->setObjectName("KestrelBtn");
  m.kestrel->menuAction()->setVisible(false);  // shown after a maker login
  m.systemSetup = AddItem(m.kestrel, "SystemSetupBtn", "System setup", {}, false);
  m.logWindow = AddItem(m.kestrel, "LogWindowBtn", "Log window", {}, false);
  m.eeprom = AddItem(m.kestrel, "EEPROMBtn", "EEPROM", {}, false);
  m.writeAllData = AddItem(m.kestrel, "WriteAllDataBtn", "Write all data", {}, false);
  m.fileLog = AddItem(m.kestrel, "FileLogBtn", "Log to file", {}, false);
  m.resetKT750 = AddItem(m.kestrel, "ResetKT750Btn", "Reset KT750", {}, false);

  m.help = menuBar()->addMenu("Help");
  m.help->setObjectName("HelpMenu");
  m.about = AddItem(m.help, "AboutBtn", "About", {}, false);
}

void TMainForm::WireItem(QAction *item, QObject *receiver, std::function<void()> handler) {
  item->setEnabled(true);
  connect(item, &QAction::triggered, receiver, [handler = std::move(handler)] { handler(); });
}

void TMainForm::WirePortCommand(QAction *item, PortCommand command, QObject *receiver,
                                std::function<void()> handler) {
  Workspace *work = work_.get();
  WireItem(item, receiver, [work, command, handler = std::move(handler)] {
    work->PreparePortCommand(command);
    handler();
  });
}

QAction *TMainForm::Action(const QString &name) const {
  for (QAction *a : findChildren<QAction *>(name, Qt::FindDirectChildrenOnly))
    if (!a->isSeparator()) return a;
  prompter_->InternalError("Main", __LINE__);
  return nullptr;
}

bool TMainForm::event(QEvent *e) {
  // The first show (see setVisible) or the first activation, whichever comes
  // first: a window manager that never activates the window (or none, under
  // xvfb-run) must not leave it empty. The position is set before the window
  // is mapped.
  if ((e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) && !activated_) FirstActivation();
  return QMainWindow::event(e);
}

void TMainForm::setVisible(bool visible) {
  if (visible && !activated_) FirstActivation();
  QMainWindow::setVisible(visible);
}

QSize TMainForm::LaidOutSize() {
  // The new image changed the controls' texts, and a hidden window's layouts
  // keep the size hints they cached before: refresh them all (as showing the
  // window would) so that the size is the one it will have on the screen.
  ensurePolished();
  for (QLayout *l : findChildren<QLayout *>()) l->invalidate();  // nested layouts' caches
  for (QWidget *w : findChildren<QWidget *>()) w->updateGeometry();  // the size hints layouts keep per widget
  if (QLayout *l = layout()) l->activate();
  if (!testAttribute(Qt::WA_Resized)) resize(sizeHint());
  const QSize size = this->size().expandedTo(minimumSizeHint());
  return frameGeometry().size().expandedTo(size);
}

void TMainForm::FirstActivation(QSize screenSize) {
  if (activated_) return;
  activated_ = true;
  NewImage();
  // A given screen size holds for the tool windows too.
  if (screenSize.isValid()) work_->SetScreenArea(QRect(QPoint(0, 0), screenSize));
  const QRect area = work_->ScreenArea();
  const AppSettings settings = ReadSettings(SettingsFilePath());
  const QSize extent = LaidOutSize();
  // Edges relative to the screen's area, in a wide type (the stored values
  // come from a file anyone may edit).
  const auto clamp = [](qint64 stored, int origin, int window, int screen) {
    const qint64 relative = std::clamp<qint64>(stored - origin, INT_MIN, INT_MAX);
    return origin + ClampedWindowEdge(int(relative), window, screen);
  };
  move(clamp(settings.left, area.x(), extent.width(), area.width()),
       clamp(settings.top, area.y(), extent.height(), area.height()));
  for (int n = 1; n <= kComPortCount; ++n)
    if (settings.comPort == QString("COM%1").arg(n)) menu_.com[n - 1]->setChecked(true);
  work_->SetComPort(settings.comPort);
  work_->SetLoginUserName(settings.userName);
  work_->SetCurrentFile(settings.lastFile);
  work_->SetLastModem(settings.lastModem);
  work_->SetLastDataLogExport(settings.lastDataLogExport);
  work_->SetArchiveFile(settings.archiveFile);
  work_->SetArchiveBackup(settings.archiveBackup);
}

bool TMainForm::NewImage() { return work_->NewImage(); }

void TMainForm::ImageReplaced(const QString &fileName) { work_->NotifyImageReplaced(fileName); }

void TMainForm::UpdateTitle(const QString &fileName) {
  // Both file dialogs are preset with CurrentFile, which every caller with a
  // file name has set.
  setWindowTitle(TitleText(fileName, work_->Modified()));
}

void TMainForm::MarkModified() { work_->MarkModified(); }

void TMainForm::LoadBtnClick() {
  // The unsaved-data question of a new image comes first; the image itself is
  // replaced only when a file was read and accepted, so a cancelled or failed
  // load leaves the image on screen as it was.
  if (work_->Modified() && prompter_->WarningBox("The program contains unsaved data!")) return;
  Prompter::FileDialog dialog{ImageFile::kLoadTitle, work_->CurrentFile(), ImageFile::kFilter, ".kt7", false};
  const QString path = prompter_->OpenFileName(dialog);
  if (path.isEmpty()) return;
  ControllerImage loaded;
  QString error;
  switch (ReadImageFile(path, loaded, &error)) {
    case ImageReadStatus::CannotRead: prompter_->FailureBox(error); return;
    case ImageReadStatus::TooShort: prompter_->FailureBox(ImageFile::kInvalidSize); return;
    case ImageReadStatus::Ok: break;
  }
  if (!CheckImage(loaded, [this](const QString &m) { return prompter_->ErrorBox(m); })) return;
  work_->SetCurrentFile(path);
  work_->ReplaceImage(loaded, path);
}

bool TMainForm::SaveBtnClick() {
  if (!CheckEditors()) return false;
  StoreEditors();
  Prompter::FileDialog dialog{ImageFile::kSaveTitle, work_->CurrentFile(), ImageFile::kFilter, "kt7", true};
  const QString path = prompter_->SaveFileName(dialog);
  if (path.isEmpty()) return false;
  QString error;
  if (!WriteImageFile(path, work_->Image(), &error)) {
    prompter_->FailureBox(error);
    return false;
  }
  work_->SetCurrentFile(path);
  work_->MarkSaved(path);
  UpdateTitle(path);
  return true;
}

AppSettings TMainForm::CurrentSettings() const {
  AppSettings s;
  s.left = x();
  s.top = y();
  s.comPort = work_->ComPort();
  s.userName = work_->LoginUserName();
  s.lastFile = work_->CurrentFile();
  s.lastModem = work_->LastModem();
  s.lastDataLogExport = work_->LastDataLogExport();
  s.archiveFile = work_->ArchiveFile();
  s.archiveBackup = work_->ArchiveBackup();
  return s;
}

void TMainForm::CloseQuery() {
  if (closeQueried_) return;
  closeQueried_ = true;
  if (work_->Modified() && prompter_->YesNoBox("Contains unsaved data.\n\nSave before exit?", Prompter::Yes)) SaveBtnClick();
  WriteSettings(SettingsFilePath(), CurrentSettings(), programUserName_->text());
}

void TMainForm::closeEvent(QCloseEvent *e) {
  CloseQuery();
  e->accept();
}

void TMainForm::ComBtnClick(int n) {
  QAction *item = n >= 1 && n <= int(menu_.com.size()) ? menu_.com[n - 1] : nullptr;
  if (!item) {
    prompter_->InternalError("Main", __LINE__);
    return;
  }
  item->setChecked(true);
  work_->SetComPort(item->text().remove('&'));
}

namespace {
// The menu item a main-window key runs, or nullptr: every function key and
// shortcut of the main window, so that each passes the access check below
// rather than the menu's own shortcut handling.
QAction *MainMenu::*FormKeyItem(int key, Qt::KeyboardModifiers modifiers) {
  const bool alt = modifiers & Qt::AltModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  QAction *MainMenu::*item = nullptr;
  if (alt && shift) {
    if (key == Qt::Key_D) item = &MainMenu::serviceLogWindow;
    else if (key == Qt::Key_F) item = &MainMenu::serviceFileLog;
  } else if (shift) {
    if (key == Qt::Key_F9) item = &MainMenu::writeMachineData;
  } else if (!alt) {
    switch (key) {
      case Qt::Key_F2: item = &MainMenu::load; break;
      case Qt::Key_F3: item = &MainMenu::save; break;
      case Qt::Key_F4: item = &MainMenu::dataLog; break;
      case Qt::Key_F6: item = &MainMenu::errorLog; break;
      case Qt::Key_F7: item = &MainMenu::checkAllPrograms; break;
      case Qt::Key_F8: item = &MainMenu::readAllData; break;
      case Qt::Key_F9: item = &MainMenu::writeConfiguration; break;
      case Qt::Key_F10: item = &MainMenu::ioTest; break;
      case Qt::Key_F12: item = &MainMenu::setup; break;
      default: break;
    }
  }
  return item;
}
}  // namespace

bool TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  QAction *MainMenu::*item = FormKeyItem(key, modifiers);
  if (!item) return false;
  RunFromKey(menu_.*item);
  return true;
}

void TMainForm::RunFromKey(QAction *item) {
  // The access check of the menu: the access table shows or hides the item
  // (all shown until the first login). A hidden item's row says what its
  // key does.
  if (!item->isVisible()) {
    switch (KeyOnHiddenItem(item->objectName())) {
      case HiddenItemKey::Runs: break;
      case HiddenItemKey::NeedsServiceLogin:
        prompter_->Ask(Prompter::Icon::Information, Login::kWriteNeedsServiceLogin, Prompter::Ok);
        return;
      case HiddenItemKey::NoKey: return;
    }
  }
  // A hidden action reports itself disabled, but trigger() still runs it
  // unless it was disabled itself: an item whose window is not part of the
  // tool yet does nothing, shown or hidden.
  item->trigger();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress)
    return QMainWindow::eventFilter(watched, e);
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w || w->window() != this || QApplication::activeModalWidget())
    return QMainWindow::eventFilter(watched, e);
  auto *k = static_cast<QKeyEvent *>(e);
  if (!FormKeyItem(k->key(), k->modifiers())) return false;
  if (e->type() == QEvent::ShortcutOverride) {
    // Claim the key before any shortcut sees it; it arrives as a key press.
    e->accept();
    return true;
  }
  return FormKeyDown(k->key(), k->modifiers());
}
