#include "tool/link/LinkWindows.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "tool/app/MainForm.h"
#include "tool/link/DebugForm.h"
#include "tool/link/FileLogForm.h"
#include "tool/link/ModemForm.h"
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
