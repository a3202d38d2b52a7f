#pragma once
// What the programs say about themselves: the version (the version of the
// kt750-tool package, the project's version set by the build, and the KT750
// PC tool version the programs implement, the one the About window shows)
// and the --help text of kt750-tool and kt750-sim.
#include <QCommandLineParser>
#include <QString>

// "0.1"
QString PackageVersion();

// What `PROGRAM --version` prints, two lines:
//   kt750 (kt750-tool) 0.1
//   KT750 PC Tool version 3.4
QString VersionText(const QString &program);

// `text` with each line broken at spaces to at most `width` characters
// (a longer word stands on a line of its own).
QString WrapText(const QString &text, int width = 79);

// `PROGRAM --help`: "Usage: PROGRAM [options]", the parser's description
// and options, then `exitCodes` ("Exit codes: 0 ...").
QString ProgramHelpText(const QCommandLineParser &parser, const QString &program, const QString &exitCodes);
