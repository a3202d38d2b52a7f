/*
 * Builds the dialog that picks a month range and a paper size for a service report. Prepare
 * refills both month lists from a DataLogPeriods and selects DefaultReportRange. RangeChanged
 * keeps the note under the grid and the OK button in step with the selection. Range and Paper are
 * read back once the dialog is accepted. The constructor already calls Prepare, so the dialog has
 * a consistent state even before any log is given.
 */
#include "tool/report/ServiceReportForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TServiceReportForm::TServiceReportForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("ServiceReportForm");
  setWindowTitle("Nordvask - Service report");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  auto caption = [this](const QString &text, const char *name) {
    auto *l = new QLabel(text, this);
    l->setObjectName(name);
    return l;
  };
  FromBox = new QComboBox(this);
  FromBox->setObjectName("FromBox");
  ToBox = new QComboBox(this);
  ToBox->setObjectName("ToBox");
  PaperBox = new QComboBox(this);
  PaperBox->setObjectName("PaperBox");
  PaperBox->addItems({"A4", "Letter"});
  for (QComboBox *box : {FromBox, ToBox, PaperBox}) {
    // Room for the longest month ("May - 2026") whatever the style.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the box is sized for that many characters, so its width does not change
    // when Prepare adds or clears items.
    box->setMinimumContentsLength(box == PaperBox ? 7 : 12);
  }
  grid->addWidget(caption("Consumption from", "FromLabel"), 0, 0);
  grid->addWidget(FromBox, 0, 1);
  grid->addWidget(caption("to", "ToLabel"), 0, 2);
  grid->addWidget(ToBox, 0, 3);
  grid->addWidget(caption("Paper", "PaperLabel"), 1, 0);
  grid->addWidget(PaperBox, 1, 1);
  // The empty fifth column takes the spare width, so the boxes keep their size and stay packed to
  // the left.
  grid->setColumnStretch(4, 1);
  layout->addLayout(grid);
  // An unnamed caption with no text: RangeChanged fills it.
  RangeNote = caption(QString(), "RangeNote");
  layout->addWidget(RangeNote);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(FromBox, &QComboBox::currentIndexChanged, this, &TServiceReportForm::RangeChanged);
  connect(ToBox, &QComboBox::currentIndexChanged, this, &TServiceReportForm::RangeChanged);
  // Called with a default-built DataLogPeriods, so empty_, the lists, the note and the OK button
  // are all set before the first real Prepare.
  Prepare(DataLogPeriods());
}

void TServiceReportForm::Prepare(const DataLogPeriods &periods) {
  empty_ = periods.Empty();
  for (QComboBox *box : {FromBox, ToBox}) {
    // Blocked because clear and addItems would call RangeChanged while one box is refilled and the
    // other is not.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(periods.items);
    box->setEnabled(!empty_);
  }
  const ReportRange range = DefaultReportRange(periods);
  FromBox->setCurrentIndex(range.from);
  ToBox->setCurrentIndex(range.to);
  // Called directly: after addItems the box already sits on index 0, so setCurrentIndex(0) emits
  // nothing.
  RangeChanged();
}

void TServiceReportForm::RangeChanged() {
  // For example, From on index 5 and To on index 3 is inverted and disables OK. An empty log is
  // never inverted, so OK stays enabled and Range returns an empty range.
  const bool inverted = !empty_ && FromBox->currentIndex() > ToBox->currentIndex();
  RangeNote->setText(empty_ ? "The data log is empty." : inverted ? "From is after To: no months selected." : "");
  OKBtn->setEnabled(!inverted);
}

ReportRange TServiceReportForm::Range() const {
  if (empty_) return ReportRange();
  return ReportRange{FromBox->currentIndex(), ToBox->currentIndex()};
}

QPageSize::PageSizeId TServiceReportForm::Paper() const {
  // Index 1 is "Letter" in the order of the addItems call above; any other index, including -1,
  // gives A4.
  return PaperBox->currentIndex() == 1 ? QPageSize::Letter : QPageSize::A4;
}
