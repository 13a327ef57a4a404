// SPDX-License-Identifier: MIT
#include "app/console/console_front_end.h"

#include "app/shell/app_constants.h"

#include <chrono>
#include <string>

namespace lanxing {

// Copies the text byte by byte and drops C0 controls other than line feed and tab, DEL, and the
// two-byte UTF-8 forms of C1 controls; the CR of a CR LF pair goes with them. Other bytes,
// including other multi-byte UTF-8 sequences, are copied unchanged. Example: "a\r\n\x1b[31mb"
// becomes "a\n[31mb".
std::string terminalText(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls are two bytes in UTF-8: C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The second byte is skipped as well, so both bytes of the C1 control go. Because of
            // the i + 1 < size check, a lone C2 at the very end is not dropped and is copied as it
            // is.
            ++i;
            continue;
        }
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            continue;
        shown.push_back(text[i]);
    }
    return shown;
}

void ConsoleView::breakLine()
{
    // The countdown ends in a carriage return with no line feed, so the cursor stays on its line.
    // This line feed puts later output below the countdown, and it is written only once for each
    // countdown line.
    if (m_inCountdown) {
        m_out << '\n';
        m_inCountdown = false;
    }
}

void ConsoleView::setCountdownText(const std::string& text)
{
    // Unchanged text writes nothing, so a timer tick that changes nothing does not rewrite the
    // terminal. The trailing spaces cover up to six characters left over from a longer earlier
    // text.
    if (m_quiet || !m_countdownShown || text == m_countdown)
        return;
    m_countdown = text;
    m_out << "\r开奖剩余时间：" << text << "      " << std::flush;
    m_inCountdown = true;
}

void ConsoleView::showCurrentDraw(const std::string& label, const std::string& numbers)
{
    if (m_quiet)
        return;
    breakLine();
    m_out << terminalText(label) << "  开奖号码：" << terminalText(numbers) << std::endl;
}

void ConsoleView::selectFormulaPeriods(std::int32_t count)
{
    // Values outside 1 to 3 are stored as 0, and readFormulaPeriods then returns 0.
    m_formulaPeriods = count >= 1 && count <= 3 ? count : 0;
}

void ConsoleView::setCaption(const std::string& caption)
{
    if (!m_quiet)
        m_out << terminalText(caption) << std::endl;
}

void ConsoleView::showMessage(const std::string& text)
{
    // Messages are dropped only when a flag is set and raised. Otherwise they are written to the
    // error stream even when quiet.
    if (m_interrupted && *m_interrupted)
        return;
    breakLine();
    m_err << terminalText(text) << std::endl;
}

void ConsolePlanBox::setText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_quiet)
        return;
    // The countdown line is ended first. m_planPrinted makes showRecord print the record line
    // under this plan even when the record has not changed.
    m_view.breakLine();
    m_out << '\n' << terminalText(text) << '\n' << std::endl;
    m_planPrinted = true;
}

void ConsolePlanBox::showRecord(const PlanRecord& record)
{
    std::string line = recordLine(record);
    const bool changed = line != m_recordLine;
    m_recordLine = std::move(line);
    // The record is stored even when quiet or unchanged, so the next comparison is made against
    // the latest line.
    if (m_quiet || (!changed && !m_planPrinted))
        return;
    m_planPrinted = false;
    m_view.breakLine();
    m_out << terminalText(m_recordLine) << '\n' << std::endl;
}

UpdateAnswer ConsoleUpdatePrompt::ask(const std::string& question)
{
    const std::string text = terminalText(question);
    // Only the first line of the question goes into the refusal lines. When find returns npos,
    // substr takes the whole text. Print-plan-only is checked first, so it gives Skip even on a
    // terminal.
    const std::string announcement = text.substr(0, text.find('\n'));
    if (m_printPlanOnly) {
        m_err << announcement << "（只打印计划时不更新，继续使用当前版本）" << std::endl;
        return UpdateAnswer::Skip;
    }
    if (!m_interactive) {
        m_err << announcement << "（没有终端可以确认，不更新）" << std::endl;
        return UpdateAnswer::Decline;
    }
    m_err << text << " [y/N] " << std::flush;
    std::string answer;
    std::getline(m_in, answer);
    // Anything other than exactly y, Y or yes declines, including an empty line or a failed read
    // at end of input.
    return answer == "y" || answer == "Y" || answer == "yes" ? UpdateAnswer::Update : UpdateAnswer::Decline;
}

bool ConsoleSplash::show(const std::string& message)
{
    // A second show while the splash is open returns false and leaves the message as it is.
    // Clearing m_shown makes the first message print in full.
    if (m_open)
        return false;
    m_open = true;
    m_shown.clear();
    setMessage(message);
    return true;
}

bool ConsoleSplash::close()
{
    const bool was = m_open;
    m_open = false;
    return was;
}

void ConsoleSplash::setMessage(const std::string& message)
{
    if (!m_open || m_quiet || message == m_shown || (m_interrupted && *m_interrupted))
        return;
    // "正在连接服务器……" then "正在连接服务器……\n第 1 次尝试", "…\n第 2 次尝试":
    // the lines the message shares with the one on the screen, from its
    // start, are there already.
    std::size_t same = 0;
    // same ends just past the last line feed inside the common prefix, so only whole shared lines
    // are skipped. Example: with "A\nB" on screen and "A\nC" as the new message, same becomes 2
    // and only "C" is printed.
    for (std::size_t i = 0; i < message.size() && i < m_shown.size() && message[i] == m_shown[i]; ++i) {
        if (message[i] == '\n')
            same = i + 1;
    }
    // This case covers a new message that continues the whole shown one after a line feed. The
    // loop finds no line feed inside the shown text, so this line moves same past it. Example: one
    // shown line followed by "\n第 1 次尝试" prints only "第 1 次尝试".
    if (message.size() > m_shown.size() && message.compare(0, m_shown.size(), m_shown) == 0 && !m_shown.empty()
        && message[m_shown.size()] == '\n')
        same = m_shown.size() + 1;
    if (same < message.size())
        m_err << terminalText(message.substr(same)) << std::endl;
    // m_shown takes the new message even when nothing new was printed.
    m_shown = message;
}

void ConsoleView::setServiceStatus(ServiceStatus status)
{
    // A repeated status prints nothing. A change goes through showMessage, so it is also silenced
    // after an interrupt.
    if (status == m_status)
        return;
    m_status = status;
    showMessage(serviceStatusText(status));
}

bool ConsoleCallWaiter::wait(const std::function<bool()>& finished)
{
    // Ctrl+C only sets a flag, so the wait looks at it now and then.
    constexpr std::chrono::milliseconds kInterruptCheck{20};
    // finished() is called with the mutex held, and wait_for releases the mutex while sleeping.
    // wake() ends the sleep early; otherwise the 20 ms timeout lets the loop see an interrupt and
    // return false.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!finished()) {
        if (m_interrupted)
            return false;
        m_woken.wait_for(lock, kInterruptCheck);
    }
    return true;
}

void ConsoleCallWaiter::wake()
{
    {
        // Taking and releasing the mutex before notifying means a waiter between its check of
        // finished() and its wait cannot miss the wakeup. Either the waiter still holds the mutex,
        // so this line blocks until it waits, or it is already waiting.
        const std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_woken.notify_all();
}

} // namespace lanxing
