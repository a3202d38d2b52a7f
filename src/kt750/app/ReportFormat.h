#pragma once
// printf formatting for the text reports, on bytes. A "%s" argument is a
// stored 8-bit text (Windows-1252 as it sits in the image): it is copied
// byte for byte and its width counts bytes. Numbers are formatted the same
// in every locale (a point is a point). The report formats stay printf
// formats, written exactly as the reports print them.
#include <QByteArray>
#include <initializer_list>

class FormatArg {
 public:
  enum class Kind { Integer, Real, Text };
  FormatArg(int v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(unsigned v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(long v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(long long v) : kind_(Kind::Integer), integer_(v) {}
  FormatArg(double v) : kind_(Kind::Real), real_(v) {}
  FormatArg(const QByteArray &text) : kind_(Kind::Text), text_(text) {}
  FormatArg(const char *text) : kind_(Kind::Text), text_(text) {}

  Kind kind() const { return kind_; }
  long long integer() const { return kind_ == Kind::Real ? static_cast<long long>(real_) : integer_; }
  double real() const { return kind_ == Kind::Integer ? static_cast<double>(integer_) : real_; }
  const QByteArray &text() const { return text_; }

 private:
  Kind kind_;
  long long integer_ = 0;
  double real_ = 0;
  QByteArray text_;
};

// Formats like printf: flags "-+ 0#", width, precision, conversions d i u x X
// c f e g s and %%. A missing or mismatched argument formats as 0 or as an
// empty text; "*" widths are not supported (the reports need none).
QByteArray FormatBytes(const char *format, std::initializer_list<FormatArg> args = {});
