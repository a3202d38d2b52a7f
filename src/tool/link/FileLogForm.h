#pragma once
// The file log "Log til file...": complete lines of the controller's debug
// text, with date and time, appended to a text file; lines containing "SYN"
// can be skipped. It listens under PortUserFileLog (never the link's active
// user) from checking "Log data" until unchecking it, also while hidden, but
// writes lines only while shown.
#include <QFile>
#include <QWidget>
#include <functional>

#include "link/SerialLink.h"
#include "link/TrafficLog.h"
#include "tool/app/Workspace.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TDebugSelectionBoxes;

class TFileLogForm : public QWidget, public LinkUser {
  Q_OBJECT
 public:
  static constexpr const char *kNoFile = "No log file chosen: choose one with the \"...\" button first.";

  explicit TFileLogForm(Workspace &work, QWidget *parent = nullptr);
  ~TFileLogForm() override;

  // "Log to file": placed over the main window and shown.
  void ShowFromMenu();
  void FileNameBtnClick();
  // "Log data" changed by the user.
  void LogDataCheckBoxClick();
  void TimerTimer();
  void LogChar(std::uint8_t b) override;
  std::uint16_t Mask() const;
  bool Logging() const { return file_.isOpen(); }

  QPushButton *FileNameBtn;
  QLabel *FileNameLabel;
  QCheckBox *LogDataCheckBox;
  QCheckBox *SYNFilterCheckBox;
  QLabel *LineCountLabel;
  QLabel *SkipCountLabel;
  TDebugSelectionBoxes *Selection;
  QTimer *Timer;
  // The time written on each line (replaceable in tests).
  std::function<QDateTime()> now;

 private:
  void StartLogging();
  void StopLogging();
  void WriteLine(const QByteArray &text);
  void ShowCounts();

  Workspace &work_;
  QFile file_;
  FileLogLines lines_;
};
