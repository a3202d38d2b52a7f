#pragma once
// The compare window "Nordvask - Compare": what differs between the image
// and another image (a file, or the controller's configuration), one row a
// difference with its region, field and both values. The table sorts by any
// column, the filter box keeps the rows that contain its text, and "Copy"
// puts the rows shown (or the selected ones) on the clipboard as lines.
#include <QWidget>
#include <vector>

#include "compare/ImageCompare.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class Workspace;

class TCompareForm : public QWidget {
  Q_OBJECT
 public:
  explicit TCompareForm(Workspace &work, QWidget *parent = nullptr);

  // Fills the table with the differences between the image and `otherName`
  // (a file name, or the controller) and shows the window over the main
  // window.
  void ShowDifferences(const std::vector<ImageDifference> &differences, const QString &otherName);
  // Two images neither of which is the image on screen (two archived
  // snapshots, the older first): "mineName compared with otherName", the
  // value columns headed "Before" and "After".
  void ShowDifferences(const std::vector<ImageDifference> &differences, const QString &mineName,
                       const QString &otherName);
  // The rows shown, in the order shown, as lines ("Machine 3, program Wool,
  // step 2, Low [ml]: 10 → 12"); only the selected rows when some are.
  QString CopyText() const;
  void CopyBtnClick();
  // Rows shown after the filter.
  int ShownRows() const;

  QLabel *CompareLabel;
  QLineEdit *FilterEdit;
  QTableView *DifferenceTable;
  QLabel *CountLabel;
  QPushButton *CopyBtn;
  QPushButton *CloseBtn;

 private:
  void UpdateCount();

  Workspace &work_;
  QStandardItemModel *model_;
  QSortFilterProxyModel *proxy_;
  std::vector<ImageDifference> differences_;
};
