#pragma once
// The wait dialog of long controller operations (the data log deletion): a
// text, a progress bar whose maximum its user sets, and a button that closes
// it (Cancel, or OK when its user says the work is done).
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TWaitForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWaitForm(QWidget *parent = nullptr);

  QLabel *Label1;
  QProgressBar *ProgressBar;
  QPushButton *BitBtn;
  // The button becomes an OK button.
  void SetDone();
};
