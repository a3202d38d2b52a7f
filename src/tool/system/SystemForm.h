#pragma once
// The "System setup" window: the plant-wide settings (pumps, machines,
// pressure sensor, Miele Logic keyboard texts, alarm actions, SMS receivers,
// GSM) and the controller's clock. Its controls are the working copy of the
// system regions of the image: ShowSystemSetup fills them, StoreSystemSetup
// rebuilds the image from them. It owns the pump names the other windows
// show and hands them to the workspace.
#include <QHash>
#include <QWidget>
#include <array>

#include "link/SerialLink.h"
#include "system/SystemFormat.h"
#include "system/SystemSetup.h"
#include "tool/app/Workspace.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class TVerticalTextImage;

// How an edit of the system setup editor treats keys and texts.
struct SystemEditRule {
  KeyFilter keys = KeyFilter::None;
  bool trim = false;  // leading blanks removed on entering
  ExitFormat exit = ExitFormat::None;
  int width = 0;  // the edit's maximum length
  int limit = 0;  // tenths exits: the largest value in tenths
};

class TSystemForm : public QWidget, public LinkUser, public WorkspaceEditor {
  Q_OBJECT
 public:
  // Built empty; whoever builds it shows a view (ShowView or
  // ShowSystemSetup), stores it among the workspace's editors and shows a
  // replaced image (the main window's system windows do, see SystemWindows).
  explicit TSystemForm(Workspace &work, QWidget *parent = nullptr);
  ~TSystemForm() override;

  static constexpr const char *kMieleChecksumError = "Checksum error:\nMiele keyboard text.";
  // Image -> controls. Every control that changes reports a data change
  // unless SuppressChanges is set (or the workspace is Storing). A Miele text
  // block with a bad checksum asks kMieleChecksumError; Abort leaves the
  // Miele texts as they were.
  void ShowSystemSetup();
  // View -> controls, the pump names passed on. fromImage: the view is the
  // image's, as ShowSystemSetup shows it (SystemSetupShown emitted, the Miele
  // checksum asked about); otherwise only the controls are set.
  void ShowView(const SystemSetupView &v, bool fromImage = false);
  // What the controls hold after ShowView(v): a view the controls cannot
  // hold (a Skylle pump out of range, an alarm without its box) as they
  // hold it.
  static SystemSetupView AsShown(SystemSetupView v);
  // The decimal sign the fields show: the locale's when the parser reads it.
  static QChar DecimalSeparator();
  // Controls -> image: the system regions rebuilt and resealed.
  void StoreSystemSetup();
  // WorkspaceEditor: the workspace stores every editor before a save, an
  // export or a write to the controller.
  void Store() override { StoreSystemSetup(); }
  // What the controls hold.
  SystemSetupView View() const;

  // The names of the pump name edits become the workspace's pump names; the
  // program editor's step pump boxes (and later windows) follow its signal.
  void UpdatePumpNames();
  // "System setup" (F12): shown without blocking, placed over the main window.
  void ShowFromMenu();
  // Activation: the first one fills the clock edits from the PC clock.
  void FormActivate();
  // Losing activation passes the pump names on.
  void FormDeactivate();

  // The clock buttons.
  void GetSystemClockBtnClick();
  void SetSystemClockBtnClick();
  void PCClockBtnClick();
  // The response timer ran out: "No response from KT750 controller.".
  void ResponseTimerTimer();

  // LinkUser: replies while the window is the link's active user.
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override;
  void HandleAck() override;

  // Set while the window builds itself, and while it stores and re-shows on
  // closing or for a replaced image: control changes then report nothing.
  bool SuppressChanges = true;
  QTimer *ResponseTimer = nullptr;
  // The code of the command the running response timer guards (71, 72).
  int ResponseTimerTag = 0;

 protected:
  bool event(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  using EditRule = SystemEditRule;

  QWidget *BuildPumpMachinePage();
  QWidget *BuildAlarmPage();
  QWidget *BuildSmsPage();
  QWidget *BuildGsmClockPage();
  QLineEdit *Edit(const QString &name, QWidget *parent, int maxLength, EditRule rule = EditRule(),
                  bool reportsChanges = true);
  QCheckBox *Box(const QString &name, const QString &caption, QWidget *parent);
  QRadioButton *Radio(const QString &name, QWidget *parent);
  // Sets an edit's text whole, also when it is longer than the edit takes
  // from the keyboard (a value read from a file).
  static void SetText(QLineEdit *edit, const QString &text);
  static void SetChecked(QAbstractButton *box, bool checked);
  void Changed();
  void ApplyDispenserRule();
  void StoreAndShow();
  void StartResponseTimer(int tag);

  Workspace &work_;
  QHash<QLineEdit *, EditRule> rules_;
  bool firstActivation_ = true;

  QTabWidget *pages_ = nullptr;
  std::array<QLineEdit *, SystemSetup::kPumpCount> pumpName_{};
  std::array<QLineEdit *, SystemSetup::kPumpCount> pumpMaxTime_{};
  std::array<QLineEdit *, SystemSetup::kPumpCount> volumeReduction_{};
  std::array<QLineEdit *, SystemSetup::kPumpCount> startDelayTime_{};
  // Pumps 1..5, then none at kSkylleNone.
  static constexpr int kSkylleNone = SystemSetup::kPumpCount;
  std::array<QRadioButton *, kSkylleNone + 1> pumpSkylle_{};
  std::array<QCheckBox *, SystemSetup::kPumpCount> timeBased_{};
  QLabel *reductionLabel1_ = nullptr;
  QLabel *reductionLabel2_ = nullptr;
  QLineEdit *flowControlTimeLimit_ = nullptr;
  QLabel *flowControlTimeLimitLbl_ = nullptr;
  QLineEdit *flowMeterCount_ = nullptr;
  std::array<QCheckBox *, Region::kMachineCount> machineActive_{};
  QLineEdit *intermediateFlushTime_ = nullptr;
  QLineEdit *drainFlushTime_ = nullptr;
  QLineEdit *triggerWatchDog_ = nullptr;
  QCheckBox *flushOnPressure_ = nullptr;
  QCheckBox *stopPumpOnPressure_ = nullptr;
  QLineEdit *pressureSensorDelay_ = nullptr;
  QLineEdit *analogPressureLevel_ = nullptr;
  QTabWidget *mieleKeys_ = nullptr;
  std::array<QLineEdit *, SystemSetup::kMieleKeyCount> mieleHeader_{};
  std::array<std::array<QLineEdit *, SystemSetup::kMieleLedCount>, SystemSetup::kMieleKeyCount> mieleLed_{};
  // alarm_[event][action]; the Power on row has no Alarm box.
  std::array<std::array<QCheckBox *, SystemSetup::kAlarmActionCount>, SystemSetup::kAlarmEventCount> alarm_{};
  TVerticalTextImage *alarmCaptions_ = nullptr;
  QLineEdit *alarmDelay_ = nullptr;
  std::array<std::array<QLineEdit *, SystemSetup::kSmsRecipientCount>, Region::kSmsGroupCount> smsNumber_{};
  std::array<std::array<QLineEdit *, SystemSetup::kSmsRecipientCount>, Region::kSmsGroupCount> smsText_{};
  QLineEdit *gsmPinCode_ = nullptr;
  QLineEdit *smsServiceCenter_ = nullptr;
  QLineEdit *systemDateEdit_ = nullptr;
  QLineEdit *systemTimeEdit_ = nullptr;
};
