#pragma once
// The column headings of the trigger lock grid: the five trigger names drawn
// in bold Arial 10 pt, reading downwards and ending at the bottom edge, the
// name of column c at 19 + 30 × (c − 1) pixels from the left edge.
#include <QFont>
#include <QStringList>
#include <QWidget>

class TVerticalTextImage : public QWidget {
  Q_OBJECT
 public:
  explicit TVerticalTextImage(QWidget *parent = nullptr);

  static int ColumnX(int column) { return 19 + 30 * (column - 1); }
  // Clears the picture and draws these names (column 1 first).
  void Draw(const QStringList &names);
  const QStringList &Names() const { return names_; }
  // "Arial", 10 points, bold.
  static QFont VerticalFont();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QStringList names_;
};
