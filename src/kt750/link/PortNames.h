#pragma once
// Port names: the tool stores and shows "COM1".."COM8". Where the system has
// no COM devices, COMn opens the device named by key COMn of section Ports in
// KT750.ini, or /dev/ttyUSB{n-1} when that key is missing or empty.
#include <QString>

constexpr int kComPortCount = 8;  // COM1..COM8

// n of "COM1".."COM8", else 0.
int ComPortNumber(const QString &name);
// The device that a COM name opens, read from the settings file at iniPath.
// Any other name is a device of its own and is returned as it is.
QString ComPortDevice(const QString &name, const QString &iniPath);
