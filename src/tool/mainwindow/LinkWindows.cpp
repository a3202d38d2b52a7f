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

namespace {
// Enables the item and runs `handler` when it is chosen.
template <typename Handler>
void Wire(TMainForm *main, const char *item, QObject *receiver, Handler handler) {
  if (QAction *a = main->Action(item)) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, receiver, handler);
  }
}
}  // namespace

void SetUpLinkWindows(TMainForm *main) {
  Workspace &work = main->Work();
  auto *modem = new TModemForm(work, main);
  auto *debug = new TDebugForm(work, main);
  auto *fileLog = new TFileLogForm(work, main);

  Wire(main, "ModemConnectBtn", modem, [modem] { modem->Run(); });
  Wire(main, "ModemDisconnectBtn", modem, [modem] { modem->ModemDisconnect(); });
  if (QAction *a = main->Action("ModemDisconnectBtn")) a->setEnabled(false);  // until online
  Wire(main, "ResetKT750Btn", modem, [modem] { modem->ResetKT750BtnClick(); });
  Wire(main, "ServiceLogWindowBtn", debug, [debug] { debug->ShowFromMenu(); });
  Wire(main, "LogWindowBtn", debug, [debug] { debug->ShowFromMenu(); });
  Wire(main, "ServiceFileLogBtn", fileLog, [fileLog] { fileLog->ShowFromMenu(); });
  Wire(main, "FileLogBtn", fileLog, [fileLog] { fileLog->ShowFromMenu(); });

  auto *disconnect = main->findChild<QPushButton *>("ModemDisconnectBtn2");
  if (disconnect) QObject::connect(disconnect, &QPushButton::clicked, modem, [modem] { modem->ModemDisconnect(); });
  // The online row makes the main window taller while a call lasts; when
  // the call has ended the window gives the band back: the height it had
  // offline, once the row's label is cleared too and the layouts settled.
  struct OnlineState {
    bool online = false;
    int offlineHeight = -1;
  };
  auto state = std::make_shared<OnlineState>();
  QObject::connect(modem, &TModemForm::ConnectedChanged, main, [main, disconnect, state](bool connected) {
    if (QAction *a = main->Action("ModemConnectBtn")) a->setEnabled(!connected);
    if (QAction *a = main->Action("ModemDisconnectBtn")) a->setEnabled(connected);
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
  auto *online = main->findChild<QLabel *>("OnlineLabel");
  if (online) QObject::connect(modem, &TModemForm::OnlineLabelChanged, online, &QLabel::setText);
}

ToolLink *SetUpLink(TMainForm *main) {
  auto *link = new ToolLink(main->Work(), main);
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
    QObject::connect(trace, &QAction::triggered, link, [link] { link->TraceBtnClick(); });
    QList<QAction *> comItems;
    for (int n = 1; n <= 8; ++n) comItems << main->Action(QString("COM%1Btn").arg(n));
    link->SetMenuItems(comItems, sim, trace);
    menu->setToolTipsVisible(true);
    QObject::connect(menu, &QMenu::aboutToShow, link, &ToolLink::ShowDevices);
  }
  link->ShowDevices();
  if (QCoreApplication::arguments().contains("--simulator")) link->UseSimulator(true);
  return link;
}
