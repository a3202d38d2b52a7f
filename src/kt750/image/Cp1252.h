#pragma once
// Windows-1252, the character set of every text in the controller.
#include <QByteArray>
#include <QString>

// Encodes text as Windows-1252; characters the code page lacks become '?'.
QByteArray ToCp1252(const QString &text);
QString FromCp1252(const QByteArray &bytes);
