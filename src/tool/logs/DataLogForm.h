#pragma once
// The data log view "Nordvask - Information": the counters of the data log
// added up over a range of months for one machine or for all machines, a
// chart of the months, the text export and the deletion of the data log in
// the controller.
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "link/SerialLink.h"
#include "logs/DataLogDeletion.h"
#include "logs/DataLogSums.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class TDataLogChart;
class TWaitForm;
class Workspace;

class TDataLogForm : public QWidget, public LinkUser, public DataLogDeletionEffects {
  Q_OBJECT
 public:
  explicit TDataLogForm(Workspace &work, QWidget *parent = nullptr);
  ~TDataLogForm() override;

  // Period lists from the image's data log (called on every new image and
  // after a deletion); ends with RefreshDataLogView.
  void RebuildPeriodList();
  // The sums of the selected machines and months; nothing while hidden.
  void RefreshDataLogView();
  // Places the view over the main window and shows it.
  void ShowView();

  // Buttons.
  void ClearDataLogBtnClick();
  void ExportBtnClick();
  // The response supervision of the deletion expired.
  void ResponseTimerTimer();

  // The slots of the oldest and the newest period (-1: no valid period).
  int OldestSlot() const { return periods_.oldest; }
  int NewestSlot() const { return periods_.newest; }
  const DataLogDeletion &Deletion() const { return *deletion_; }
  // Sources of the deletion key and of the export's date (tests replace them).
  std::function<std::uint32_t()> KeySource;
  std::function<QDate()> Today;

  QComboBox *MachineNoComboBox;
  QComboBox *FromComboBox;
  QComboBox *ToComboBox;
  QGroupBox *TriggerLogGroupBox;
  QLabel *NoTriggerLogData;
  QGroupBox *VolumeLogGroupBox;
  QLabel *NoVolumeLogData;
  QLabel *TotalWashCount;
  QPushButton *ClearDataLogBtn;
  QPushButton *ExportBtn;
  QTimer *ResponseTimer;
  TDataLogChart *Chart;
  TWaitForm *WaitForm;

  // LinkUser
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override;
  void HandleAck() override;

  // DataLogDeletionEffects
  void SendFrame(const QByteArray &payload) override;
  void StartTimeout(int ms) override;
  void StopTimeout() override;
  void DeletionProgress(int position) override;
  void DeletionCompleted() override;
  void DeletionTimedOut() override;

 protected:
  void showEvent(QShowEvent *e) override;
  void changeEvent(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void Build();
  void ApplyAccessLevel(int level);
  // The numbered label prefix+row; InternalError when it is missing.
  QLabel *Label(const char *prefix, int row, int line);
  int SelectedMachine() const;  // 1..8, 0 for "All" or none
  bool Overmodem() const;

  Workspace &work_;
  // Null once the workspace is gone (the main window destroys it before
  // its child windows); the destructor then leaves the link alone.
  QPointer<Workspace> workAlive_;
  DataLogPeriods periods_;
  std::unique_ptr<DataLogDeletion> deletion_;
  bool rebuilding_ = false;
};
