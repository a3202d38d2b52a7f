/*
 * A tool window that lists the plants of a plant archive and each plant's snapshots, and turns the
 * user's choices into signals instead of changing the image itself. Refresh reads the plant list
 * into plants_ and ShowPlants fills the plant table from it. The plant table's selection drives
 * ShowSnapshots, which reads snapshots_ for the current plant. Rows of the snapshot table index
 * snapshots_ directly, so the table and the vector are always refilled together. Every archive
 * access (Refresh, ShowSnapshots, Fetch) opens its own PlantArchive at Path(), and the archive
 * file and backup option are kept in the Workspace.
 */
#include "tool/archive/PlantHistoryForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "tool/app/Workspace.h"

namespace {
// An invalid timestamp shows as "?". Seconds appear only in the snapshot table and the restore
// question; plant rows and snapshot names stop at minutes.
QString DateText(const QDateTime &t, bool seconds) {
  return t.isValid() ? t.toString(seconds ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd HH:mm") : QString("?");
}

// The row height here, font height plus 6, is the same unit the constructor uses to size the
// tables in rows.
QTableWidget *NewTable(QWidget *parent, const char *name, const QStringList &headers) {
  auto *t = new QTableWidget(0, int(headers.size()), parent);
  t->setObjectName(name);
  t->setHorizontalHeaderLabels(headers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setAlternatingRowColors(true);
  t->setWordWrap(false);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

// The row must already exist: callers set the row count first. Each cell gets a new item, which
// the table then owns.
void SetRow(QTableWidget *t, int row, const QStringList &texts) {
  for (int c = 0; c < texts.size(); ++c) t->setItem(row, c, new QTableWidgetItem(texts[c]));
}
}  // namespace

// Qt::Window makes the form a top-level window of its own even though it has a parent.
TPlantHistoryForm::TPlantHistoryForm(Workspace &work, QWidget *parent) : QWidget(parent, Qt::Window), work_(work) {
  setObjectName("PlantHistoryForm");
  setWindowTitle("Nordvask - Plant history");

  ArchiveLabel = new QLabel(this);
  ArchiveLabel->setObjectName("ArchiveLabel");
  ArchiveLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  PlantTable = NewTable(this, "PlantTable", {"Serial number", "Snapshots", "Last seen"});
  // With single selection, the snapshot list always belongs to exactly one plant.
  PlantTable->setSelectionMode(QAbstractItemView::SingleSelection);
  SnapshotTable = NewTable(this, "SnapshotTable", {"Date", "Action", "User", "Connection"});
  // Extended selection lets the user pick two rows for a compare; UpdateButtons enables the
  // buttons by how many rows are selected.
  SnapshotTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
  SnapshotTable->setToolTip("Select two snapshots to compare them, one to compare it with the image on screen");
  const QFontMetrics fm(font());
  // Room for the last snapshot's date and its longest action.
  PlantTable->setMinimumSize(fm.horizontalAdvance(QString(58, 'x')), (fm.height() + 6) * 12);
  SnapshotTable->setMinimumSize(fm.horizontalAdvance(QString(70, 'x')), (fm.height() + 6) * 12);

  CompareBtn = new QPushButton("Compare", this);
  CompareBtn->setObjectName("CompareBtn");
  CompareBtn->setToolTip("Two snapshots with each other, or one with the image on screen");
  LoadBtn = new QPushButton("Load", this);
  LoadBtn->setObjectName("LoadBtn");
  LoadBtn->setToolTip("Puts the snapshot into the editor like a loaded file");
  RestoreBtn = new QPushButton("Restore...", this);
  RestoreBtn->setObjectName("RestoreBtn");
  RestoreBtn->setToolTip("Loads the snapshot and writes it to the controller");
  RefreshBtn = new QPushButton("Refresh", this);
  RefreshBtn->setObjectName("RefreshBtn");
  CloseBtn = new QPushButton("Close", this);
  CloseBtn->setObjectName("CloseBtn");
  ArchiveFileBtn = new QPushButton("Archive file...", this);
  ArchiveFileBtn->setObjectName("ArchiveFileBtn");
  // The ellipsis of the caption needs a little more than the style gives.
  ArchiveFileBtn->setMinimumWidth(ArchiveFileBtn->sizeHint().width() + fm.averageCharWidth());
  ArchiveFileBtn->setToolTip("Chooses the plant archive: the user's own, or another file (a team's, say)");
  BackupCheckBox = new QCheckBox("Keep the controller's configuration before each write", this);
  BackupCheckBox->setObjectName("BackupCheckBox");
  BackupCheckBox->setToolTip("Reads the controller's configuration (about 3 s) and keeps it in the archive "
                             "before a write replaces it");

  auto *tables = new QHBoxLayout;
  tables->addWidget(PlantTable, 2);
  tables->addWidget(SnapshotTable, 3);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(CompareBtn);
  buttons->addWidget(LoadBtn);
  buttons->addWidget(RestoreBtn);
  buttons->addStretch(1);
  buttons->addWidget(ArchiveFileBtn);
  buttons->addWidget(RefreshBtn);
  buttons->addWidget(CloseBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(ArchiveLabel);
  layout->addWidget(BackupCheckBox);
  layout->addLayout(tables, 1);
  layout->addLayout(buttons);

  // While ShowPlants refills the plant table, this signal is blocked, so ShowPlants calls
  // ShowSnapshots itself.
  connect(PlantTable, &QTableWidget::itemSelectionChanged, this, &TPlantHistoryForm::ShowSnapshots);
  connect(SnapshotTable, &QTableWidget::itemSelectionChanged, this, &TPlantHistoryForm::UpdateButtons);
  // A double click compares the current selection: one row against the image on screen, or two
  // rows against each other.
  connect(SnapshotTable, &QTableWidget::cellDoubleClicked, this, [this] { CompareBtnClick(); });
  connect(CompareBtn, &QPushButton::clicked, this, &TPlantHistoryForm::CompareBtnClick);
  connect(LoadBtn, &QPushButton::clicked, this, &TPlantHistoryForm::LoadBtnClick);
  connect(RestoreBtn, &QPushButton::clicked, this, &TPlantHistoryForm::RestoreBtnClick);
  connect(RefreshBtn, &QPushButton::clicked, this, &TPlantHistoryForm::Refresh);
  connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
  connect(ArchiveFileBtn, &QPushButton::clicked, this, &TPlantHistoryForm::ArchiveFileBtnClick);
  // The checkbox writes straight into the workspace; ShowArchive blocks this signal while it
  // copies the workspace value back in.
  connect(BackupCheckBox, &QCheckBox::toggled, this, [this](bool on) { work_.SetArchiveBackup(on); });
  // The first size is at least 150 average character widths wide and 18 rows plus 100 pixels high,
  // and never below the layout's minimum.
  resize(std::max(minimumSizeHint().width(), fm.horizontalAdvance(QString(150, 'x'))),
         std::max(minimumSizeHint().height(), (fm.height() + 6) * 18 + 100));
  // No rows exist yet, so this disables every button except Refresh, Close and Archive file.
  UpdateButtons();
}

// The label passed with each request, built from the serial, the date to the minute, and the
// action.
QString TPlantHistoryForm::SnapshotName(const SnapshotInfo &info) {
  return QString("%1 %2 %3").arg(info.serial, DateText(info.event.when, false), info.event.action);
}

// An empty ArchiveFile stands for the default path, so the default is followed wherever
// DefaultPath points.
QString TPlantHistoryForm::Path() const {
  return work_.ArchiveFile().isEmpty() ? PlantArchive::DefaultPath() : work_.ArchiveFile();
}

void TPlantHistoryForm::ShowArchive() {
  {
    // With the blocker in place, setting the box does not emit toggled and write back into the
    // workspace.
    const QSignalBlocker block(BackupCheckBox);
    BackupCheckBox->setChecked(work_.ArchiveBackup());
  }
  Refresh();
  // The window is placed only when it is not yet visible, so a window the user has moved keeps its
  // place on a later call.
  if (!isVisible()) PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
}

void TPlantHistoryForm::Refresh() {
  // The current plant's serial is taken before plants_ is cleared, so the same plant can be
  // selected again after the reload. The range check covers a current row that no longer matches
  // plants_.
  const QString selected =
      PlantTable->currentRow() >= 0 && PlantTable->currentRow() < int(plants_.size())
          ? plants_[PlantTable->currentRow()].serial
          : QString();
  plants_.clear();
  QString error;
  // A missing archive file is not an error: plants_ stays empty and both tables are emptied.
  if (!QFileInfo::exists(Path())) {
    ArchiveLabel->setText(QString("Nothing has been archived yet (%1).").arg(Path()));
  } else {
    PlantArchive archive;
    // Plants runs only when Open succeeded, and error holds the reason from whichever call failed.
    if (archive.Open(Path(), &error) && archive.Plants(plants_, &error))
      ArchiveLabel->setText(QString("Plant archive: %1").arg(Path()));
    else
      ArchiveLabel->setText(QString("The plant archive cannot be read: %1").arg(error));
  }
  ShowPlants();
  // If the previous plant is gone, or none was selected, the first plant is selected. With no
  // plants, nothing is selected and the snapshot table stays empty.
  if (!SelectPlant(selected) && !plants_.empty()) SelectPlant(plants_.front().serial);
}

void TPlantHistoryForm::ShowPlants() {
  // Clearing and refilling would otherwise emit a selection change for each step; ShowSnapshots
  // runs once at the end instead.
  const QSignalBlocker block(PlantTable);
  PlantTable->clearContents();
  PlantTable->setRowCount(int(plants_.size()));
  for (int i = 0; i < int(plants_.size()); ++i)
    SetRow(PlantTable, i,
           {plants_[i].serial, QString::number(plants_[i].snapshots),
            QString("%1 %2").arg(DateText(plants_[i].last, false), plants_[i].lastAction)});
  PlantTable->resizeColumnsToContents();
  ShowSnapshots();
}

// selectRow is not blocked here, so a match triggers ShowSnapshots through the selection signal.
// An unknown or empty serial returns false and leaves the selection as it is.
bool TPlantHistoryForm::SelectPlant(const QString &serial) {
  for (int i = 0; i < int(plants_.size()); ++i) {
    if (plants_[i].serial != serial) continue;
    PlantTable->selectRow(i);
    PlantTable->setCurrentCell(i, 0);
    return true;
  }
  return false;
}

void TPlantHistoryForm::ShowSnapshots() {
  snapshots_.clear();
  const int plant = PlantTable->currentRow();
  // A current row alone is not enough: with no selected row, no plant's snapshots are shown.
  const bool selected = !PlantTable->selectedItems().isEmpty();
  if (selected && plant >= 0 && plant < int(plants_.size())) {
    PlantArchive archive;
    QString error;
    // A read failure only changes the archive label; the table is still filled from whatever
    // snapshots_ holds.
    if (!archive.Open(Path(), &error) || !archive.History(plants_[plant].serial, snapshots_, &error))
      ArchiveLabel->setText(QString("The plant archive cannot be read: %1").arg(error));
  }
  const QSignalBlocker block(SnapshotTable);
  SnapshotTable->clearContents();
  SnapshotTable->setRowCount(int(snapshots_.size()));
  for (int i = 0; i < int(snapshots_.size()); ++i) {
    const SnapshotInfo &s = snapshots_[i];
    SetRow(SnapshotTable, i,
           {DateText(s.event.when, true), s.event.action, s.event.user, s.event.connection});
    // The tooltip adds the snapshot id, the host it was taken on, and the first 12 characters of
    // its hash.
    SnapshotTable->item(i, 0)->setToolTip(
        QString("Snapshot %1 taken on %2, SHA-256 %3").arg(s.id).arg(s.event.host, s.sha256.left(12)));
  }
  SnapshotTable->resizeColumnsToContents();
  UpdateButtons();
}

// The rows are sorted ascending, so index 0 is always the topmost selected row, whatever order the
// user clicked them in.
std::vector<int> TPlantHistoryForm::SelectedRows() const {
  std::vector<int> rows;
  if (const QItemSelectionModel *s = SnapshotTable->selectionModel())
    for (const QModelIndex &i : s->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The previous selection is replaced. Rows outside the table are skipped, and the buttons are
// updated here because the caller does not block signals.
void TPlantHistoryForm::SelectSnapshots(const QList<int> &rows) {
  SnapshotTable->clearSelection();
  for (int r : rows) {
    if (r < 0 || r >= SnapshotTable->rowCount()) continue;
    SnapshotTable->selectionModel()->select(SnapshotTable->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  UpdateButtons();
}

// Compare needs one or two rows, and its caption shows which kind of compare it will do; Load and
// Restore need exactly one.
void TPlantHistoryForm::UpdateButtons() {
  const std::size_t n = SelectedRows().size();
  CompareBtn->setEnabled(n == 1 || n == 2);
  CompareBtn->setText(n == 1 ? "Compare with image" : "Compare");
  LoadBtn->setEnabled(n == 1);
  // When canWrite is unset, Restore depends on the selection alone.
  RestoreBtn->setEnabled(n == 1 && (!canWrite || canWrite()));
}

void TPlantHistoryForm::ArchiveFileBtnClick() {
  Prompter::FileDialog dialog{"Plant archive", Path(), "Plant archive (*.sqlite)|*.sqlite|Any file (*.*)|*.*",
                              "sqlite", false};
  // A save dialog lets the user name an archive that does not exist yet. An empty path means the
  // dialog was cancelled and nothing changes.
  const QString path = work_.prompter().SaveFileName(dialog);
  if (path.isEmpty()) return;
  // Choosing the default path stores an empty setting, which Path maps back to DefaultPath.
  work_.SetArchiveFile(path == PlantArchive::DefaultPath() ? QString() : path);
  Refresh();
}

// A row out of range returns false without any message; an archive failure shows a failure box
// with the reason.
bool TPlantHistoryForm::Fetch(int row, ControllerImage &image) {
  if (row < 0 || row >= int(snapshots_.size())) return false;
  PlantArchive archive;
  QString error;
  SnapshotInfo info;
  if (archive.Open(Path(), &error) && archive.Snapshot(snapshots_[row].id, info, &image, &error)) return true;
  work_.prompter().FailureBox(error);
  return false;
}

void TPlantHistoryForm::CompareBtnClick() {
  const std::vector<int> rows = SelectedRows();
  if (rows.size() == 1) {
    ControllerImage image;
    if (Fetch(rows[0], image)) emit CompareWithImageRequested(image, SnapshotName(snapshots_[rows[0]]));
  } else if (rows.size() == 2) {
    // The older one is "this image": the list reads as what changed since.
    ControllerImage older, newer;
    // rows[1] is the lower of the two table rows. The second fetch is skipped when the first one
    // fails, so at most one failure box appears.
    if (Fetch(rows[1], older) && Fetch(rows[0], newer))
      emit CompareRequested(older, SnapshotName(snapshots_[rows[1]]), newer, SnapshotName(snapshots_[rows[0]]));
  }
}

void TPlantHistoryForm::LoadBtnClick() {
  const std::vector<int> rows = SelectedRows();
  ControllerImage image;
  // Nothing happens unless exactly one row is selected and its image can be read.
  if (rows.size() == 1 && Fetch(rows[0], image)) emit LoadRequested(image, SnapshotName(snapshots_[rows[0]]));
}

void TPlantHistoryForm::RestoreBtnClick() {
  const std::vector<int> rows = SelectedRows();
  if (rows.size() != 1) return;
  // s is taken before the fetch and supplies both the question's text and the signal's name.
  const SnapshotInfo &s = snapshots_[rows[0]];
  ControllerImage image;
  if (!Fetch(rows[0], image)) return;
  // Declining the question emits nothing; the image on screen and the controller stay as they are.
  if (!work_.prompter().ConfirmBox(
          QString("Restore plant %1 to its snapshot of %2 (%3)?\n\nThe snapshot replaces the image on screen and "
                  "is written to the controller with \"Write all configuration data\".")
              .arg(s.serial, DateText(s.event.when, true), s.event.action)))
    return;
  // The form itself neither loads nor writes; the receiver of this signal does both.
  emit RestoreRequested(image, SnapshotName(s));
}
