/*
 * Shows the differences between two images in a sortable, filterable table. ShowDifferences keeps
 * a copy of the differences and rebuilds a QStandardItemModel with one row per difference. Each
 * cell holds that difference's index and a sort key, and the model is viewed through a
 * QSortFilterProxyModel. The filter box feeds the proxy's fixed-string filter over all columns,
 * and UpdateCount reports shown against total. CopyText walks the proxy's rows in display order
 * and maps each back through the stored index to differences_ for DifferenceLine. The window
 * closes when the workspace's image is replaced.
 */
#include "tool/compare/CompareForm.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "tool/app/Workspace.h"

namespace {
// kColumns comes last and so counts the columns above it.
enum Column { ColumnRegion, ColumnField, ColumnMine, ColumnOther, kColumns };
// Each row keeps the index of its difference; the region column sorts in
// the order of the image (by address), the others by their text.
constexpr int kIndexRole = Qt::UserRole + 1;
// The region cell's sort key is the difference's index, so sorting by region restores the order
// the differences arrived in.
constexpr int kSortRole = Qt::UserRole + 2;
}  // namespace

TCompareForm::TCompareForm(Workspace &work, QWidget *parent) : QWidget(parent, Qt::Window), work_(work) {
  setObjectName("CompareForm");
  setWindowTitle("Nordvask - Compare");

  CompareLabel = new QLabel(this);
  CompareLabel->setObjectName("CompareLabel");
  FilterEdit = new QLineEdit(this);
  FilterEdit->setObjectName("FilterEdit");
  FilterEdit->setPlaceholderText("Filter: region, field or value");
  FilterEdit->setClearButtonEnabled(true);
  auto *filterLabel = new QLabel("Filter", this);
  filterLabel->setBuddy(FilterEdit);

  model_ = new QStandardItemModel(0, kColumns, this);
  model_->setHorizontalHeaderLabels({"Region", "Field", "This image", "Other"});
  proxy_ = new QSortFilterProxyModel(this);
  proxy_->setSourceModel(model_);
  // A key column of -1 lets the filter match text in any column.
  proxy_->setFilterKeyColumn(-1);
  proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  // Sorting reads kSortRole rather than the displayed text.
  proxy_->setSortRole(kSortRole);
  proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);

  DifferenceTable = new QTableView(this);
  DifferenceTable->setObjectName("DifferenceTable");
  DifferenceTable->setModel(proxy_);
  DifferenceTable->setSortingEnabled(true);
  // Column -1 means no sort column, so the proxy keeps the model's own order.
  DifferenceTable->sortByColumn(-1, Qt::AscendingOrder);  // the image's order until a header is clicked
  DifferenceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  DifferenceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DifferenceTable->setAlternatingRowColors(true);
  DifferenceTable->setWordWrap(false);
  DifferenceTable->verticalHeader()->hide();
  DifferenceTable->verticalHeader()->setDefaultSectionSize(DifferenceTable->fontMetrics().height() + 6);
  DifferenceTable->horizontalHeader()->setStretchLastSection(true);
  const QFontMetrics fm(DifferenceTable->font());
  // At least 90 average characters wide and 12 rows of the height set above (font height plus 6).
  DifferenceTable->setMinimumSize(fm.horizontalAdvance(QString(90, 'x')), (fm.height() + 6) * 12);

  CountLabel = new QLabel(this);
  CountLabel->setObjectName("CountLabel");
  CopyBtn = new QPushButton("Copy", this);
  CopyBtn->setObjectName("CopyBtn");
  CopyBtn->setToolTip("Copies the rows shown (or the selected ones) as lines of text");
  CloseBtn = new QPushButton("Close", this);
  CloseBtn->setObjectName("CloseBtn");

  auto *filterRow = new QHBoxLayout;
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(FilterEdit, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(CountLabel, 1);
  buttons->addWidget(CopyBtn);
  buttons->addWidget(CloseBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(CompareLabel);
  layout->addLayout(filterRow);
  layout->addWidget(DifferenceTable, 1);
  layout->addLayout(buttons);

  connect(FilterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
    proxy_->setFilterFixedString(text);
    UpdateCount();
  });
  connect(CopyBtn, &QPushButton::clicked, this, &TCompareForm::CopyBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
  // The list belongs to the image it was made from.
  connect(&work_, &Workspace::ImageReplaced, this, &QWidget::close);
  // Room for some twenty rows of the widest fields; within a laptop screen.
  resize(std::max(minimumSizeHint().width(), fm.horizontalAdvance(QString(125, 'x'))),
         std::max(minimumSizeHint().height(), (fm.height() + 6) * 20 + 120));
}

void TCompareForm::ShowDifferences(const std::vector<ImageDifference> &differences, const QString &otherName) {
  // An empty mineName selects the "This image" / "Other" headings and caption.
  ShowDifferences(differences, QString(), otherName);
}

void TCompareForm::ShowDifferences(const std::vector<ImageDifference> &differences, const QString &mineName,
                                   const QString &otherName) {
  differences_ = differences;
  // A new comparison starts unfiltered: an old filter would hide its rows.
  FilterEdit->clear();
  const bool image = mineName.isEmpty();
  CompareLabel->setText(QString("%1 compared with %2").arg(image ? QString("This image") : mineName, otherName));
  model_->setHorizontalHeaderLabels(
      {"Region", "Field", image ? "This image" : "Before", image ? "Other" : "After"});
  // removeRows deletes the previous comparison's items, which the model owns.
  model_->removeRows(0, model_->rowCount());
  for (int i = 0; i < int(differences.size()); ++i) {
    const ImageDifference &d = differences[i];
    QList<QStandardItem *> row;
    const QString texts[kColumns] = {d.region, d.name, d.mine, d.other};
    for (int c = 0; c < kColumns; ++c) {
      auto *item = new QStandardItem(texts[c]);
      // Every cell of the row stores the same index, so any cell of a row leads back to its
      // difference.
      item->setData(i, kIndexRole);
      // Region sorts by index i (numeric); the other columns sort by their own text. For example,
      // the third difference sorts under 2 in the region column.
      item->setData(c == ColumnRegion ? QVariant(i) : QVariant(texts[c]), kSortRole);
      // Every cell shows the whole difference line as its tooltip.
      item->setToolTip(DifferenceLine(d));
      row << item;
    }
    model_->appendRow(row);
  }
  // After a refill both the header indicator and the proxy go back to unsorted; otherwise the new
  // rows would come up sorted by the last clicked header.
  DifferenceTable->sortByColumn(-1, Qt::AscendingOrder);
  proxy_->sort(-1);
  // Columns are first fitted to their contents and then capped below.
  DifferenceTable->resizeColumnsToContents();
  // Long texts (an SMS text) stay readable in the tooltip; the columns stay
  // within the window.
  for (int c = 0; c < kColumns; ++c)
    DifferenceTable->setColumnWidth(c, std::min(DifferenceTable->columnWidth(c), c == ColumnField ? 360 : 280));
  UpdateCount();
  // Placement happens only when the window was hidden, so an open window keeps the place the user
  // gave it.
  if (!isVisible()) PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
}

int TCompareForm::ShownRows() const { return proxy_->rowCount(); }

void TCompareForm::UpdateCount() {
  const int all = int(differences_.size()), shown = ShownRows();
  // With 5 differences and a filter matching 2, the label reads "2 of 5 differences shown"; with
  // no filter it reads "5 differences".
  if (all == 0)
    CountLabel->setText("Nothing differs.");
  else if (shown == all)
    CountLabel->setText(all == 1 ? QString("1 difference") : QString("%1 differences").arg(all));
  else
    CountLabel->setText(QString("%1 of %2 differences shown").arg(shown).arg(all));
}

QString TCompareForm::CopyText() const {
  const QItemSelectionModel *selection = DifferenceTable->selectionModel();
  // Any selected row switches the copy to the selected rows only; with none selected, every row
  // shown is copied.
  const bool selectedOnly = selection && !selection->selectedRows().isEmpty();
  QStringList lines;
  for (int r = 0; r < proxy_->rowCount(); ++r) {
    const QModelIndex index = proxy_->index(r, 0);
    // The selection model belongs to the view of the proxy, so proxy row r is the row the user
    // sees.
    if (selectedOnly && !selection->isRowSelected(r, QModelIndex())) continue;
    const int i = proxy_->data(index, kIndexRole).toInt();
    // The stored index is checked against differences_ before use.
    if (i >= 0 && i < int(differences_.size())) lines << DifferenceLine(differences_[i]);
  }
  // Each line ends in a newline, the last one included; no rows give an empty string.
  return lines.isEmpty() ? QString() : lines.join('\n') + '\n';
}

void TCompareForm::CopyBtnClick() { QApplication::clipboard()->setText(CopyText()); }
