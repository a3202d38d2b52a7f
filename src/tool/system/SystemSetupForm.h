#pragma once
// The maker's commissioning window "Kestrel system setup": the main unit's
// identity in the image header (serial number, production year and week)
// and "System reset", which sets the controller's clock to the PC's, makes a
// new image carrying the identity, deletes the controller's data log (the
// key handshake with its wait dialog) and, 100 ms after the last progress
// frame, writes the configuration area 0x0000-0x0FFF with verification.
#include <QWidget>
#include <functional>

#include "link/SerialLink.h"
#include "logs/DataLogDeletion.h"
#include "tool/app/Workspace.h"

class QLineEdit;
class QPushButton;
class QTimer;
class TWaitForm;

namespace SystemSetupText {
constexpr const char *kCaption = "Kestrel system setup";
constexpr const char *kDeleting = "Deleting Data log.";
constexpr const char *kNotInteger = "'%s' is not a valid integer value";
}  // namespace SystemSetupText

class TSystemSetupForm : public QWidget, public LinkUser, public DataLogDeletionEffects {
  Q_OBJECT
 public:
  // The sequence: 0 clock being set, 1 first delete command sent, 2
  // deleting, 3 deleted (the pause before the write).
  enum ResetStateType { ResetClock = 0, ResetFirstDelete = 1, ResetDeleting = 2, ResetDeleted = 3 };
  static constexpr int kResponseMs = 1000;
  static constexpr int kWritePauseMs = 100;

  explicit TSystemSetupForm(Workspace &work, QWidget *parent = nullptr);
  ~TSystemSetupForm() override;

  // "System setup" (maker menu): placed over the main window and shown.
  void ShowFromMenu();
  // Activation: the identity fields from the image header.
  void FormActivate();
  void SystemResetBtnClick();
  void CloseBtnClick();
  void ResponseTimerTimer();

  // LinkUser
  void HandleAck() override;
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override;

  // DataLogDeletionEffects
  void SendFrame(const QByteArray &payload) override;
  void StartTimeout(int ms) override;
  void StopTimeout() override;
  void DeletionProgress(int position) override;
  void DeletionCompleted() override;
  void DeletionTimedOut() override;

  ResetStateType ResetState = ResetClock;
  bool SequenceRunning() const { return running_; }
  const DataLogDeletion &Deletion() const { return deletion_; }

  QPushButton *SystemResetBtn;
  QLineEdit *SerialEdit;
  QLineEdit *YearEdit;
  QLineEdit *WeekEdit;
  QLineEdit *SystemDateEdit;
  QLineEdit *SystemTimeEdit;
  QPushButton *CloseBtn;
  QTimer *ResponseTimer;
  TWaitForm *WaitForm;

  // The PC clock (replaceable in tests).
  std::function<QDateTime()> now;
  // The key source of the deletion (replaceable in tests).
  std::function<std::uint32_t()> random;
  // Starts the block transfer engine's system setup write of the image's
  // first 4,096 bytes (set by the main window; tests replace it).
  std::function<void()> writeSystemSetup;

 protected:
  bool event(QEvent *e) override;

 private:
  // The sequence ends with the box "No response from KT750 controller.".
  void Fail();

  Workspace &work_;
  DataLogDeletion deletion_;
  bool running_ = false;
  // The identity checked when "System reset" was pressed.
  QString serial_;
  int year_ = 0;
  int week_ = 0;
};
