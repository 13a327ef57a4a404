// SPDX-License-Identifier: MIT
#include "app/shell/startup_steps.h"

#include "app/shell/app_constants.h"
#include "app/shell/draw_catch_up.h"
#include "common/draw_check.h"
#include "service/draw_text.h"
#include "update/version_check.h"

namespace lanxing {

Endpoints Endpoints::forHost(const std::string& host)
{
    const bool ipv6 = host.find(':') != std::string::npos;
    const std::string bracketed = ipv6 ? "[" + host + "]" : host;
    return Endpoints{"http://" + bracketed + ":" + std::to_string(kInitPort) + kInitPath, kDefaultFallbackUrl};
}

bool ConnectStep::run()
{
    if (!connect())
        return false;
    if (!updateCheck(m_context.state.startup.version, m_context.state.startup.proupurl))
        return false;
    m_context.plans.bind(m_context.planBox, kPlanName);
    return true;
}

bool ConnectStep::connect()
{
    DrawService& service = m_context.service;
    if (!service.init(m_context.endpoints.initUrl, kAppId)
        && !service.init(m_context.endpoints.fallbackUrl, kAppId)) {
        m_context.splash.close();
        m_context.view.showMessage(service.lastError());
        return false;
    }
    m_context.state.startup = service.copyStartupData();
    return true;
}

bool ConnectStep::updateCheck(const std::string& version, const std::string& updateUrl)
{
    SelfUpdate* update = m_context.selfUpdate;
    if (!update || !isNewerVersion(version, kCurrentVersion))
        return true;
    m_context.splash.close();
    m_context.view.processPendingEvents();
    switch (update->prompt.ask(updateQuestion(kSoftwareName, version))) {
    case UpdateAnswer::Skip:
        update->outcome = UpdateOutcome::Skipped;
        return true;
    case UpdateAnswer::Decline:
        update->outcome = UpdateOutcome::Declined;
        return false;
    case UpdateAnswer::Update:
        break;
    }
    std::string error;
    const std::vector<std::string> arguments =
        updaterArguments(kSoftwareName, kCurrentVersion, version, updateUrl, update->targetFileName);
    if (!update->launcher.launch(arguments, error)) {
        update->outcome = UpdateOutcome::Failed;
        m_context.view.showMessage(updateFailedMessage(error));
        return false;
    }
    update->outcome = UpdateOutcome::Started;
    return false;
}

bool DrawLoadStep::run()
{
    StartupContext& c = m_context;
    c.splash.close();
    const std::int32_t periods = c.view.readFormulaPeriods();
    c.engine.adoptPlanByName(kDefaultPlanName, kPlanName, periods);
    c.engine.setHistoryCap(0);
    c.engine.setResetOnMisses(false);

    DrawPair newest;
    c.view.processPendingEvents();
    c.view.setStartupPageAddress(c.state.startup.advert1);
    c.view.processPendingEvents();
    c.watch.checkForNewDraw(newest);
    loadRecentDraws(kHistoryCount);

    if (c.state.history.empty()) {
        c.view.showMessage("获取网络开奖数据失败！");
        return false;
    }
    // The newest draw may already be out while the recent list still lags:
    // it belongs at the top of the history, once.
    const std::optional<std::int64_t> newestPeriod = periodNumber(newest.current.period);
    const std::optional<std::int64_t> topPeriod = periodNumber(c.state.history.front().period);
    if (isRealDraw(newest.current) && newestPeriod && topPeriod && *newestPeriod > *topPeriod)
        c.state.history.insert(c.state.history.begin(), newest.current);
    c.watch.showHistory();
    c.plans.setFormulaPeriods(c.state.formulaPeriods);
    return true;
}

bool DrawLoadStep::loadRecentDraws(std::size_t count)
{
    DrawTable table;
    if (!m_context.service.selectDraw(static_cast<std::int32_t>(count), table)) {
        m_context.view.showMessage("查询最近开奖数据失败！" + m_context.service.lastError());
        return false;
    }
    std::vector<DrawRecord> rejected;
    m_context.state.history = realDrawsFromTable(table, count, rejected);
    for (const DrawRecord& draw : rejected)
        m_context.watch.reportSkipped(draw);
    return true;
}

} // namespace lanxing
