// SPDX-License-Identifier: MIT
#pragma once

#include "engine/plan_box.h"

#include <QPlainTextEdit>

namespace lanxing {

// The plan box: the user can select and copy the plan but not change it.
// Ctrl+C copies, Ctrl+X copies and leaves the text, every other edit is
// refused, and there is no context menu.
class CopyOnlyPlanBox final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CopyOnlyPlanBox(QWidget* parent = nullptr);
    // Keeps the top `pixels` of the box free of text (a panel is drawn there).
    void reserveTop(int pixels) { setViewportMargins(0, pixels, 0, 0); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The plan manager's writes into the box.
class QtPlanBox final : public PlanBox {
public:
    explicit QtPlanBox(CopyOnlyPlanBox& box) : m_box(box) {}
    void setText(const std::string& text) override;
    void moveCaretToEnd() override;
    void processPendingEvents() override;

private:
    CopyOnlyPlanBox& m_box;
};

} // namespace lanxing
