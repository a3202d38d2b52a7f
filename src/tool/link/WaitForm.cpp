/*
 * Builds the wait dialog: a centred text, a progress bar preset to 0..100 and one button. Clicking
 * the button accepts the dialog once SetDone has renamed it OK, and rejects it otherwise, so the
 * same button ends the dialog either way.
 */
#include "tool/link/WaitForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TWaitForm::TWaitForm(QWidget *parent) : QDialog(parent) {
  setObjectName("WaitForm");
  setWindowTitle("Please wait....");
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  BitBtn = new QPushButton("Cancel", this);
  BitBtn->setObjectName("BitBtn");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar);
  layout->addWidget(BitBtn, 0, Qt::AlignCenter);
  // The result depends only on the button's text. finished fires on both paths, but accepted fires
  // only after SetDone.
  connect(BitBtn, &QPushButton::clicked, this, [this] {
    if (BitBtn->text() == "OK")
      accept();
    else
      reject();
  });
}

void TWaitForm::SetDone() { BitBtn->setText("OK"); }
