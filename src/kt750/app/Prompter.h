#pragma once
// The one door for every modal question and file dialog. The desktop tool
// shows real message boxes; tests install a scripted prompter that answers in
// order and records every text it was shown.
#include <QString>

class Prompter {
 public:
  enum class Icon { Error, Warning, Information, Question };
  enum Button {
    NoButton = 0,
    Ok = 1 << 0,
    Cancel = 1 << 1,
    Abort = 1 << 2,
    Ignore = 1 << 3,
    Yes = 1 << 4,
    No = 1 << 5,
    Retry = 1 << 6,
  };
  using Buttons = int;

  // A file dialog. `filter` uses the "Text (*.x)|*.x|Other (*.*)|*.*" form.
  struct FileDialog {
    QString title;
    QString preset;  // file name (with or without directory) offered first
    QString filter;
    QString defaultExtension;  // with or without the leading point
    bool confirmOverwrite = false;
  };

  virtual ~Prompter() = default;

  // Every box carries this title.
  static constexpr const char *kTitle = "Nordvask";

  // Shows a modal box; returns the button pressed (Cancel or the last button
  // when the box is closed otherwise). `defaultButton` is the one that Enter
  // presses.
  virtual Button Ask(Icon icon, const QString &text, Buttons buttons, Button defaultButton) = 0;
  // The same with the safe default button of the set (SafeDefault).
  Button Ask(Icon icon, const QString &text, Buttons buttons) {
    return Ask(icon, text, buttons, SafeDefault(buttons));
  }
  // The answer that loses nothing, so that Enter never discards or
  // overwrites data: Abort, else Cancel, else No, else OK, else the first
  // button of the set.
  static Button SafeDefault(Buttons buttons);
  // Returns the chosen path, or an empty text when cancelled.
  virtual QString OpenFileName(const FileDialog &dialog) = 0;
  virtual QString SaveFileName(const FileDialog &dialog) = 0;

  // Texts are cut to 257 characters, as every message of the tool.
  static constexpr int kMaxText = 257;

  // Error icon, Abort and Ignore: true when Abort was pressed.
  bool ErrorBox(const QString &text);
  // Warning icon, Abort and Ignore: false only when Ignore was pressed.
  bool WarningBox(const QString &text);
  // Warning icon, OK and Cancel: true when OK was pressed.
  bool ConfirmBox(const QString &text);
  // Warning icon, OK and Ignore.
  void NoticeBox(const QString &text);
  // Error icon, OK only: a failure the user can only acknowledge.
  void FailureBox(const QString &text);
  // "Internal error in file: '%s', line: %i".
  void InternalError(const char *module, int line);
  // Warning icon, Yes and No: true on Yes. The default button is No unless
  // the caller names Yes (for a question whose Yes keeps data, such as
  // "Save before exit?").
  bool YesNoBox(const QString &text, Button defaultButton = No);
};

// Converts "Text (*.x)|*.x|Other (*.*)|*.*" into Qt's "Text (*.x);;Other (*.*)".
QString QtFileFilter(const QString &filter);
