#include "tool/link/ToolLink.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QThread>

#include "app/Settings.h"
#include "link/PortNames.h"
#include "port/QtSerialDevice.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"
#include "tool/app/MainForm.h"
#include "tool/link/ReadWriteForm.h"

namespace {
constexpr unsigned long kClaimWaitMs = 100;
constexpr const char *kTraceTitle = "Trace to file";
constexpr const char *kTraceFilter = "Serial trace (*.txt)|*.txt|Any file (*.*)|*.*";
}  // namespace

ToolLink::ToolLink(TMainForm *main) : QObject(main), main_(main), port_(std::make_unique<QtSerialDevice>()) {
  deviceFor = [](const QString &comPort) { return ComPortDevice(comPort, SettingsFilePath()); };
  trace_.SetInner(port_.get());
  link_.SetDevice(&trace_);
  link_.beforeOpen = [this] { ChooseDevice(); };
  link_.showError = [this](const QString &text) { main_->prompter().FailureBox(text); };
  // A short settling pause after each claim, before the first command.
  link_.claimWait = [] { QThread::msleep(kClaimWaitMs); };
  main->Work().SetLink(&link_);
  readWriteForm_ = new TReadWriteForm(main->Work(), link_, main);
}

ToolLink::~ToolLink() {
  // The dialog is the main window's child but uses this link: it goes first.
  delete readWriteForm_;
  link_.SetDevice(nullptr);
}

TReadWriteForm &ToolLink::ReadWriteForm() { return *readWriteForm_; }

MainUnit &ToolLink::Simulator() {
  if (!unit_) {
    unit_ = std::make_unique<MainUnit>();
    simModem_ = std::make_unique<HayesModem>(*unit_);
    simLine_ = std::make_unique<SimulatedLine>(*unit_);
    simLine_->AttachModem(simModem_.get());
  }
  return *unit_;
}

HayesModem &ToolLink::SimulatorModem() {
  Simulator();
  return *simModem_;
}

void ToolLink::UseSimulator(bool on) {
  simulator_ = on;
  if (simulatorItem_) simulatorItem_->setChecked(on);
  if (!trace_.IsOpen()) ChooseDevice();
}

void ToolLink::ChooseDevice() {
  // Called while the port is closed: the next open uses the chosen device.
  if (simulator_) {
    Simulator();
    trace_.SetInner(simLine_.get());
  } else {
    port_->SetDeviceName(deviceFor(main_->ComPort()));
    trace_.SetInner(port_.get());
  }
}

bool ToolLink::StartTrace(const QString &path, QString *error) {
  const bool started = trace_.StartTrace(path, false, error);
  if (traceItem_) traceItem_->setChecked(started);
  return started;
}

void ToolLink::StopTrace() {
  trace_.StopTrace();
  if (traceItem_) traceItem_->setChecked(false);
}

void ToolLink::TraceBtnClick() {
  if (trace_.Tracing()) {
    StopTrace();
    return;
  }
  Prompter::FileDialog dialog{kTraceTitle, QDir::current().filePath("kt750-trace.txt"), kTraceFilter, "txt", true};
  const QString path = main_->prompter().SaveFileName(dialog);
  QString error;
  if (path.isEmpty()) {
    if (traceItem_) traceItem_->setChecked(false);
  } else if (!StartTrace(path, &error)) {
    main_->prompter().FailureBox(error);
  }
}

void ToolLink::ShowDevices() {
  for (int n = 1; n <= 8; ++n) {
    if (QAction *a = main_->Action(QString("COM%1Btn").arg(n))) {
      const QString device = deviceFor(QString("COM%1").arg(n));
      a->setToolTip(device);
      a->setStatusTip(QString("COM%1: %2").arg(n).arg(device));
    }
  }
  // The COM items are checked by the settings too; the simulator, chosen
  // for this run only, keeps its check.
  if (simulator_ && simulatorItem_) simulatorItem_->setChecked(true);
}

void ToolLink::ReadAllDataBtnClick() {
  // A completed read replaces the image: unsaved edits get the same question
  // as before a load or a new image, and stay when the user keeps them.
  if (main_->Work().Modified && main_->prompter().WarningBox("The program contains unsaved data!")) return;
  readWriteForm_->ReadAllData();
}

void ToolLink::WriteConfigurationBtnClick() {
  if (!main_->CheckEditors()) return;
  main_->StoreEditors();
  if (beforeWrite && !beforeWrite()) return;
  readWriteForm_->WriteConfiguration();
}

void ToolLink::WriteMachineDataBtnClick() {
  if (!main_->CheckEditors()) return;
  main_->StoreEditors();
  if (beforeWrite && !beforeWrite()) return;
  readWriteForm_->WriteMachineData();
}

ToolLink *SetUpLink(TMainForm *main) {
  auto *link = new ToolLink(main);
  struct Item {
    const char *name;
    void (ToolLink::*handler)();
  };
  const Item items[] = {{"ReadAllDataBtn", &ToolLink::ReadAllDataBtnClick},
                        {"WriteConfigurationBtn", &ToolLink::WriteConfigurationBtnClick},
                        {"WriteMachineDataBtn", &ToolLink::WriteMachineDataBtnClick}};
  for (const Item &item : items) {
    QAction *a = main->Action(item.name);
    if (!a) continue;
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, link, item.handler);
  }

  // "Write changed blocks only" after the two writes: F9 and Shift+F9 then
  // read the range first and write only the blocks that differ.
  if (QAction *writeMachines = main->Action("WriteMachineDataBtn")) {
    if (QMenu *controller = main->findChild<QMenu *>("ControllerMenu")) {
      auto *changed = new QAction("Write changed blocks only", main);
      changed->setObjectName("ChangedOnlyBtn");
      changed->setCheckable(true);
      changed->setStatusTip("Writes read the controller first and send only the blocks that differ");
      const QList<QAction *> items = controller->actions();
      const int after = int(items.indexOf(writeMachines));
      controller->insertAction(after + 1 < items.size() ? items[after + 1] : nullptr, changed);
      QObject::connect(changed, &QAction::toggled, link,
                       [link](bool on) { link->ReadWriteForm().ChangedOnly = on; });
    }
  }

  // "Simulator" joins the COM items in the "Data connection" menu.
  QAction *com1 = main->Action("COM1Btn");
  QAction *com8 = main->Action("COM8Btn");
  QMenu *menu = main->findChild<QMenu *>("DataConnectionMenu");
  if (com1 && com8 && menu) {
    auto *sim = new QAction("Simulator", main);
    sim->setObjectName("SimulatorBtn");
    sim->setCheckable(true);
    sim->setToolTip("The built-in KT750 controller");
    sim->setStatusTip("Simulator: the built-in KT750 controller");
    const QList<QAction *> items = menu->actions();
    const int after = int(items.indexOf(com8));
    menu->insertAction(after + 1 < items.size() ? items[after + 1] : nullptr, sim);
    if (com1->actionGroup()) com1->actionGroup()->addAction(sim);
    link->simulatorItem_ = sim;
    QObject::connect(sim, &QAction::triggered, link, [link] { link->UseSimulator(true); });
    for (int n = 1; n <= 8; ++n)
      if (QAction *a = main->Action(QString("COM%1Btn").arg(n)))
        QObject::connect(a, &QAction::triggered, link, [link] { link->UseSimulator(false); });
    // "Trace to file..." after the COM items and the simulator.
    auto *trace = new QAction("Trace to file...", main);
    trace->setObjectName("TraceBtn");
    trace->setCheckable(true);
    trace->setStatusTip("Writes every byte through the serial port, both ways, with time stamps to a file");
    const QList<QAction *> now = menu->actions();
    const int simAt = int(now.indexOf(sim));
    menu->insertAction(simAt + 1 < now.size() ? now[simAt + 1] : nullptr, trace);
    link->traceItem_ = trace;
    QObject::connect(trace, &QAction::triggered, link, [link] { link->TraceBtnClick(); });
    menu->setToolTipsVisible(true);
    QObject::connect(menu, &QMenu::aboutToShow, link, &ToolLink::ShowDevices);
  }
  link->ShowDevices();
  if (QCoreApplication::arguments().contains("--simulator")) link->UseSimulator(true);
  return link;
}
