/*
 * Builds a fixed-size modal dialog of labels: the tool and package versions, a Main Unit group and
 * a Trigger group with one row per machine. Every value label starts as "-" and gets an
 * objectName, so FormActivate can find it and fill it from the image's VersionInfo. FormActivate
 * runs from Run before exec and again on each activation of the window. showEvent centres the
 * dialog over the workspace's main window once it has its size.
 */
#include "tool/system/AboutForm.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ProgramInfo.h"
#include "system/VersionInfo.h"

namespace {
// Under "Created by:": the makers of this tool.
constexpr const char *kCreatedBy =
    "Created by:\n"
    "The KT750 PC tool team\n"
    "Configuration and service software\n"
    "for Nordvask dispenser systems";

// The objectName is set only when one is given; unnamed labels are captions that FormActivate
// never looks up.
QLabel *NewLabel(const QString &text, QWidget *parent, const QString &name = QString()) {
  auto *l = new QLabel(text, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}
}  // namespace

TAboutForm::TAboutForm(Workspace &work, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), work_(work) {
  setObjectName("AboutForm");
  setWindowTitle("Nordvask");
  auto *layout = new QVBoxLayout(this);
  auto *title = NewLabel("Nordvask dispenser configuration tool.", this, "Label1");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  layout->addWidget(NewLabel(kCreatedBy, this, "Label3"));
  auto *version = new QHBoxLayout;
  version->addWidget(NewLabel("PC Tool version", this, "Label2"));
  version->addWidget(NewLabel(kPCToolVersion, this, "PCToolVersion"));
  version->addStretch();
  layout->addLayout(version);
  // The installed package, as `kt750-tool --version` and the .deb name it.
  layout->addWidget(NewLabel(QString("Package kt750-tool %1").arg(PackageVersion()), this, "PackageVersion"));

  auto *groups = new QHBoxLayout;
  auto *main = new QGroupBox("Main Unit", this);
  main->setObjectName("MainUnitGroup");
  auto *mg = new QGridLayout(main);
  // Each row pairs a caption with the objectName of its value label. These names must match the
  // ones FormActivate passes to set, or it reports an internal error.
  const char *rows[][2] = {{"Serial no.", "MainUnitSerial"},
                           {"S.W. Version", "MainUnitVersion"},
                           {"Production year", "ProductionYear"},
                           {"Production week", "ProductionWeek"},
                           {"H.W. Version", "HardwareVersion"}};
  int r = 0;
  for (const auto &row : rows) {
    mg->addWidget(NewLabel(row[0], main), r, 0);
    auto *value = NewLabel("-", main, row[1]);
    // The minimum width holds eight digits, so the fixed-size dialog does not grow when the "-" is
    // replaced.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance("00000000"));
    mg->addWidget(value, r++, 1);
  }
  // A stretch after the last row keeps the rows at the top when the Trigger group is the taller
  // one.
  mg->setRowStretch(r, 1);
  groups->addWidget(main, 0, Qt::AlignTop);

  auto *trigger = new QGroupBox("Trigger", this);
  trigger->setObjectName("TriggerGroup");
  auto *tg = new QGridLayout(trigger);
  tg->setHorizontalSpacing(16);
  tg->addWidget(NewLabel("Machine", trigger), 0, 0);
  tg->addWidget(NewLabel("Type", trigger), 0, 1);
  tg->addWidget(NewLabel("Version", trigger), 0, 2);
  // Row 0 holds the headers, so each grid row number equals the machine number, counted from 1.
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    tg->addWidget(NewLabel(QString::number(m), trigger), m, 0, Qt::AlignHCenter);
    auto *type = NewLabel("-", trigger, QString("TriggerType%1").arg(m));
    // Sized for a sample text, so the column keeps its width whatever type is filled in.
    type->setMinimumWidth(type->fontMetrics().horizontalAdvance("ZQR6210"));
    tg->addWidget(type, m, 1);
    auto *v = NewLabel("-", trigger, QString("TriggerVersion%1").arg(m));
    v->setMinimumWidth(v->fontMetrics().horizontalAdvance("000.000"));
    tg->addWidget(v, m, 2);
  }
  groups->addWidget(trigger);
  layout->addLayout(groups);

  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addStretch();
  layout->addLayout(buttons);
  // The dialog's size follows its layout's size hint and cannot be changed by dragging.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The labels are filled before exec, so the first paint already shows the image's values; exec
// blocks until OK or Escape.
void TAboutForm::Run() {
  FormActivate();
  exec();
}

void TAboutForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Centred over the main window once its size is final.
  if (const QWidget *main = work_.MainWindow()) {
    const QRect m = main->frameGeometry();
    const QRect f = frameGeometry();
    // For example, a main window at left 100 and 1000 wide with a dialog 400 wide gives a left
    // edge of 100 + (1000 - 400) / 2 = 400. The top is worked out the same way.
    move(m.left() + (m.width() - f.width()) / 2, m.top() + (m.height() - f.height()) / 2);
  }
}

bool TAboutForm::event(QEvent *e) {
  // Refilled on every activation, before the base class handles the event, which is never consumed
  // here.
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(e);
}

void TAboutForm::FormActivate() {
  const VersionInfo v = ImageVersionInfo(work_.Image);
  // Looks the label up by objectName. A missing label reports an internal error with this source
  // line and returns false, and that result decides a trigger row's version.
  auto set = [this](const QString &name, const QString &text) {
    auto *l = findChild<QLabel *>(name);
    if (!l) {
      work_.prompter().InternalError("About", __LINE__);
      return false;
    }
    l->setText(text);
    return true;
  };
  set("MainUnitVersion", v.mainUnitVersion);
  set("MainUnitSerial", v.mainUnitSerial);
  set("ProductionWeek", v.productionWeek);
  set("ProductionYear", v.productionYear);
  set("HardwareVersion", v.hardwareVersion);
  // The versions are indexed from 0 while machines are numbered from 1: machine 1 fills
  // TriggerType1 from triggerType[0].
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    // A machine whose type label is missing shows "-" as its version.
    const bool typeShown = set(QString("TriggerType%1").arg(m), v.triggerType[m - 1]);
    set(QString("TriggerVersion%1").arg(m), typeShown ? v.triggerVersion[m - 1] : QStringLiteral("-"));
  }
}
