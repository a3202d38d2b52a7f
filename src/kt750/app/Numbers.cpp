#include "app/Numbers.h"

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

long TenthsFromText(const QString &text, QChar decimalSeparator) {
  QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  if (decimalSeparator != '.') {
    if (t.contains('.')) return 0;  // the other separator: not a number here
    t.replace(decimalSeparator, '.');
  }
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v) || std::fabs(v) > 1e6) return 0;
  return static_cast<long>(std::trunc((v + 0.05) * 10.0));
}

QString TenthsText(int tenths, QChar decimalSeparator) {
  const double v = tenths * 0.1;
  const double rounded = QString::number(v, 'g', 2).toDouble();
  QString s = QString::asprintf("%.1f", rounded);
  if (decimalSeparator != '.') s.replace('.', decimalSeparator);
  return s;
}
