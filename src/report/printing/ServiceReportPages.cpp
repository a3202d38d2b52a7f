#include "printing/ServiceReportPages.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>

#include "printing/ReportChart.h"

namespace {
using Op = std::function<void(QPainter &)>;

const QColor kHeaderFill(0xE4, 0xE4, 0xE4);
const QColor kStripeFill(0xF4, 0xF4, 0xF4);
const QColor kRuleGrey(0x9A, 0x9A, 0x9A);
const QColor kCaptionGrey(0x50, 0x50, 0x50);
// Tables of up to this many rows (a year of months and the total) are never
// broken across pages.
constexpr int kWholeRows = 14;

QFont Font(double points, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

// How a text wraps in `width`: at word boundaries, or anywhere when one of
// its words is wider than that (a 50-letter SMS text without a blank), so
// that nothing runs past its cell or the page.
int WrapFlags(const QFontMetricsF &m, double width, const QString &text) {
  for (const QString &word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
    if (m.horizontalAdvance(word) > width) return Qt::TextWrapAnywhere;
  return Qt::TextWordWrap;
}

// Where a table's columns go and how high its rows are, for one width.
struct TableGeometry {
  QList<double> widths;
  double captionHeight = 0;  // 0 without a caption
  double headerHeight = 0;
  double natural = 0;  // the width with no cell wrapped (header texts may wrap)
  QList<double> rowHeights;
  double Width() const {
    double w = 0;
    for (double c : widths) w += c;
    return w;
  }
  // The caption (above the first rows only) and the header row.
  double Head(int from) const { return (from == 0 ? captionHeight : 0) + headerHeight; }
  double Height(int from, int to) const {  // rows from..to-1, without the header
    double h = 0;
    for (int i = from; i < to; ++i) h += rowHeights[i];
    return h;
  }
};

class Layout {
 public:
  Layout(const ServiceReport &report, QPaintDevice &device) : report_(report), device_(device) {
    u_ = device.logicalDpiY() / 72.0;
    width_ = device.width();
    pageHeight_ = device.height();
    body_ = Font(8.5);
    bodyBold_ = Font(8.5, true);
    small_ = Font(7.5);
    padX_ = Pt(3);
    padY_ = Pt(1.8);
  }

  QList<QList<Op>> Run() {
    NewPage();
    TitleBlock();
    const QList<ReportBlock> &blocks = report_.blocks;
    for (int i = 0; i < blocks.size(); ++i) {
      const ReportBlock &b = blocks[i];
      switch (b.kind) {
        case ReportBlock::Kind::Section:
          Ensure(SpaceBefore(Pt(14)) + MinHeight(i));
          y_ += SpaceBefore(Pt(14));
          PlaceSection(b.text);
          break;
        case ReportBlock::Kind::Heading:
          Ensure(SpaceBefore(Pt(8)) + MinHeight(i));
          y_ += SpaceBefore(Pt(8));
          PlaceText(b.text, Font(10, true), Qt::black);
          y_ += Pt(3);
          break;
        case ReportBlock::Kind::Text:
          Ensure(MinHeight(i));
          PlaceText(b.text, body_, Qt::black);
          y_ += Pt(3);
          break;
        case ReportBlock::Kind::Table:
          if (b.table.besideNext && i + 1 < blocks.size() && blocks[i + 1].kind == ReportBlock::Kind::Table &&
              PlaceSideBySide(b.table, blocks[i + 1].table)) {
            ++i;
          } else {
            PlaceTable(b.table, 0, width_);
          }
          y_ += Pt(8);
          break;
        case ReportBlock::Kind::Chart: {
          const double h = ChartHeight();
          Ensure(h);
          const QRectF target(0, y_, width_, h);
          const QSizeF points(width_ / u_, h / u_);
          const auto chart = std::make_shared<ReportChart>(b.chart);
          Add([chart, target, points](QPainter &p) { PaintReportChart(p, *chart, target, points); });
          y_ += h + Pt(8);
          break;
        }
      }
    }
    return pages_;
  }

  // The band above and below the content of every page.
  double HeaderHeight() const { return Metrics(small_).height() + Pt(8); }
  double FooterHeight() const { return Metrics(small_).height() + Pt(8); }
  double Pt(double points) const { return points * u_; }
  QFont CaptionFont() const { return Font(9, true); }
  const QFont &SmallFont() const { return small_; }

 private:
  QFontMetricsF Metrics(const QFont &f) const { return QFontMetricsF(f, &device_); }
  double TextHeight(const QFont &f, double width, const QString &text) const {
    const QFontMetricsF m = Metrics(f);
    return m.boundingRect(QRectF(0, 0, width, 1e9), WrapFlags(m, width, text), text).height();
  }
  double Top() const { return HeaderHeight(); }
  double Bottom() const { return pageHeight_ - FooterHeight(); }
  double SpaceBefore(double space) const { return y_ <= Top() + 0.5 ? 0 : space; }
  double ChartHeight() const { return std::min(width_ * 0.42, (Bottom() - Top()) * 0.45); }
  void NewPage() {
    pages_ << QList<Op>();
    y_ = Top();
  }
  void Ensure(double height) {
    if (y_ + height > Bottom() && y_ > Top() + 0.5) NewPage();
  }
  void Add(Op op) { pages_.last() << std::move(op); }

  void PlaceText(const QString &text, const QFont &font, const QColor &colour) {
    const double h = TextHeight(font, width_, text);
    const QRectF r(0, y_, width_, h);
    const int wrap = WrapFlags(Metrics(font), width_, text);
    Add([text, font, colour, r, wrap](QPainter &p) {
      p.setFont(font);
      p.setPen(colour);
      p.drawText(r, wrap | Qt::AlignLeft | Qt::AlignTop, text);
    });
    y_ += h;
  }

  void PlaceSection(const QString &text) {
    PlaceText(text, Font(13, true), Qt::black);
    y_ += Pt(2);
    const QLineF line(0, y_, width_, y_);
    const double w = Pt(0.9);
    Add([line, w](QPainter &p) {
      p.setPen(QPen(Qt::black, w));
      p.drawLine(line);
    });
    y_ += Pt(5);
  }

  void TitleBlock() {
    PlaceText(report_.title, Font(20, true), Qt::black);
    y_ += Pt(8);
    double captionWidth = 0;
    for (const auto &[caption, value] : report_.identity)
      captionWidth = std::max(captionWidth, Metrics(bodyBold_).horizontalAdvance(caption));
    captionWidth += Pt(14);
    for (const auto &[caption, value] : report_.identity) {
      const double h = std::max(TextHeight(body_, width_ - captionWidth, value), Metrics(bodyBold_).height());
      const QRectF c(0, y_, captionWidth, h), v(captionWidth, y_, width_ - captionWidth, h);
      const QFont bold = bodyBold_, body = body_;
      const int wrap = WrapFlags(Metrics(body_), v.width(), value);
      Add([c, v, caption = caption, value = value, bold, body, wrap](QPainter &p) {
        p.setFont(bold);
        p.setPen(kCaptionGrey);
        p.drawText(c, Qt::AlignLeft | Qt::AlignTop, caption);
        p.setFont(body);
        p.setPen(Qt::black);
        p.drawText(v, wrap | Qt::AlignLeft | Qt::AlignTop, value);
      });
      y_ += h + Pt(2.5);
    }
    y_ += Pt(4);
  }

  // The least that must follow block i on its page: a heading keeps the
  // block after it, a table its header and first rows.
  double MinHeight(int i) const {
    if (i >= report_.blocks.size()) return 0;
    const ReportBlock &b = report_.blocks[i];
    switch (b.kind) {
      case ReportBlock::Kind::Section: {
        // A section's opening sentence does not stand alone under it either.
        const bool intro = i + 2 < report_.blocks.size() && report_.blocks[i + 1].kind == ReportBlock::Kind::Text &&
                           report_.blocks[i + 2].kind != ReportBlock::Kind::Section;
        return TextHeight(Font(13, true), width_, b.text) + Pt(7) + MinHeight(i + 1) +
               (intro ? Pt(11) + MinHeight(i + 2) : 0);
      }
      case ReportBlock::Kind::Heading:
        return TextHeight(Font(10, true), width_, b.text) + Pt(3) + MinHeight(i + 1);
      case ReportBlock::Kind::Text:
        return TextHeight(body_, width_, b.text);
      case ReportBlock::Kind::Table: {
        if (b.table.besideNext && i + 1 < report_.blocks.size() &&
            report_.blocks[i + 1].kind == ReportBlock::Kind::Table) {
          if (Pairs(b.table, report_.blocks[i + 1].table)) return SideBySideHeight(b.table, report_.blocks[i + 1].table);
        }
        const TableGeometry g = Measure(b.table, width_);
        const int rows = int(b.table.rows.size());
        return g.Head(0) + g.Height(0, rows <= kWholeRows ? rows : std::min(rows, 3));
      }
      case ReportBlock::Kind::Chart:
        return ChartHeight();
    }
    return 0;
  }

  TableGeometry Measure(const ReportTable &t, double available) const {
    TableGeometry g;
    const int n = int(t.header.size());
    // natural: every cell on one line; headed: the header rows may wrap at
    // their blanks, the cells not; least: every text wraps at its blanks.
    QList<double> natural(n, 0), headed(n, 0), least(n, 0);
    auto measure = [&](const QStringList &cells, const QFont &f, bool header) {
      const QFontMetricsF m = Metrics(f);
      for (int c = 0; c < n; ++c) {
        const QString text = cells.value(c);
        const double whole = m.horizontalAdvance(text) + 2 * padX_ + 1;
        natural[c] = std::max(natural[c], whole);
        double word = 0;
        for (const QString &w : text.split(' ', Qt::SkipEmptyParts))
          word = std::max(word, m.horizontalAdvance(w) + 2 * padX_ + 1);
        least[c] = std::max(least[c], word);
        headed[c] = std::max(headed[c], header ? word : whole);
      }
    };
    measure(t.header, bodyBold_, true);
    for (int r = 0; r < t.rows.size(); ++r)
      measure(t.rows[r], t.totalRow && r == t.rows.size() - 1 ? bodyBold_ : body_, false);
    double sum = 0, headedSum = 0;
    for (int c = 0; c < n; ++c) {
      sum += natural[c];
      headedSum += headed[c];
    }
    g.widths = natural;
    // Too wide: first the header texts wrap, then the cells at their blanks,
    // each column giving up width in proportion to what it can spare.
    for (const QList<double> *floor : {&headed, &least}) {
      const double need = g.Width() - available;
      if (need <= 0) break;
      double spare = 0;
      for (int c = 0; c < n; ++c) spare += std::max(0.0, g.widths[c] - (*floor)[c]);
      for (int c = 0; c < n; ++c)
        if (spare > 0) g.widths[c] -= std::max(0.0, g.widths[c] - (*floor)[c]) * std::min(1.0, need / spare);
    }
    if (sum > available) {
      // Not even the longest words fit: the widest columns give up the rest
      // (their long words break anywhere), the narrow ones stay whole.
      double excess = g.Width() - available;
      while (excess > 0.5) {
        int widest = 0;
        for (int c = 1; c < n; ++c)
          if (g.widths[c] > g.widths[widest]) widest = c;
        double second = 0;
        for (int c = 0; c < n; ++c)
          if (c != widest) second = std::max(second, g.widths[c]);
        const double give = std::min(excess, std::max(g.widths[widest] - second, 1.0));
        g.widths[widest] -= give;
        excess -= give;
      }
    } else if (sum > available * 0.55) {
      for (double &w : g.widths) w *= available / sum;  // a wide table fills the line
    }
    auto height = [&](const QStringList &cells, const QFont &f) {
      double h = Metrics(f).height();
      for (int c = 0; c < n; ++c)
        h = std::max(h, TextHeight(f, g.widths[c] - 2 * padX_, cells.value(c)));
      return h + 2 * padY_;
    };
    g.natural = headedSum;
    g.headerHeight = height(t.header, bodyBold_);
    if (!t.caption.isEmpty()) g.captionHeight = TextHeight(CaptionFont(), available, t.caption) + Pt(2.5);
    for (int r = 0; r < t.rows.size(); ++r)
      g.rowHeights << height(t.rows[r], t.totalRow && r == t.rows.size() - 1 ? bodyBold_ : body_);
    return g;
  }

  // Rows from..to-1 with the header row above them, at (x, y).
  void AddTableRows(const std::shared_ptr<ReportTable> &t, const TableGeometry &g, double x, double atY, int from,
                    int to) {
    const QFont body = body_, bold = bodyBold_, caption = CaptionFont();
    const double padX = padX_, padY = padY_, thin = Pt(0.4), thick = Pt(0.8);
    Add([=](QPainter &p) {
      const double width = g.Width();
      double y = atY;
      if (from == 0 && g.captionHeight > 0) {
        p.setFont(caption);
        p.setPen(Qt::black);
        p.drawText(QRectF(x, y, width, g.captionHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t->caption);
        y += g.captionHeight;
      }
      auto row = [&](const QStringList &cells, double top, double h, const QFont &f) {
        p.setFont(f);
        p.setPen(Qt::black);
        double left = x;
        for (int c = 0; c < g.widths.size(); ++c) {
          const Qt::Alignment a = (t->numeric.value(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
          const QString text = cells.value(c);
          const double w = g.widths[c] - 2 * padX;
          p.drawText(QRectF(left + padX, top + padY, w, h - 2 * padY), a | WrapFlags(QFontMetricsF(f, p.device()), w, text),
                     text);
          left += g.widths[c];
        }
      };
      p.fillRect(QRectF(x, y, width, g.headerHeight), kHeaderFill);
      row(t->header, y, g.headerHeight, bold);
      double top = y + g.headerHeight;
      p.setPen(QPen(Qt::black, thick));
      p.drawLine(QLineF(x, y, x + width, y));
      p.drawLine(QLineF(x, top, x + width, top));
      for (int r = from; r < to; ++r) {
        const bool total = t->totalRow && r == t->rows.size() - 1;
        const double h = g.rowHeights[r];
        if (!total && r % 2 == 1) p.fillRect(QRectF(x, top, width, h), kStripeFill);
        if (total) {
          p.setPen(QPen(Qt::black, thick));
          p.drawLine(QLineF(x, top, x + width, top));
        }
        row(t->rows[r], top, h, total ? bold : body);
        top += h;
        p.setPen(QPen(r == to - 1 ? Qt::black : kRuleGrey, r == to - 1 ? thick : thin));
        p.drawLine(QLineF(x, top, x + width, top));
      }
    });
  }

  void PlaceTable(const ReportTable &table, double x, double available) {
    const auto t = std::make_shared<ReportTable>(table);
    const TableGeometry g = Measure(table, available);
    const int rows = int(table.rows.size());
    const double whole = g.Head(0) + g.Height(0, rows);
    // A short table is not broken; it moves to the next page whole. A long
    // one starts where its header and first rows fit.
    Ensure(rows <= kWholeRows && whole <= Bottom() - Top() ? whole : g.Head(0) + g.Height(0, std::min(rows, 3)));
    int from = 0;
    while (from < rows) {
      int to = from;
      double h = g.Head(from);
      while (to < rows && y_ + h + g.rowHeights[to] <= Bottom()) h += g.rowHeights[to++];
      // No orphan: leave a lone last row with its predecessors; never fewer
      // than one row on a page.
      if (to == rows - 1 && to - from > 2) h -= g.rowHeights[--to];
      if (to == from) {
        if (y_ > Top() + 0.5) {
          NewPage();
          continue;
        }
        h += g.rowHeights[to++];  // a single row taller than a page: drawn as it is
      }
      AddTableRows(t, g, x, y_, from, to);
      y_ += h;
      from = to;
      if (from < rows) NewPage();
    }
    if (rows == 0) {
      AddTableRows(t, g, x, y_, 0, 0);
      y_ += g.Head(0);
    }
  }

  double Gap() const { return Pt(10); }
  double Half() const { return (width_ - Gap()) / 2; }
  double SideBySideHeight(const ReportTable &a, const ReportTable &b) const {
    const TableGeometry ga = Measure(a, Half()), gb = Measure(b, Half());
    return std::max(ga.Head(0) + ga.Height(0, int(a.rows.size())), gb.Head(0) + gb.Height(0, int(b.rows.size())));
  }

  // Two tables stand beside each other where neither has to wrap a cell (a
  // header text may wrap), and both fit on one page.
  bool Pairs(const ReportTable &a, const ReportTable &b) const {
    return Measure(a, Half()).natural <= Half() && Measure(b, Half()).natural <= Half() &&
           SideBySideHeight(a, b) <= Bottom() - Top();
  }

  // Two short tables beside each other; false when they do not fit there.
  bool PlaceSideBySide(const ReportTable &a, const ReportTable &b) {
    const double gap = Gap(), half = Half();
    const TableGeometry ga = Measure(a, half), gb = Measure(b, half);
    const double h = SideBySideHeight(a, b);
    if (!Pairs(a, b)) return false;
    Ensure(h);
    const double top = y_;
    PlaceTableAt(a, ga, 0, top);
    PlaceTableAt(b, gb, half + gap, top);
    y_ = top + h;
    return true;
  }
  void PlaceTableAt(const ReportTable &table, const TableGeometry &g, double x, double y) {
    AddTableRows(std::make_shared<ReportTable>(table), g, x, y, 0, int(table.rows.size()));
  }

  const ServiceReport &report_;
  QPaintDevice &device_;
  double u_ = 1, width_ = 0, pageHeight_ = 0, y_ = 0, padX_ = 0, padY_ = 0;
  QFont body_, bodyBold_, small_;
  QList<QList<Op>> pages_;
};

}  // namespace

void SetUpReportPage(QPagedPaintDevice &device, QPageSize::PageSizeId paper) {
  device.setPageLayout(QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(16, 12, 16, 12),
                                   QPageLayout::Millimeter));
}

int PaintServiceReport(const ServiceReport &report, QPagedPaintDevice &device) {
  QPainter p;
  if (!p.begin(&device)) return 0;
  Layout layout(report, device);
  const QList<QList<Op>> pages = layout.Run();
  const double width = device.width(), height = device.height();
  const QString serial = report.serial.isEmpty() ? QStringLiteral("-") : report.serial;
  const QString date = report.date;
  for (int i = 0; i < pages.size(); ++i) {
    if (i > 0 && !device.newPage()) break;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Header: the report and the plant on every page; footer: the page.
    p.setFont(layout.SmallFont());
    p.setPen(Qt::black);
    const double hh = layout.HeaderHeight() - layout.Pt(6);
    p.drawText(QRectF(0, 0, width, hh), Qt::AlignLeft | Qt::AlignTop, report.title);
    p.drawText(QRectF(0, 0, width, hh), Qt::AlignRight | Qt::AlignTop, "Serial number " + serial);
    p.setPen(QPen(kRuleGrey, layout.Pt(0.5)));
    p.drawLine(QLineF(0, hh + layout.Pt(1), width, hh + layout.Pt(1)));
    const double fy = height - layout.FooterHeight() + layout.Pt(6);
    p.drawLine(QLineF(0, fy - layout.Pt(1), width, fy - layout.Pt(1)));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, fy, width, height - fy), Qt::AlignLeft | Qt::AlignTop, date);
    p.drawText(QRectF(0, fy, width, height - fy), Qt::AlignRight | Qt::AlignTop,
               QString("Page %1 of %2").arg(i + 1).arg(pages.size()));
    for (const Op &op : pages[i]) op(p);
  }
  p.end();
  return int(pages.size());
}

QByteArray ServiceReportPdf(const ServiceReport &report, QPageSize::PageSizeId paper, const QString &creator) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(600);
    writer.setCreator(creator);
    writer.setTitle(report.title + " " + report.serial);
    SetUpReportPage(writer, paper);
    if (PaintServiceReport(report, writer) == 0) return QByteArray();
  }
  return buffer.data();
}
