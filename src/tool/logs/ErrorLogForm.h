#pragma once
// The error log view "Nordvask - Error log": the logged entries or the
// errors present now, as the controller's error log region holds them; the
// region is read from the controller with "Update" and the log is cleared in
// the controller with "Clear error log".
#include <QPointer>
#include <QWidget>
#include <functional>

#include "link/SerialLink.h"

class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class Workspace;

class TErrorLogForm : public QWidget, public LinkUser {
  Q_OBJECT
 public:
  explicit TErrorLogForm(Workspace &work, QWidget *parent = nullptr);
  ~TErrorLogForm() override;

  // The logged entries or the current error state, from the image.
  void RefreshErrorView();
  // Places the view over the main window and shows it.
  void ShowView();

  void UpdateBtnClick();
  void ClearErrorLogBtnClick();
  // The response supervision of the clearing expired.
  void ResponseTimerTimer();

  // Runs the block transfer's error log read (modal); set by the main window.
  std::function<void()> ReadErrorLog;

  QPlainTextEdit *Memo;
  QRadioButton *ErrorLogBtn;
  QRadioButton *CurrentErrorStateBtn;
  QPushButton *UpdateBtn;
  QPushButton *ClearErrorLogBtn;
  QTimer *ResponseTimer;

  // LinkUser
  void HandleAck() override;

 protected:
  void showEvent(QShowEvent *e) override;
  void changeEvent(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void ShowLines(const QStringList &lines);
  void ApplyAccessLevel(int level);
  bool OverModem() const;

  Workspace &work_;
  // Null once the workspace is gone (the main window destroys it before
  // its child windows); the destructor then leaves the link alone.
  QPointer<Workspace> workAlive_;
  bool clearing_ = false;  // a ClearErrorLog waits for its acknowledgement
};
