/*
 * Helpers for the commands that handle image files and print controller text. Loading and saving
 * wrap the image-file functions and print their error text on standard error. CheckOutputFile runs
 * before the work, so an existing or unwritable output stops the command early. PrintableText and
 * TerminalBytes escape control characters, so text from a controller or file cannot act on a
 * terminal.
 */
#include "cli/CliImage.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "editing/ProgramCheck.h"
#include "check/ImageCheck.h"
#include "image/ImageFile.h"

bool LoadImageArgument(CliContext &ctx, const QString &path, ControllerImage &image) {
  QString error;
  if (ReadImageFile(path, image, &error) == ImageReadStatus::Ok) return true;
  ctx.err << error << "\n";
  return false;
}

bool CheckOutputFile(CliContext &ctx, const QString &path, bool force) {
  const QFileInfo info(path);
  // A symbolic link counts as existing even when its target is missing, so a dangling link is not
  // replaced without --force.
  if ((info.exists() || info.isSymLink()) && !force) {
    ctx.err << path << ": File exists (--force replaces it)\n";
    return false;
  }
  QString error;
  if (CanWriteFile(path, &error)) return true;
  ctx.err << error << "\n";
  return false;
}

bool SaveImageArgument(CliContext &ctx, const QString &path, const ControllerImage &image) {
  QString error;
  if (WriteImageFile(path, image, &error)) return true;
  ctx.err << error << "\n";
  return false;
}

// Returns the consistency warnings unchanged: each entry is one failed rule.
QStringList ImageWriteFaults(const ControllerImage &image) { return ImageConsistencyWarnings(image); }

QString PrintableText(const QString &text) {
  QString out;
  for (const QChar c : text) {
    // Backslashes are doubled so the escapes stay unambiguous: a literal "\x1B" in the text prints
    // as "\\x1B", unlike the escaped ESC character.
    if (c == '\\')
      out += "\\\\";
    else if (c.isPrint())
      out += c;
    else
      out += QString::asprintf("\\x%02X", unsigned(c.unicode()));
  }
  return out;
}

bool IsTerminal(const QTextStream &stream) {
  const auto *file = qobject_cast<const QFile *>(stream.device());
  // Only a QFile with an open descriptor can be a terminal; a string stream or another device
  // counts as not one.
  return file && file->handle() >= 0 && isatty(file->handle());
}

QString TerminalText(const QTextStream &stream, const QString &text) {
  return IsTerminal(stream) ? PrintableText(text) : text;
}

QByteArray TerminalBytes(const QByteArray &bytes) {
  QByteArray out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = std::uint8_t(c);
    if (b == '\\')
      out += "\\\\";
    else if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || (b >= 0x7F && b <= 0x9F))
      out += "\\x" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
    else
      out += c;
  }
  return out;
}
