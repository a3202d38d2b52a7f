#pragma once
// Number conversions between edit texts and stored values.
#include <QChar>
#include <QString>

// Leading decimal integer: blanks skipped, optional sign, digits up to the
// first other character; no digits = 0.
long LeadingInteger(const QString &text);
// LeadingInteger limited from above to max.
long ClampedNumber(const QString &text, long max);
// A decimal number as a field of tenths takes it: blanks around it, an
// optional sign, digits with at most one decimal sign, where a full stop and
// a comma both serve whatever the locale writes, and an optional exponent.
// False for anything else (thousands separators included) and for numbers
// too large to be finite.
bool ParseDecimal(const QString &text, double *value);
// Tenths of a decimal number read by ParseDecimal: the whole part of
// ((value + 0.05) × 10); a text that is no number gives 0.
long TenthsFromText(const QString &text);
// byte × 0.1 rounded to two significant digits, one decimal ("2,5", "12,0").
QString TenthsText(int tenths, QChar decimalSeparator);
