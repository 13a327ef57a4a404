// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace lanxing {

// Where the plan manager writes the plan text: the window's plan box, the
// console, or a test's recorder.
class PlanBox {
public:
    virtual ~PlanBox() = default;
    // Replaces the whole text.
    virtual void setText(const std::string& text) = 0;
    // Puts the caret after the last character and scrolls to it.
    virtual void moveCaretToEnd() = 0;
    // Lets pending window events run; a box outside a window does nothing.
    virtual void processPendingEvents() = 0;
};

} // namespace lanxing
