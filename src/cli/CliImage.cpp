#include "cli/CliImage.h"

#include <QFileInfo>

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

QStringList ImageWriteFaults(const ControllerImage &image) { return ImageConsistencyWarnings(image); }

QString PrintableText(const QString &text) {
  QString out;
  for (const QChar c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c.isPrint())
      out += c;
    else
      out += QString::asprintf("\\x%02X", unsigned(c.unicode()));
  }
  return out;
}
