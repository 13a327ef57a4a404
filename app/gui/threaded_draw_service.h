// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/shell_interfaces.h"

#include <QEventLoop>

#include <optional>
#include <thread>

namespace lanxing {

// Runs every service call on a worker thread while the GUI thread waits in a
// local event loop, so the window keeps painting and handling input during
// a slow or dead service. One call runs at a time (the draw watch's busy flag
// keeps nested checks from calling in).
class ThreadedDrawService final : public DrawService {
public:
    explicit ThreadedDrawService(DrawService& inner) : m_inner(inner) {}

    bool init(const std::string& url, std::int32_t appId) override
    {
        return offThread([&] { return m_inner.init(url, appId); });
    }
    StartupData copyStartupData() override { return m_inner.copyStartupData(); }
    std::string newestPeriod() override
    {
        return offThread([&] { return m_inner.newestPeriod(); });
    }
    bool newestDraw(std::vector<std::string>& pieces) override
    {
        return offThread([&] { return m_inner.newestDraw(pieces); });
    }
    bool selectDraw(std::int32_t count, DrawTable& table) override
    {
        return offThread([&] { return m_inner.selectDraw(count, table); });
    }
    std::string lastError() override { return m_inner.lastError(); }

    // Runs `work` on a new thread and returns its result, handling the GUI
    // thread's events meanwhile.
    template <class Work>
    static auto offThread(Work work) -> decltype(work())
    {
        std::optional<decltype(work())> result;
        QEventLoop loop;
        std::thread worker([&] {
            result = work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        return std::move(*result);
    }

private:
    DrawService& m_inner;
};

} // namespace lanxing
