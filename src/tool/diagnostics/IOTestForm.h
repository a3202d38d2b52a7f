#pragma once
// The "I/O Test" window (F10): the controller's inputs live and its outputs
// by hand, polled every 100 ms, in three modes: Monitoring, Control outputs
// and Calibration, the pump calibration. The poll phases, the hold-off, the
// reply decoding and the calibration are core classes (IOTestMonitor,
// PumpCalibration); the window owns the timer, draws what they say and
// passes clicks, keys and replies on.
#include <QHash>
#include <QWidget>
#include <array>
#include <functional>

#include "diagnostics/IOTestMonitor.h"
#include "diagnostics/PumpCalibration.h"
#include "editing/MachineRecord.h"
#include "link/SerialLink.h"
#include "tool/app/Workspace.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class TIOTestForm : public QWidget, public LinkUser, public CalibrationEffects {
  Q_OBJECT
 public:
  static constexpr int kUpdateMs = 100;
  // Closing waits this long, so that the last SetOutputs leaves the port.
  static constexpr int kCloseWaitMs = 1000;

  explicit TIOTestForm(Workspace &work, QWidget *parent = nullptr);
  ~TIOTestForm() override;

  // "I/O Test" (F10): shown without blocking, placed over the main window,
  // in Monitoring.
  void ShowFromMenu();
  // The 100 ms timer's tick.
  void UpdateTimerTimer();
  // The machine chosen in MachineNoComboBox (also on every activation).
  void MachineNoComboBoxChange();
  // A mode radio button became checked.
  void ModeClick(IOTestMode mode);
  IOTestMode Mode() const { return monitor_.Mode; }
  // The pump names of the workspace into PumpName1..5 and PumpNameCal1..5.
  void UpdatePumpNames();

  // LinkUser: replies while the window is the link's active user.
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override;

  // The state behind the window, for tests.
  const IOTestMonitor &Monitor() const { return monitor_; }
  const PumpCalibration &Calibration() const { return calibration_; }

  QTimer *UpdateTimer = nullptr;
  // The wait on closing; tests replace it.
  std::function<void(int ms)> closeWait;

  // CalibrationEffects.
  void Send(const QByteArray &payload) override;
  void ShowState(const QString &text) override;
  void ShowFlowVolume(const QString &text) override;
  void FieldChanged(CalibrationField field, int pump) override;
  void SetRunEnabled(bool enabled) override;
  void SetSaveEnabled(bool enabled) override;
  void Notice(const QString &text) override;
  bool Ignored(const QString &text) override;

 protected:
  bool event(QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  enum class LabelStyle { OnOff, YesNo, Alarm };

  QWidget *BuildMachineGroup();
  QWidget *BuildCalibrationGroup();
  QWidget *BuildOutputsColumn();
  QPushButton *Toggle(const QString &name, QWidget *parent);
  QLabel *Indicator(const QString &name, QWidget *parent);
  QLabel *Caption(const QString &text, QWidget *parent, const QString &name = QString());

  void FormActivate();
  void Opened();
  void ClaimPort(bool report);
  void ApplyMode();
  void ShowStatus();
  void ShowSingleMachine();
  void ShowTrigger();
  void DrawToggle(QPushButton *button, int state);
  void DrawOutputs();
  void DrawLeds();
  void SetIndicator(QLabel *label, LabelStyle style, bool on);
  void SetLabel(QLabel *label, const QString &text, const QColor &colour);
  void SetLamp(int lit);
  void ReadSetup();
  void CalibationRunClick(const QString &buttonName);
  void CalibationSaveClick();
  QLineEdit *CalibrationEdit(CalibrationField field, int pump) const;
  void StopCalibration();

  Workspace &work_;
  IOTestMonitor monitor_;
  PumpCalibration calibration_;
  bool opened_ = false;
  int closings_ = 0;  // counts closes, so a reopened window keeps its claim

  QGroupBox *machineGroup_ = nullptr;
  QComboBox *machineNo_ = nullptr;
  QRadioButton *inputSignalBtn_ = nullptr;
  QRadioButton *triggerLockedBtn_ = nullptr;
  QGroupBox *triggerAllGroup_ = nullptr;
  QGroupBox *triggerGroup_ = nullptr;
  QGroupBox *keyGroup_ = nullptr;
  QGroupBox *ledGroup_ = nullptr;
  std::array<std::array<QLabel *, Machine::kInputCount>, Region::kMachineCount> tigger_{};
  std::array<QLabel *, Machine::kInputCount> triggerInput_{};
  std::array<QLabel *, Machine::kInputCount> triggerInputState_{};
  std::array<QLabel *, kMachineKeyCount> keys_{};
  std::array<QPushButton *, kKeyboardLedCount> leds_{};
  std::array<QPushButton *, kIOOutputCount> outputs_{};
  std::array<QLabel *, SystemSetup::kPumpCount> pumpName_{};
  std::array<QLabel *, SystemSetup::kPumpCount> soapLevel_{};
  std::array<QLabel *, SystemSetup::kPumpCount> pumpAlarm_{};
  QLabel *waterInLow_ = nullptr;
  QLabel *waterInHigh_ = nullptr;
  QLabel *fuseTest_ = nullptr;
  QLabel *externAlarm_ = nullptr;
  QLabel *externAlarmLabel_ = nullptr;
  QLabel *flowSignal_ = nullptr;
  QLabel *flowVolume_ = nullptr;
  QLabel *gsmSignalLevel_ = nullptr;
  QLabel *digitalPressure_ = nullptr;
  QLabel *analogPressure_ = nullptr;
  QRadioButton *modeMonitor_ = nullptr;
  QRadioButton *modeOutput_ = nullptr;
  QRadioButton *modeCalibration_ = nullptr;
  std::array<QFrame *, 3> receiveLed_{};
  QGroupBox *calibrationGroup_ = nullptr;
  std::array<QLabel *, SystemSetup::kPumpCount> pumpNameCal_{};
  QHash<QLineEdit *, std::pair<CalibrationField, int>> calibrationEdits_;
  std::array<QPushButton *, SystemSetup::kPumpCount> runButtons_{};
  QLabel *calibrateStateLabel_ = nullptr;
  QPushButton *saveButton_ = nullptr;
};
