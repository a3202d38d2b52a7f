#pragma once
// The image file (.kt7): the image byte for byte.
#include <QString>

#include "image/ControllerImage.h"

namespace ImageFile {
constexpr const char *kFilter = "KT750 Program (*.kt7)|*.kt7|Any file (*.*)|*.*";
constexpr const char *kLoadTitle = "Load Nordvask Level program.";
constexpr const char *kSaveTitle = "Save Nordvask Level program";
constexpr const char *kInvalidSize = "Invalid file size!";
}  // namespace ImageFile

enum class ImageReadStatus { Ok, CannotRead, TooShort };

// Reads the first 36,864 bytes of a file into `out` (untouched unless Ok).
// On CannotRead, `error` carries the system's reason.
ImageReadStatus ReadImageFile(const QString &path, ControllerImage &out, QString *error);
// Writes the image to a temporary file beside `path` and renames it over
// `path`, so a failed save leaves the previous file as it was.
bool WriteImageFile(const QString &path, const ControllerImage &image, QString *error);

// Writes bytes atomically (temporary file, then rename).
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error);
