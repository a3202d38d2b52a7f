#pragma once
// The About window: the tool's version and what the image says about the
// controller (main unit identity, trigger module of each machine).
#include <QDialog>

#include "tool/app/Workspace.h"

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(Workspace &work, QWidget *parent = nullptr);

  // "About": modal, centred over the main window.
  void Run();
  // Every activation fills the labels from the image.
  void FormActivate();

  QPushButton *BitBtn1;

 protected:
  bool event(QEvent *e) override;
  void showEvent(QShowEvent *e) override;

 private:
  Workspace &work_;
};
