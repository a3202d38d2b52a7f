#pragma once
// The date and time edits of the controller clock (the system setup's clock
// group and the maker's system setup). The date takes day-month-year with a
// year of four digits as typed or of two digits (20yy); no typed digit is
// ever dropped or replaced: what does not make a date is refused when the
// clock is set.
class QLineEdit;

void SetUpClockDateEdit(QLineEdit *edit);
void SetUpClockTimeEdit(QLineEdit *edit);
