// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/service_worker.h"
#include "app/shell/shell_interfaces.h"
#include "engine/plan_box.h"
#include "update/self_update.h"

#include <atomic>
#include <condition_variable>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>

namespace lanxing {

// The window's part in a terminal: the current draw as a line, the countdown
// updated in place, messages on the error stream. Quiet, it shows nothing
// but messages (for printing the plan once).
class ConsoleView final : public MainWindowView {
public:
    ConsoleView(std::ostream& out, std::ostream& err, bool quiet) : m_out(out), m_err(err), m_quiet(quiet) {}

    void setCountdownText(const std::string& text) override;
    void addHistoryRowAtTop(const std::string&, const std::string&) override {}
    void showCurrentDraw(const std::string& label, const std::string& numbers) override;
    void setCountdownTimerStopped(bool stopped) override { m_timerRunning = !stopped; }
    std::int32_t readFormulaPeriods() override { return m_formulaPeriods; }
    void selectFormulaPeriods(std::int32_t count) override;
    void setCaption(const std::string& caption) override;
    void clearHistoryRows() override {}
    void setStartupPageAddress(const std::string&) override {}
    void showMessage(const std::string& text) override;
    // One line on the error stream, even when quiet.
    void showNotice(const std::string& text) override { showMessage(text); }
    void processPendingEvents() override {}
    // The terminal has no window to show.
    void showWindow() override {}
    // One line when the service stops answering and one when it is back.
    void setServiceStatus(ServiceStatus status) override;

    bool timerRunning() const { return m_timerRunning; }
    // Ends the countdown line before other output.
    void breakLine();
    // The countdown is rewritten in place every second: only on a terminal.
    // Output to a file or a pipe gets no countdown lines.
    void setCountdownShown(bool shown) { m_countdownShown = shown; }
    // Once `*interrupted` is set (Ctrl+C) messages are no longer shown: the
    // failures that follow are the interruption's, not the service's.
    void setInterruptFlag(const std::atomic<bool>* interrupted) { m_interrupted = interrupted; }

private:
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_quiet;
    bool m_countdownShown = true;
    const std::atomic<bool>* m_interrupted = nullptr;
    bool m_timerRunning = false;
    bool m_inCountdown = false;
    std::string m_countdown;
    std::int32_t m_formulaPeriods = 0;
    ServiceStatus m_status = ServiceStatus::Answering;
};

// Prints the whole plan text whenever it changes (unless quiet) and keeps it;
// as the record view, prints the record line under the plan whenever the plan
// was printed or the record changed, and keeps it.
class ConsolePlanBox final : public PlanBox, public RecordView {
public:
    ConsolePlanBox(std::ostream& out, ConsoleView& view, bool quiet) : m_out(out), m_view(view), m_quiet(quiet) {}
    void setText(const std::string& text) override;
    void moveCaretToEnd() override {}
    void processPendingEvents() override {}
    void showRecord(const PlanRecord& record) override;
    const std::string& text() const { return m_text; }
    const std::string& recordText() const { return m_recordLine; }

private:
    std::ostream& m_out;
    ConsoleView& m_view;
    bool m_quiet;
    std::string m_text;
    std::string m_recordLine;
    bool m_planPrinted = false; // the plan was printed and its record line not yet
};

class ConsoleSplash final : public SplashController {
public:
    ConsoleSplash(std::ostream& err, bool quiet) : m_err(err), m_quiet(quiet) {}
    bool show(const std::string& message) override;
    bool close() override;
    void setMessage(const std::string& message) override;
    // As for the view: nothing more is shown once `*interrupted` is set.
    void setInterruptFlag(const std::atomic<bool>* interrupted) { m_interrupted = interrupted; }

private:
    std::ostream& m_err;
    bool m_quiet;
    const std::atomic<bool>* m_interrupted = nullptr;
    bool m_open = false;
    std::string m_shown; // the message on screen; a longer one only adds its new lines
};

// Waits for a service call on the worker thread and gives up once
// `interrupted` is set (Ctrl+C), which cancels the call.
class ConsoleCallWaiter final : public CallWaiter {
public:
    explicit ConsoleCallWaiter(const std::atomic<bool>& interrupted) : m_interrupted(interrupted) {}
    bool wait(const std::function<bool()>& finished) override;
    void wake() override;
    // Runs at once on the worker: the caller only waits meanwhile.
    void deliver(std::function<void()> work) override { work(); }

private:
    const std::atomic<bool>& m_interrupted;
    std::mutex m_mutex;
    std::condition_variable m_woken;
};

// The update question on the terminal: answered y/N when someone can answer
// (`interactive`), else declined with a line on the error stream. A run that
// only prints the plan never updates: it reports the newer version and goes on.
class ConsoleUpdatePrompt final : public UpdatePrompt {
public:
    ConsoleUpdatePrompt(std::istream& in, std::ostream& err, bool interactive, bool printPlanOnly)
        : m_in(in), m_err(err), m_interactive(interactive), m_printPlanOnly(printPlanOnly)
    {
    }
    UpdateAnswer ask(const std::string& question) override;

private:
    std::istream& m_in;
    std::ostream& m_err;
    bool m_interactive;
    bool m_printPlanOnly;
};

// Text as a terminal may show it: CR LF line ends become plain lines, and
// every other control character (escape sequences among them, C1 controls
// included) is left out, so that text from the service cannot drive the
// terminal. Line feeds and tabs stay.
std::string terminalText(const std::string& text);

} // namespace lanxing
