#include "system/SystemFormat.h"

#include <QRegularExpression>
#include <cmath>

#include "app/Numbers.h"

namespace {
bool Digit(QChar c) { return c >= '0' && c <= '9'; }

bool SmsKey(QChar c) {
  static const QString kSigns = QStringLiteral(" %&'()+,-./:;<=>?@");
  if (Digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\b') return true;
  return kSigns.contains(c);
}

// A whole number as the platform reads one: blanks before it, an optional
// sign, digits and nothing after them.
bool WholeNumber(const QString &text, long *value) {
  static const QRegularExpression re(QStringLiteral("^ *([+-]?[0-9]{1,9})$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return false;
  *value = m.captured(1).toLong();
  return true;
}

QString OneDecimal(long tenths, QChar sep) {
  return QString::number(tenths / 10) + sep + QString::number(tenths % 10);
}
}  // namespace

bool KeyAccepted(KeyFilter filter, QChar c) {
  switch (filter) {
    case KeyFilter::None: return true;
    case KeyFilter::Digits: return Digit(c) || c == '\b' || c == '\r';
    case KeyFilter::DelayKeys: return Digit(c) || c == '\b' || c == '\r' || c == ',' || c == '.';
    case KeyFilter::PressureKeys: return !c.isPrint() || Digit(c) || c == ',' || c == '.';
    case KeyFilter::PhoneKeys: return Digit(c) || c == '+' || c == '\b';
    case KeyFilter::SmsKeys: return SmsKey(c);
  }
  return true;
}

QString TrimOnEnter(const QString &text) {
  int i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.mid(i);
}

ExitResult FormatOnExit(ExitFormat format, const QString &text, int width, int limit, QChar sep) {
  ExitResult r{text, QString()};
  switch (format) {
    case ExitFormat::None: break;
    case ExitFormat::Integer: {
      const long v = LeadingInteger(text);
      if (v != 0) r.text = QString::asprintf("%*ld", width, v);
      break;
    }
    case ExitFormat::Reduction: {
      long v = 0;
      if (WholeNumber(text, &v))
        r.text = QString::asprintf("%*ld", width, v);
      else
        r.error = QString::asprintf("'%s' is not a valid integer value", text.toUtf8().constData());
      break;
    }
    case ExitFormat::Tenths: {
      const QString t = TrimOnEnter(text);
      if (t.isEmpty()) {
        r.text = OneDecimal(0, sep);
        break;
      }
      double v = 0;
      if (!ParseDecimal(t, &v)) {
        r.error = QString::asprintf("'%s' is not a valid floating point value", text.toUtf8().constData());
        break;
      }
      const double scaled = std::trunc((v + 0.05) * 10.0);
      // Above the limit gives the limit; a negative value (only a pasted
      // sign can make one) gives 0, as the byte it is stored in has no sign.
      const long tenths = scaled > limit ? limit : scaled < 0 ? 0 : long(scaled);
      r.text = OneDecimal(tenths, sep);
      break;
    }
  }
  return r;
}

DispenserEnabling TimeBasedDispenserRule(const std::array<bool, SystemSetup::kPumpCount> &timeBased) {
  DispenserEnabling e;
  bool all = true;
  for (int p = 0; p < SystemSetup::kPumpCount; ++p) {
    e.volumeReduction[p] = !timeBased[p];
    all = all && timeBased[p];
  }
  e.flowControl = !all;
  return e;
}

SystemSetupView ShownSystemSetup(const SystemSetupView &stored, QChar sep) {
  namespace W = SystemFieldWidth;
  SystemSetupView v = stored;
  auto integer = [](QString &s, int width) { s = FormatOnExit(ExitFormat::Integer, s, width, 0, ',').text; };
  for (int p = 0; p < SystemSetup::kPumpCount; ++p) {
    integer(v.pumpMaxTime[p], W::kPumpMaxTime);
    v.volumeReduction[p] = FormatOnExit(ExitFormat::Reduction, v.volumeReduction[p], W::kVolumeReduction, 0, sep).text;
  }
  integer(v.intermediateFlushTime, W::kIntermediateFlushTime);
  integer(v.drainFlushTime, W::kDrainFlushTime);
  integer(v.triggerWatchDog, W::kTriggerWatchDog);
  integer(v.flowControlTimeLimit, W::kFlowControlTimeLimit);
  integer(v.alarmDelay, W::kAlarmDelay);
  integer(v.pressureSensorDelay, W::kPressureSensorDelay);
  v.analogPressureLevel =
      FormatOnExit(ExitFormat::Tenths, v.analogPressureLevel, W::kAnalogPressureLevel, kAnalogPressureLimit, sep).text;
  return v;
}
