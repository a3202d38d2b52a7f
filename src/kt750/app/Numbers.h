#pragma once
// Number conversions between edit texts and stored values.
#include <QChar>
#include <QString>

// Leading decimal integer: blanks skipped, optional sign, digits up to the
// first other character; no digits = 0.
long LeadingInteger(const QString &text);
// LeadingInteger limited from above to max.
long ClampedNumber(const QString &text, long max);
// Tenths of a decimal number written with the given separator: the whole
// part of ((value + 0.05) × 10); a text that is no number gives 0.
long TenthsFromText(const QString &text, QChar decimalSeparator);
// byte × 0.1 rounded to two significant digits, one decimal ("2,5", "12,0").
QString TenthsText(int tenths, QChar decimalSeparator);
