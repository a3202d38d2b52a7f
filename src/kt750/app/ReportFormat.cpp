/*
 * Formats printf-style into bytes from a list of typed arguments. Each conversion is split into
 * flags, width and precision, any l or h length letters are skipped, and the next argument is
 * taken in order. A missing argument reads as the number 0. A text given where a number is
 * expected counts as 0, and a number given for %s prints nothing.
 */
#include "app/ReportFormat.h"

#include <QString>
#include <cstring>

namespace {
bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text prefix: the bytes, cut to the precision, padded to the width.
QByteArray PadText(const QByteArray &text, bool leftAlign, int width, int precision) {
  QByteArray t = precision >= 0 && text.size() > precision ? text.left(precision) : text;
  if (t.size() < width) {
    const QByteArray pad(width - t.size(), ' ');
    t = leftAlign ? t + pad : pad + t;
  }
  return t;
}
}  // namespace

QByteArray FormatBytes(const char *format, std::initializer_list<FormatArg> args) {
  QByteArray out;
  const FormatArg *next = args.begin();
  const FormatArg *const end = args.end();
  static const FormatArg kNone(0);
  // Once the list is used up, every further conversion gets kNone, so a format with more
  // conversions than arguments still completes.
  auto take = [&]() -> const FormatArg & { return next != end ? *next++ : kNone; };

  for (const char *p = format; *p;) {
    if (*p != '%') {
      out.append(*p++);
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      out.append('%');
      ++p;
      continue;
    }
    QByteArray flags;
    while (IsFlag(*p)) flags.append(*p++);
    int width = 0;
    while (IsDigit(*p)) width = width * 10 + (*p++ - '0');
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (IsDigit(*p)) precision = precision * 10 + (*p++ - '0');
    }
    while (*p == 'l' || *p == 'h') ++p;  // lengths: the argument carries its own type
    const char conv = *p;
    // A conversion that runs into the end of the format is copied from its '%' onward and ends the
    // loop.
    if (!conv) {  // a lone '%' at the end is copied
      out.append(start);
      break;
    }
    ++p;
    // The conversion up to its letter: flags, width and precision.
    QByteArray prefix = "%" + flags;
    if (width > 0) prefix += QByteArray::number(width);
    if (precision >= 0) prefix += "." + QByteArray::number(precision);
    switch (conv) {
      case 'd': case 'i': case 'u': case 'x': case 'X': {
        const FormatArg &a = take();
        const long long v = a.kind() == FormatArg::Kind::Text ? 0 : a.integer();
        // The value is always passed as a long long with "ll" added; for example, "%05d" with 42
        // builds "%05lld" and gives "00042".
        out += QString::asprintf((prefix + "ll" + conv).constData(), v).toLatin1();
        break;
      }
      case 'c': {
        const FormatArg &a = take();
        const char c = static_cast<char>(a.kind() == FormatArg::Kind::Text ? 0 : a.integer());
        // %c uses only the width and the '-' flag; precision and the other flags are dropped.
        out += PadText(QByteArray(1, c), flags.contains('-'), width, -1);
        break;
      }
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
        const FormatArg &a = take();
        const double v = a.kind() == FormatArg::Kind::Text ? 0.0 : a.real();
        out += QString::asprintf((prefix + conv).constData(), v).toLatin1();
        break;
      }
      case 's': {
        const FormatArg &a = take();
        // For example, "%-6.3s" with "abcdef" cuts the text to "abc" and pads it on the right to
        // "abc   ".
        out += PadText(a.kind() == FormatArg::Kind::Text ? a.text() : QByteArray(), flags.contains('-'), width,
                       precision);
        break;
      }
      default:  // an unknown prefix is copied as written
        // The unknown conversion is copied from its '%' through its letter, and no argument is
        // taken, so later conversions keep their arguments.
        out.append(start, int(p - start));
        break;
    }
  }
  return out;
}
