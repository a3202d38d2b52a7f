#pragma once
// The window "Nordvask - Plant history" (Controller > Plant history...):
// the plants of the plant archive (serial number, snapshots, last seen) and
// the selected plant's snapshots, newest first (date, action, user,
// connection). Two snapshots, or one snapshot and the image on screen, go to
// the compare window; Load puts a snapshot into the editor like a loaded
// file; Restore... loads it and writes it to the controller after a confirm
// box. The window asks for these through its signals; the main window does
// them, so it holds no other window.
#include <QWidget>
#include <functional>
#include <vector>

#include "archive/PlantArchive.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class Workspace;

class TPlantHistoryForm : public QWidget {
  Q_OBJECT
 public:
  explicit TPlantHistoryForm(Workspace &work, QWidget *parent = nullptr);

  // Lists the archive at `path` again (keeping the selected plant) and shows
  // the window over the main window.
  void ShowArchive();
  // Lists the archive again; also when the window is shown again.
  void Refresh();
  // Selects the plant with that serial number (false when it is not listed).
  bool SelectPlant(const QString &serial);
  // Selects snapshots by their row (0 = the newest).
  void SelectSnapshots(const QList<int> &rows);

  void CompareBtnClick();
  void LoadBtnClick();
  void RestoreBtnClick();

  // "K750417 2026-12-13 10:04 read": how a loaded snapshot is named.
  static QString SnapshotName(const SnapshotInfo &info);

  QLabel *ArchiveLabel;
  QTableWidget *PlantTable;
  QTableWidget *SnapshotTable;
  QPushButton *CompareBtn;
  QPushButton *LoadBtn;
  QPushButton *RestoreBtn;
  QPushButton *RefreshBtn;
  QPushButton *CloseBtn;
  // The settings: the archive file and the backup before each write.
  QPushButton *ArchiveFileBtn;
  QCheckBox *BackupCheckBox;

  // Whether a write to the controller is offered now (the access level).
  std::function<bool()> canWrite;
  // "Archive file...": asks for the archive to use (empty: the user's).
  void ArchiveFileBtnClick();

 signals:
  // Two images to compare, the first as "this image".
  void CompareRequested(const ControllerImage &mine, const QString &mineName, const ControllerImage &other,
                        const QString &otherName);
  // One snapshot against the image on screen.
  void CompareWithImageRequested(const ControllerImage &snapshot, const QString &name);
  void LoadRequested(const ControllerImage &image, const QString &name);
  // Confirmed: load it and write it to the controller.
  void RestoreRequested(const ControllerImage &image, const QString &name);

 private:
  void ShowPlants();
  void ShowSnapshots();
  void UpdateButtons();
  std::vector<int> SelectedRows() const;
  // The snapshot of a row with its image; false after a failure box.
  bool Fetch(int row, ControllerImage &image);

  QString Path() const;

  Workspace &work_;
  std::vector<PlantSummary> plants_;
  std::vector<SnapshotInfo> snapshots_;
};
