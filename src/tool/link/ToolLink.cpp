#include "tool/link/ToolLink.h"

#include <QAction>
#include <QDir>
#include <QThread>

#include "app/Settings.h"
#include "link/PortNames.h"
#include "port/QtSerialDevice.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"
#include "tool/app/Workspace.h"
#include "tool/link/ReadWriteForm.h"

namespace {
constexpr unsigned long kClaimWaitMs = 100;
constexpr const char *kTraceTitle = "Trace to file";
constexpr const char *kTraceFilter = "Serial trace (*.txt)|*.txt|Any file (*.*)|*.*";
}  // namespace

ToolLink::ToolLink(Workspace &work, QWidget *parent)
    : QObject(parent), work_(work), port_(std::make_unique<QtSerialDevice>()) {
  deviceFor = [](const QString &comPort) { return ComPortDevice(comPort, SettingsFilePath()); };
  trace_.SetInner(port_.get());
  link_.SetDevice(&trace_);
  link_.beforeOpen = [this] { ChooseDevice(); };
  link_.showError = [this](const QString &text) { work_.prompter().FailureBox(text); };
  // A short settling pause after each claim, before the first command.
  link_.claimWait = [] { QThread::msleep(kClaimWaitMs); };
  work_.SetLink(&link_);
  dialogParent_ = parent;
  logFilePath_ = QDir::current().filePath("readwrite.log");
}

ToolLink::~ToolLink() {
  // The dialog is the main window's child but uses this link: it goes first.
  delete readWriteForm_;
  link_.SetDevice(nullptr);
}

TReadWriteForm &ToolLink::ReadWriteForm() {
  if (!readWriteForm_) {
    readWriteForm_ = new TReadWriteForm(work_, link_, dialogParent_);
    readWriteForm_->LogFilePath = logFilePath_;
    readWriteForm_->AccessLevel = work_.AccessLevel();
    for (const auto &watch : watchers_) watch(*readWriteForm_);
  }
  return *readWriteForm_;
}

void ToolLink::WatchTransfers(std::function<void(TReadWriteForm &)> watch) {
  if (readWriteForm_) watch(*readWriteForm_);
  watchers_.push_back(std::move(watch));
}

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
    port_->SetDeviceName(deviceFor(work_.ComPort()));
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
  const QString path = work_.prompter().SaveFileName(dialog);
  QString error;
  if (path.isEmpty()) {
    if (traceItem_) traceItem_->setChecked(false);
  } else if (!StartTrace(path, &error)) {
    work_.prompter().FailureBox(error);
  }
}

void ToolLink::SetMenuItems(const QList<QAction *> &comItems, QAction *simulator, QAction *trace) {
  comItems_ = comItems;
  simulatorItem_ = simulator;
  traceItem_ = trace;
}

void ToolLink::ShowDevices() {
  for (int n = 1; n <= comItems_.size(); ++n) {
    const QString device = deviceFor(QString("COM%1").arg(n));
    comItems_[n - 1]->setToolTip(device);
    comItems_[n - 1]->setStatusTip(QString("COM%1: %2").arg(n).arg(device));
  }
  // The COM items are checked by the settings too; the simulator, chosen
  // for this run only, keeps its check.
  if (simulator_ && simulatorItem_) simulatorItem_->setChecked(true);
}

void ToolLink::ReadAllDataBtnClick() {
  // A completed read replaces the image: unsaved edits get the same question
  // as before a load or a new image, and stay when the user keeps them.
  if (work_.Modified() && work_.prompter().WarningBox("The program contains unsaved data!")) return;
  ReadWriteForm().ReadAllData();
}

void ToolLink::WriteConfigurationBtnClick() {
  if (!work_.CheckEditors()) return;
  work_.StoreEditors();
  if (beforeWrite && !beforeWrite()) return;
  ReadWriteForm().WriteConfiguration();
}

void ToolLink::WriteMachineDataBtnClick() {
  if (!work_.CheckEditors()) return;
  work_.StoreEditors();
  if (beforeWrite && !beforeWrite()) return;
  ReadWriteForm().WriteMachineData();
}
