// SPDX-License-Identifier: MIT
#include "app/gui/copy_only_plan_box.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>

namespace lanxing {

CopyOnlyPlanBox::CopyOnlyPlanBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
}

void CopyOnlyPlanBox::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cut)) {
        copy(); // cutting copies and leaves the text in place
        event->accept();
        return;
    }
    // Read-only: typing, pasting and deleting change nothing; selection keys
    // and Ctrl+C work as usual.
    QPlainTextEdit::keyPressEvent(event);
}

void QtPlanBox::setText(const std::string& text)
{
    m_box.setPlainText(QString::fromStdString(text));
}

void QtPlanBox::moveCaretToEnd()
{
    m_box.moveCursor(QTextCursor::End);
    m_box.ensureCursorVisible();
}

void QtPlanBox::processPendingEvents()
{
    QCoreApplication::processEvents();
}

} // namespace lanxing
