#include "tool/widgets/ClockEdits.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

void SetUpClockDateEdit(QLineEdit *edit) {
  // Digits and up to two dashes: keys of any other kind are refused, digits
  // never (a mask would fix the century and drop the digits beyond it).
  static const QRegularExpression kDateKeys(QStringLiteral("[0-9 ]*(-[0-9 ]*){0,2}"));
  edit->setValidator(new QRegularExpressionValidator(kDateKeys, edit));
}

void SetUpClockTimeEdit(QLineEdit *edit) {
  edit->setInputMask("99:99:99;_");
}
