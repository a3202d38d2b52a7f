#pragma once
// The main window's serial link: the port (a real device or the built-in
// simulator), the link state, the transfer dialog and the menu items that
// use them.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "link/SerialLink.h"
#include "link/TracingDevice.h"

class HayesModem;
class MainUnit;
class QAction;
class QWidget;
class QtSerialDevice;
class SimulatedLine;
class TReadWriteForm;
class Workspace;

class ToolLink : public QObject {
  Q_OBJECT
 public:
  // parent: the main window, which also parents the transfer dialog.
  ToolLink(Workspace &work, QWidget *parent);
  ~ToolLink() override;

  SerialLink &Link() { return link_; }
  // The transfer dialog, built at its first use.
  TReadWriteForm &ReadWriteForm();
  // Runs `watch` on the transfer dialog once it is built (at once when it
  // is).
  void WatchTransfers(std::function<void(TReadWriteForm &)> watch);
  QtSerialDevice &Port() { return *port_; }
  // The device the port opens: the COM device or the simulator's line (the
  // link itself talks to it through the serial trace).
  SerialDevice *ChosenDevice() const { return trace_.Inner(); }

  // Connects the port to the built-in controller instead of the COM device.
  void UseSimulator(bool on);
  bool SimulatorActive() const { return simulator_; }
  // The emulator behind the "Simulator" item (created on first use).
  MainUnit &Simulator();
  // The modem in front of it: the simulated line goes through it while the
  // port is in modem line control (a modem connection is being made or up).
  HayesModem &SimulatorModem();
  // The device a COM name opens; the Ports section of KT750.ini by default.
  std::function<QString(const QString &comPort)> deviceFor;

  // The serial trace: every byte through the port, both ways, into a file
  // (kt750-tool --trace FILE, or "Trace to file..." in the Data connection
  // menu). False with the reason when the file cannot be written.
  bool StartTrace(const QString &path, QString *error);
  void StopTrace();
  bool Tracing() const { return trace_.Tracing(); }
  // "Trace to file...": asks for a file and starts the trace, or stops it.
  void TraceBtnClick();
  // The items the link keeps current: the COM items (their device shown as
  // tool tip), "Simulator" and "Trace to file..." (checked while in use).
  void SetMenuItems(const QList<QAction *> &comItems, QAction *simulator, QAction *trace);
  // Shows each COM item's device; the simulator keeps its check.
  void ShowDevices();
  // Menu handlers.
  void ReadAllDataBtnClick();
  void WriteConfigurationBtnClick();
  void WriteMachineDataBtnClick();
  // Runs before every write once the editors are stored (the plant
  // archive's backup read); false stops the write.
  std::function<bool()> beforeWrite;

 private:
  void ChooseDevice();

  Workspace &work_;
  QList<QAction *> comItems_;
  std::unique_ptr<QtSerialDevice> port_;
  std::unique_ptr<MainUnit> unit_;
  std::unique_ptr<HayesModem> simModem_;
  std::unique_ptr<SimulatedLine> simLine_;
  TracingDevice trace_;  // always the link's device; the chosen device sits behind it
  SerialLink link_;
  QPointer<TReadWriteForm> readWriteForm_;
  QWidget *dialogParent_;
  QString logFilePath_;  // the transfer log, in the working directory of the start
  std::vector<std::function<void(TReadWriteForm &)>> watchers_;
  QAction *simulatorItem_ = nullptr;
  QAction *traceItem_ = nullptr;
  bool simulator_ = false;
};
