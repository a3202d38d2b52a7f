#pragma once
// The log window "Debug": the controller's debug text as it arrives, each
// line with the seconds since the window's time origin. While shown and not
// on hold it listens under PortUserLogWindow (never the link's active user)
// and sends the selection mask once a second.
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "link/SerialLink.h"
#include "link/TrafficLog.h"
#include "tool/app/Workspace.h"

class QCheckBox;
class QPlainTextEdit;
class QTimer;
class TDebugSelectionBoxes;

class TDebugForm : public QWidget, public LinkUser {
  Q_OBJECT
 public:
  explicit TDebugForm(Workspace &work, QWidget *parent = nullptr);
  ~TDebugForm() override;

  // "Log window": placed over the main window and shown.
  void ShowFromMenu();
  void HoldBtnClick();
  void TimerTimer();
  // Delete in the memo: cleared, the receiver reset, the clock restarted.
  void ClearMemo();
  void LogChar(std::uint8_t b) override;
  // The mask the boxes give.
  std::uint16_t Mask() const;

  QPlainTextEdit *Memo;
  QCheckBox *HoldBtn;
  TDebugSelectionBoxes *Selection;
  QTimer *Timer;
  // The process clock in milliseconds (replaceable in tests).
  std::function<qint64()> clockMs;

 protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  // Escape closes the window from whichever control has the focus.
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  // Appends at the end of the memo; a text starting a new line adds no empty
  // line to an empty memo.
  void Append(QString text);

  Workspace &work_;
  DebugLogText text_;
  bool listening_ = false;
};
