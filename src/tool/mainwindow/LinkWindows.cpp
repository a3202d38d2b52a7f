#include "tool/mainwindow/LinkWindows.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "tool/mainwindow/MainForm.h"
#include "tool/link/DebugForm.h"
#include "tool/link/FileLogForm.h"
#include "tool/link/ModemForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/widgets/MenuItems.h"

namespace {
// The modem dialog, wired to the main window's online row and its items.
TModemForm *BuildModemWindow(TMainForm *main) {
  auto *modem = new TModemForm(main->Work(), main);
  QPushButton *disconnect = main->DisconnectButton();
  // The online row makes the main window taller while a call lasts; when
  // the call has ended the window gives the band back: the height it had
  // offline, once the row's label is cleared too and the layouts settled.
  struct OnlineState {
    bool online = false;
    int offlineHeight = -1;
  };
  auto state = std::make_shared<OnlineState>();
  QAction *connectItem = main->Menu().modemConnect, *disconnectItem = main->Menu().modemDisconnect;
  QObject::connect(modem, &TModemForm::ConnectedChanged, main,
                   [main, connectItem, disconnectItem, disconnect, state](bool connected) {
    connectItem->setEnabled(!connected);
    disconnectItem->setEnabled(connected);
    if (disconnect) disconnect->setVisible(connected);
    if (connected) {
      if (!state->online && state->offlineHeight < 0) state->offlineHeight = main->height();
      state->online = true;
      return;
    }
    if (!state->online) {
      state->offlineHeight = main->height();  // the dialogue's reset: still offline
      return;
    }
    state->online = false;
    QTimer::singleShot(0, main, [main, state] {
      if (QLayout *l = main->layout()) l->activate();
      const int fit = std::max(state->offlineHeight, main->minimumSizeHint().height());
      if (main->height() > fit) main->resize(main->width(), fit);
      state->offlineHeight = main->height();
    });
  });
  QObject::connect(modem, &TModemForm::OnlineLabelChanged, main->OnlineLabel(), &QLabel::setText);
  return modem;
}
}  // namespace

void SetUpLinkWindows(TMainForm *main) {
  // Each window is built when it is first opened.
  Workspace &work = main->Work();
  main->AddLazyWindow("ModemForm", [main] { return BuildModemWindow(main); });
  main->AddLazyWindow("DebugForm", [main, &work] { return new TDebugForm(work, main); });
  main->AddLazyWindow("FileLogForm", [main, &work] { return new TFileLogForm(work, main); });
  const auto modem = [main] { return static_cast<TModemForm *>(main->Window("ModemForm")); };
  const auto debug = [main] { return static_cast<TDebugForm *>(main->Window("DebugForm")); };
  const auto fileLog = [main] { return static_cast<TFileLogForm *>(main->Window("FileLogForm")); };

  const MainMenu &menu = main->Menu();
  main->WirePortCommand(menu.modemConnect, PortCommand::ModemConnect, main, [modem] { modem()->Run(); });
  main->WireItem(menu.modemDisconnect, main, [modem] { modem()->ModemDisconnect(); });
  menu.modemDisconnect->setEnabled(false);  // until online
  main->WirePortCommand(menu.resetKT750, PortCommand::ResetKT750, main, [modem] { modem()->ResetKT750BtnClick(); });
  main->WireItem(menu.serviceLogWindow, main, [debug] { debug()->ShowFromMenu(); });
  main->WireItem(menu.logWindow, main, [debug] { debug()->ShowFromMenu(); });
  main->WireItem(menu.serviceFileLog, main, [fileLog] { fileLog()->ShowFromMenu(); });
  main->WireItem(menu.fileLog, main, [fileLog] { fileLog()->ShowFromMenu(); });
  if (QPushButton *disconnect = main->DisconnectButton())
    QObject::connect(disconnect, &QPushButton::clicked, main, [modem] { modem()->ModemDisconnect(); });
}

ToolLink *SetUpLink(TMainForm *main) {
  auto *link = new ToolLink(main->Work(), main);
  const MainMenu &menu = main->Menu();
  main->WirePortCommand(menu.readAllData, PortCommand::ReadAllData, link, [link] { link->ReadAllDataBtnClick(); });
  main->WirePortCommand(menu.writeConfiguration, PortCommand::WriteConfiguration, link,
                        [link] { link->WriteConfigurationBtnClick(); });
  main->WirePortCommand(menu.writeMachineData, PortCommand::WriteMachineData, link,
                        [link] { link->WriteMachineDataBtnClick(); });

  // "Write changed blocks only" after the two writes: F9 and Shift+F9 then
  // read the range first and write only the blocks that differ.
  auto *changed = new QAction("Write changed blocks only", main);
  changed->setObjectName("ChangedOnlyBtn");
  changed->setCheckable(true);
  changed->setStatusTip("Writes read the controller first and send only the blocks that differ");
  InsertAfter(menu.controller, changed, menu.writeMachineData);
  QObject::connect(changed, &QAction::toggled, link, [link](bool on) { link->ReadWriteForm().SetChangedOnly(on); });

  // "Simulator" joins the COM items in the "Data connection" menu.
  auto *sim = new QAction("Simulator", main);
  sim->setObjectName("SimulatorBtn");
  sim->setCheckable(true);
  sim->setToolTip("The built-in KT750 controller");
  sim->setStatusTip("Simulator: the built-in KT750 controller");
  InsertAfter(menu.connection, sim, menu.com.back());
  menu.com.front()->actionGroup()->addAction(sim);
  QObject::connect(sim, &QAction::triggered, link, [link] { link->UseSimulator(true); });
  for (QAction *com : menu.com) QObject::connect(com, &QAction::triggered, link, [link] { link->UseSimulator(false); });
  // "Trace to file..." after the COM items and the simulator.
  auto *trace = new QAction("Trace to file...", main);
  trace->setObjectName("TraceBtn");
  trace->setCheckable(true);
  trace->setStatusTip("Writes every byte through the serial port, both ways, with time stamps to a file");
  InsertAfter(menu.connection, trace, sim);
  QObject::connect(trace, &QAction::triggered, link, [link] { link->TraceBtnClick(); });
  link->SetMenuItems(QList<QAction *>(menu.com.begin(), menu.com.end()), sim, trace);
  menu.connection->setToolTipsVisible(true);
  QObject::connect(menu.connection, &QMenu::aboutToShow, link, &ToolLink::ShowDevices);
  link->ShowDevices();
  if (QCoreApplication::arguments().contains("--simulator")) link->UseSimulator(true);
  return link;
}
