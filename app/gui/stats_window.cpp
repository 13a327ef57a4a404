// SPDX-License-Identifier: MIT
#include "app/gui/stats_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lanxing {

namespace {

// Converts a std::string to QString, reading its bytes as UTF-8.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The legend and the plot use the same three colours; the band's alpha of 70 lets the grid lines
// show through it.
const QColor kRateColour(0x2d, 0x4d, 0x9a);
const QColor kChanceColour(0xd3, 0x2f, 0x2f);
const QColor kBandColour(0xff, 0xb3, 0x00, 70);

} // namespace

// autoFillBackground with a white Window colour paints the whole widget white before paintEvent,
// including the legend row and the margins outside the plot.
RecordChart::RecordChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(420, 240);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

// update() only schedules a repaint, so several calls in a row cost one paint.
void RecordChart::setCourse(std::vector<RecordPoint> course)
{
    m_course = std::move(course);
    update();
}

// The legend row sits on top, the plot's left margin fits a "100%" label plus 10 px, and one text
// row stays below for the axis labels. For example, with a font height of 16, legendHeight is 24,
// the plot starts at y 28 and is height() - 54 px tall.
void RecordChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int legendHeight = metrics.height() + 8;
    const QRectF plot(metrics.horizontalAdvance(QStringLiteral("100%")) + 10, legendHeight + 4,
                      width() - metrics.horizontalAdvance(QStringLiteral("100%")) - 22,
                      height() - legendHeight - metrics.height() - 14);

    // Legend.
    int x = static_cast<int>(plot.left());
    // Each entry is an 18x10 swatch, its text 24 px from the swatch's left edge, then a 16 px gap;
    // x moves right after each call. Filled entries fill the whole swatch, line entries only a 3
    // px strip through its middle.
    auto legend = [&](const QString& text, const QColor& colour, bool filled) {
        const QRect swatch(x, 6 + metrics.height() / 2 - 5, 18, 10);
        if (filled)
            painter.fillRect(swatch, colour);
        else
            painter.fillRect(QRect(swatch.left(), swatch.center().y() - 1, swatch.width(), 3), colour);
        // fillRect ignores the pen, so the pen is set here only to colour the text.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(x + 24, 6 + metrics.ascent(), text);
        x += 24 + metrics.horizontalAdvance(text) + 16;
    };
    legend(QStringLiteral("中奖率"), kRateColour, false);
    legend(QStringLiteral("随机中奖率"), kChanceColour, false);
    legend(QStringLiteral("95% 随机区间"), kBandColour, true);

    // The frame and the legend are drawn before the empty check, so an empty chart still shows
    // them around the message.
    painter.setPen(QColor(0xbd, 0xbd, 0xbd));
    painter.drawRect(plot);
    if (m_course.empty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("还没有开奖的预测"));
        return;
    }

    const ChartRange range = chartRange(m_course);
    const double top = range.top;
    const double bottom = range.bottom;

    const std::size_t count = m_course.size();
    // The points are spread evenly: with count 5, index 2 lands at left + width * 2/4, the middle.
    // A single point is centred, which also avoids dividing by zero.
    auto xAt = [&](std::size_t i) {
        return count == 1 ? plot.center().x()
                          : plot.left() + plot.width() * static_cast<double>(i) / static_cast<double>(count - 1);
    };
    // Maps bottom to plot.bottom() and top to plot.top(): with bottom 0.2 and top 0.6, a value of
    // 0.4 lands halfway up.
    auto yAt = [&](double value) { return plot.bottom() - plot.height() * (value - bottom) / (top - bottom); };

    // Grid and labels.
    painter.setFont(font());
    // There is one grid line per tenth: bottom 0.2 and top 0.6 give tenths 2 to 6, labelled 20% to
    // 60%, each right-aligned in the left margin.
    for (int tenth = static_cast<int>(std::lround(bottom * 10)); tenth <= std::lround(top * 10); ++tenth) {
        const double y = yAt(tenth / 10.0);
        painter.setPen(QColor(0xee, 0xee, 0xee));
        painter.drawLine(QPointF(plot.left() + 1, y), QPointF(plot.right() - 1, y));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, plot.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(tenth * 10));
    }
    // The three x-axis texts share one rectangle under the plot and differ only in alignment:
    // left, right and centre.
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), metrics.height() + 4),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("1"));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), metrics.height() + 4),
                     Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1").arg(count));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), metrics.height() + 4),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("已开奖的预测"));

    // The band runs left to right along the highs and back along the lows, so the closed shape
    // fills the area between them.
    QPainterPath band;
    band.moveTo(xAt(0), yAt(m_course[0].high));
    for (std::size_t i = 1; i < count; ++i)
        band.lineTo(xAt(i), yAt(m_course[i].high));
    // The "i-- > 0" form visits count-1 down to 0 without the unsigned index wrapping in the test.
    for (std::size_t i = count; i-- > 0;)
        band.lineTo(xAt(i), yAt(m_course[i].low));
    band.closeSubpath();
    painter.fillPath(band, kBandColour);

    // A pointer to member lets the same code draw both series. With a single point the path has no
    // segment, so a dot of radius 2.5 marks it.
    auto line = [&](double RecordPoint::*field, const QColor& colour, Qt::PenStyle style) {
        QPainterPath path;
        path.moveTo(xAt(0), yAt(m_course[0].*field));
        for (std::size_t i = 1; i < count; ++i)
            path.lineTo(xAt(i), yAt(m_course[i].*field));
        painter.setPen(QPen(colour, 2, style));
        painter.drawPath(path);
        if (count == 1)
            painter.drawEllipse(QPointF(xAt(0), yAt(m_course[0].*field)), 2.5, 2.5);
    };
    // Chance is drawn first, so the solid rate line lies on top where the two cross.
    line(&RecordPoint::chance, kChanceColour, Qt::DashLine);
    line(&RecordPoint::rate, kRateColour, Qt::SolidLine);
}

// Qt::Window makes this a top-level window even when it has a parent.
StatsWindow::StatsWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("统计"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const std::pair<Figure, const char*> names[] = {
        {Figure::Periods, "总计"},          {Figure::Hits, "中"},
        {Figure::Misses, "挂"},            {Figure::Open, "等开"},
        {Figure::Rate, "中奖率"},          {Figure::Chance, "随机中奖率"},
        {Figure::Sigma, "偏离随机"},       {Figure::CurrentRun, "当前"},
        {Figure::LongestHitRun, "最长连中"}, {Figure::LongestMissRun, "最长连挂"},
    };
    int index = 0;
    for (const auto& [figure, name] : names) {
        // Two figures go per row: index 5 (Chance) goes to row 2, its name in column 2 and its
        // value in column 3.
        const int row = index / 2;
        const int column = (index % 2) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(name) + QStringLiteral("："), this), row, column);
        // The value labels show "—" until the first showRecord. m_figures keeps them for
        // showRecord and figureText.
        auto* value = new QLabel(QStringLiteral("—"), this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        grid->addWidget(value, row, column + 1);
        m_figures[figure] = value;
        ++index;
    }
    // Only the value columns stretch, so extra width goes to the values and not the names.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    auto* note = new QLabel(QStringLiteral("随机中奖率：同样的预测对完全随机的开奖所能达到的中奖率；"
                                           "偏离以标准差 σ 计。"),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(note);
    m_chart = new RecordChart(this);
    // A stretch of 1 gives the chart all the spare height.
    layout->addWidget(m_chart, 1);
    resize(480, 440);
}

// With no closed forecast, rate, chance and sigma show "—" and not a number.
void StatsWindow::showRecord(const PlanRecord& record)
{
    ++m_updates;
    const bool anyClosed = record.closed() > 0;
    auto set = [this](Figure figure, const QString& text) { m_figures[figure]->setText(text); };
    set(Figure::Periods, QStringLiteral("%1期").arg(record.periods));
    set(Figure::Hits, QStringLiteral("%1期").arg(record.hits));
    set(Figure::Misses, QStringLiteral("%1期").arg(record.misses));
    QString open = QStringLiteral("—");
    // The open periods show as "100→102期", or "100期" when start and end are equal, and as "—" when
    // nothing is open.
    if (record.hasOpen) {
        open = qs(record.openStart);
        if (record.openEnd != record.openStart)
            open += QStringLiteral("→") + qs(record.openEnd);
        open += QStringLiteral("期");
    }
    set(Figure::Open, open);
    set(Figure::Rate, anyClosed ? qs(formatPercent(record.rate)) : QStringLiteral("—"));
    set(Figure::Chance, anyClosed ? qs(formatPercent(record.chance)) : QStringLiteral("—"));
    set(Figure::Sigma, anyClosed ? qs(formatSigma(record.sigma)) : QStringLiteral("—"));
    set(Figure::CurrentRun, qs(formatCurrentRun(record)));
    set(Figure::LongestHitRun, QStringLiteral("%1期").arg(record.longestHitRun));
    set(Figure::LongestMissRun, QStringLiteral("%1期").arg(record.longestMissRun));
    // record is a const reference, so setCourse receives a copy of the course.
    m_chart->setCourse(record.course);
}

QString StatsWindow::figureText(Figure figure) const
{
    // at() throws for a figure missing from the map; the constructor inserts all ten enum values.
    return m_figures.at(figure)->text();
}

} // namespace lanxing
