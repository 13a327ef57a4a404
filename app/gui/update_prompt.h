// SPDX-License-Identifier: MIT
#pragma once

#include "update/self_update.h"

#include <QString>

#include <functional>

namespace lanxing {

// The update question as a message box with OK and Cancel; closing the box
// counts as Cancel.
class QtUpdatePrompt final : public UpdatePrompt {
public:
    QtUpdatePrompt();
    UpdateAnswer ask(const std::string& question) override;
    // Answers instead of the message box (tests): true for OK.
    void setHandler(std::function<bool(const QString&)> handler) { m_handler = std::move(handler); }

private:
    std::function<bool(const QString&)> m_handler;
};

} // namespace lanxing
