#pragma once
// The main window's serial link: the port (a real device or the built-in
// simulator), the link state, the transfer dialog and the menu items that
// use them.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "link/SerialLink.h"

class HayesModem;
class MainUnit;
class QAction;
class QtSerialDevice;
class SimulatedLine;
class TMainForm;
class TReadWriteForm;
class ToolLink;
ToolLink *SetUpLink(TMainForm *main);

class ToolLink : public QObject {
  Q_OBJECT
 public:
  explicit ToolLink(TMainForm *main);
  ~ToolLink() override;

  SerialLink &Link() { return link_; }
  TReadWriteForm &ReadWriteForm();
  QtSerialDevice &Port() { return *port_; }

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

  // Menu handlers.
  void ReadAllDataBtnClick();
  void WriteConfigurationBtnClick();
  void WriteMachineDataBtnClick();

 private:
  friend ToolLink *SetUpLink(TMainForm *main);
  void ChooseDevice();
  void ShowDevices();

  TMainForm *main_;
  std::unique_ptr<QtSerialDevice> port_;
  std::unique_ptr<MainUnit> unit_;
  std::unique_ptr<HayesModem> simModem_;
  std::unique_ptr<SimulatedLine> simLine_;
  SerialLink link_;
  QPointer<TReadWriteForm> readWriteForm_;
  QAction *simulatorItem_ = nullptr;
  bool simulator_ = false;
};

// Builds the main window's link and wires its menu items; called once from
// the main window's constructor. "--simulator" among the program's
// arguments selects the built-in controller.
ToolLink *SetUpLink(TMainForm *main);
