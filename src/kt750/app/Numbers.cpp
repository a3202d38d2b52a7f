/*
 * Converts between typed texts and stored numbers. LeadingInteger reads a signed integer the way a
 * lenient field does, and ClampedNumber caps it from above. ParseDecimal accepts a full stop or a
 * comma as the decimal sign, and TenthsFromText builds on it to turn a text into tenths.
 * TenthsText turns tenths back into text with one decimal.
 */
#include "app/Numbers.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

long LeadingInteger(const QString &text) {
  int i = 0;
  const int n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long value = 0;
  // Values saturate at the largest int, so the result, negated or not, always fits an int; for
  // example "-99999999999" gives -2147483647.
  constexpr long kCap = std::numeric_limits<int>::max();
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i].unicode() - '0');
    if (value > kCap) value = kCap;  // saturate; every field's limit is far below
    ++i;
  }
  return negative ? -value : value;
}

long ClampedNumber(const QString &text, long max) {
  const long v = LeadingInteger(text);
  return v < max ? v : max;
}

bool ParseDecimal(const QString &text, double *value) {
  QString t = text.trimmed();
  t.replace(',', '.');
  static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]{1,3})?$"));
  if (!re.match(t).hasMatch()) return false;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

long TenthsFromText(const QString &text) {
  double v = 0;
  if (!ParseDecimal(text, &v) || std::fabs(v) > 1e6) return 0;
  // For example, "2.34" gives (2.39 × 10) = 23.9, which becomes 23, and "-1.5" gives -14.5, which
  // truncates toward zero to -14.
  return static_cast<long>(std::trunc((v + 0.05) * 10.0));
}

QString TenthsText(int tenths, QChar decimalSeparator) {
  const double v = tenths * 0.1;
  // Rounding to two significant digits goes through text. For example, 1234 tenths is 123.4, which
  // 'g' writes as "1.2e+02", so the result is "120.0".
  const double rounded = QString::number(v, 'g', 2).toDouble();
  QString s = QString::asprintf("%.1f", rounded);
  if (decimalSeparator != '.') s.replace('.', decimalSeparator);
  return s;
}
