#include <QApplication>

#include "tool/app/MainForm.h"
#include "tool/system/SystemWindows.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kt750-tool");
  TMainForm form;
  form.show();
  StartLogonTimer(&form);
  return app.exec();
}
