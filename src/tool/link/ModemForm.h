#pragma once
// The modem dialog "Modem connect": the number to dial, "GSM modem", Call
// and Cancel. It runs the modem dialogue of the core (ModemDialogue) with its
// 100 ms timer, is the link's modem user, and stays alive while the
// connection is online: the main window shows the online time and a
// "Disconnect" button through the signals below. "Reset KT750" is sent over
// the connection from here too.
#include <QDialog>

#include "link/Modem.h"
#include "tool/app/Workspace.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TModemForm : public QDialog, public LinkModem {
  Q_OBJECT
 public:
  explicit TModemForm(Workspace &work, QWidget *parent = nullptr);

  // "Modem connect...": placed over the main window, reset, shown modally.
  void Run();
  // Placement and reset without showing (Run does both, then exec()).
  void PlaceOverMainWindow();
  // "Modem disconnect", the main window's "Disconnect".
  void ModemDisconnect() { Dialogue().ModemDisconnect(); }
  // "Reset KT750": only online; after the warning, six ResetController
  // frames, and 500 ms later the disconnect.
  void ResetKT750BtnClick();
  void CallBtnClick();
  void CancelBtnClick() { Dialogue().Cancel(); }

  QLabel *Label1;
  QLineEdit *NumberEdit;
  QPushButton *CallBtn;
  QPushButton *CancelBtn;
  QCheckBox *GSMCheckBox;
  QTimer *Timer;
  QTimer *SettleTimer;  // the pause between the claim and the first AT command
  QTimer *ResetDelayTimer;  // "Reset KT750": the pause before the disconnect

  // ModemEffects
  void StartTimer(int intervalMs) override;
  void StopTimer() override;
  void StartSettleWait(int ms) override;
  void SetCaption(const QString &caption) override { setWindowTitle(caption); }
  void ShowError(const QString &text) override;
  void ShowPortError(const QString &text) override { work_.prompter().FailureBox(text); }
  void CloseDialog() override;
  void SetDialControlsEnabled(bool enabled) override;
  void SetNumberText(const QString &number) override;
  void SetConnected(bool connected) override { emit ConnectedChanged(connected); }
  void SetOnlineLabel(const QString &text) override { emit OnlineLabelChanged(text); }
  QString LastModem() const override { return work_.LastModem(); }
  void SetLastModem(const QString &number) override { work_.SetLastModem(number); }

 signals:
  // Connected: "Modem connect..." off, "Modem disconnect" on, "Disconnect"
  // shown; the reverse when the connection is gone.
  void ConnectedChanged(bool connected);
  // The main window's OnlineLabel.
  void OnlineLabelChanged(const QString &text);

 protected:
  // Escape and the window's close button act as Cancel.
  void reject() override;

 private:
  Workspace &work_;
  bool closing_ = false;
};
