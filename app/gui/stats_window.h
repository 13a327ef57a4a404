// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/shell_interfaces.h"

#include <QWidget>

#include <map>
#include <vector>

class QLabel;

namespace lanxing {

// The running hit rate after each closed forecast, the chance as a line and
// the band where 95 % of random plans of the same length lie, drawn with
// QPainter.
class RecordChart final : public QWidget {
    Q_OBJECT
public:
    explicit RecordChart(QWidget* parent = nullptr);
    void setCourse(std::vector<RecordPoint> course);
    const std::vector<RecordPoint>& course() const { return m_course; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<RecordPoint> m_course;
};

// The 统计 window: the plan's record against chance and its chart, kept
// current with every change of the plan.
class StatsWindow final : public QWidget, public RecordView {
    Q_OBJECT
public:
    // The figures, in the order the window lists them.
    enum class Figure { Periods, Hits, Misses, Open, Rate, Chance, Sigma, CurrentRun, LongestHitRun, LongestMissRun };

    explicit StatsWindow(QWidget* parent = nullptr);

    // RecordView
    void showRecord(const PlanRecord& record) override;

    // The text shown for one figure.
    QString figureText(Figure figure) const;
    const RecordChart& chart() const { return *m_chart; }
    // How many records the window was given.
    int updates() const { return m_updates; }

private:
    std::map<Figure, QLabel*> m_figures;
    RecordChart* m_chart = nullptr;
    int m_updates = 0;
};

} // namespace lanxing
