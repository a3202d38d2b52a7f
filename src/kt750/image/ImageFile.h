#pragma once
// The image file (.kt7): the image byte for byte.
#include <QFile>
#include <QString>

#include "image/ControllerImage.h"

namespace ImageFile {
constexpr const char *kFilter = "KT750 Program (*.kt7)|*.kt7|Any file (*.*)|*.*";
constexpr const char *kLoadTitle = "Load Nordvask Level program.";
constexpr const char *kSaveTitle = "Save Nordvask Level program";
constexpr const char *kInvalidSize = "Invalid file size!";
constexpr const char *kNotRegularFile = "Not a regular file";
}  // namespace ImageFile

enum class ImageReadStatus { Ok, CannotRead, TooShort };

// Reads the first 36,864 bytes of a file into `out` (untouched unless Ok).
// Anything but a regular file (a FIFO, a device, a directory) is refused
// before it is opened, so a read never blocks. On failure `error` names the
// file: "PATH: reason" with the system's reason, or "PATH: Invalid file size!".
ImageReadStatus ReadImageFile(const QString &path, ControllerImage &out, QString *error);
// Writes the image to a temporary file beside `path` and renames it over
// `path`, so a failed save leaves the previous file as it was.
bool WriteImageFile(const QString &path, const ControllerImage &image, QString *error);

// Writes bytes through a temporary file and a rename. Where the directory
// does not let a temporary file be made but the file itself is writable, the
// file is overwritten in place instead (its previous bytes are put back when
// that write fails). `error` is "PATH: reason" with the system's reason.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error);

// True when WriteFileAtomically could write `path` now: it is not something
// other than a regular file, and a temporary file can be made beside it (or
// the file can be overwritten in place). Nothing is left behind.
bool CanWriteFile(const QString &path, QString *error);

// Opens `path` for appending (a log, a trace), created with mode 0600 when
// it is new. Anything other than a regular file or a character device (such
// as /dev/null) is refused without waiting on it: a directory, a FIFO, a
// socket. `error` is "PATH: reason". The file is opened by its descriptor:
// its fileName() stays empty.
bool OpenAppendFile(QFile &file, const QString &path, QString *error);
// Whether OpenAppendFile could take `path` by its kind (nothing is opened).
bool AppendFileKindAllowed(const QString &path, QString *error);
