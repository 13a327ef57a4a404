// SPDX-License-Identifier: MIT
#include "app/gui/update_prompt.h"

#include "common/program_facts.h"

#include <QMessageBox>

namespace lanxing {

// This is a modal box with no parent window; only an explicit OK gives true, so Cancel, Escape or
// closing the box all give false.
QtUpdatePrompt::QtUpdatePrompt()
    : m_handler([](const QString& question) {
        return QMessageBox::question(nullptr, QString::fromUtf8(kSoftwareName), question,
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
            == QMessageBox::Ok;
    })
{
}

UpdateAnswer QtUpdatePrompt::ask(const std::string& question)
{
    // A true answer maps to Update and a false one to Decline.
    return m_handler(QString::fromStdString(question)) ? UpdateAnswer::Update : UpdateAnswer::Decline;
}

} // namespace lanxing
