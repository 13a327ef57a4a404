// SPDX-License-Identifier: MIT
#include "app/shell/startup_steps.h"

#include "app/shell/app_constants.h"
#include "app/shell/draw_catch_up.h"
#include "common/draw_check.h"
#include "service/draw_text.h"
#include "update/version_check.h"

namespace lanxing {

namespace {

constexpr int kMaxPort = 65535;

std::optional<int> parsePort(const std::string& text)
{
    // Accepts one to five ASCII digits with a value from 1 to 65535; the length limit also keeps
    // `port` from overflowing. For example, "08080" gives 8080, while "99999", "" and "80a" give
    // nothing.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > kMaxPort)
        return std::nullopt;
    return port;
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A host name or an IPv4 address.
bool isHostName(const std::string& text)
{
    // Only letters, digits, '.', '-' and '_' may appear, so an empty name (as from ":80") or one
    // holding '/' or '@' is refused.
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!isAsciiAlnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

// Hex groups and colons, with an IPv4 tail allowed.
bool isIpv6Address(const std::string& text)
{
    // At least one colon is required, so a bracketed plain name or IPv4 address is refused;
    // digits, hex letters, colons and dots are all it may hold.
    if (text.find(':') == std::string::npos)
        return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.')
            return false;
    }
    return true;
}

} // namespace

std::optional<Endpoints> Endpoints::forHost(const std::string& host)
{
    std::string name;
    int port = kInitPort;
    std::string portText;
    bool hasPort = false;
    // The bracketed form keeps its brackets in `name` so the URL reads correctly. Example:
    // "[::1]:8080" has ']' at 4, checks "::1", takes name "[::1]" and port text "8080".
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos || !isIpv6Address(host.substr(1, close - 1)))
            return std::nullopt;
        name = host.substr(0, close + 1);
        const std::string rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        // The split is at the first colon, so an unbracketed IPv6 address yields an empty or
        // partial name and is refused, and "host:" gives an empty port text that parsePort
        // rejects.
        const std::size_t colon = host.find(':');
        name = host.substr(0, colon);
        if (!isHostName(name))
            return std::nullopt;
        if (colon != std::string::npos) {
            hasPort = true;
            portText = host.substr(colon + 1);
        }
    }
    if (hasPort) {
        const std::optional<int> parsed = parsePort(portText);
        if (!parsed)
            return std::nullopt;
        port = *parsed;
    }
    // Without a port, kInitPort is used; the fallback URL never depends on `host`.
    return Endpoints{"http://" + name + ":" + std::to_string(port) + kInitPath, kDefaultFallbackUrl};
}

bool ConnectStep::run()
{
    // The order matters: connect() fills state.startup, whose version and update URL updateCheck
    // reads, and the plan is bound only once both have passed.
    if (!connect())
        return false;
    if (!updateCheck(m_context.state.startup.version, m_context.state.startup.proupurl))
        return false;
    m_context.plans.bind(m_context.planBox, kPlanName);
    return true;
}

std::string connectingMessage(bool fallback, int attempt)
{
    return std::string(fallback ? "正在连接备用服务器……" : "正在连接服务器……") + "\n第 " + std::to_string(attempt)
        + " 次尝试";
}

std::string unreachableServiceHint(const Endpoints& endpoints)
{
    return "已尝试：" + endpoints.initUrl + "、" + endpoints.fallbackUrl
        + "。请确认数据服务正在运行；随程序附带的参考数据服务用 lanxing-service 启动。";
}

bool ConnectStep::connect()
{
    DrawService& service = m_context.service;
    SplashController& splash = m_context.splash;
    // The observer may be called after this step (a front end that hands it
    // over later): it holds nothing of the step's own.
    const auto tellAttempts = [&service, &splash](bool fallback) {
        service.setInitAttemptObserver(
            [&splash, fallback](int attempt) { splash.setMessage(connectingMessage(fallback, attempt)); });
    };
    tellAttempts(false);
    // The primary is tried, then the fallback, each with its own observer so the splash names
    // which one is being tried.
    bool connected = service.init(m_context.endpoints.initUrl, kAppId);
    if (!connected) {
        tellAttempts(true);
        connected = service.init(m_context.endpoints.fallbackUrl, kAppId);
    }
    // Clearing the observer stops later init attempts from writing to the splash.
    service.setInitAttemptObserver({});
    if (!connected) {
        // The splash closes first so it does not stand in front of the message box.
        splash.close();
        m_context.view.showMessage(service.lastError() + "\n" + unreachableServiceHint(m_context.endpoints));
        return false;
    }
    m_context.state.startup = service.copyStartupData();
    return true;
}

bool ConnectStep::updateCheck(const std::string& version, const std::string& updateUrl)
{
    SelfUpdate* update = m_context.selfUpdate;
    // A run without an update facility, or one whose version is not newer, goes on at once.
    if (!update || !isNewerVersion(version, kCurrentVersion))
        return true;
    m_context.splash.close();
    // Pending events run after the splash closes so it is gone before the question appears.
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
        updaterArguments(kSoftwareName, kCurrentVersion, version, updateUrl, update->targetFileName,
                         update->programArguments);
    if (!update->launcher.launch(arguments, error)) {
        update->outcome = UpdateOutcome::Failed;
        m_context.view.showMessage(updateFailedMessage(error));
        return false;
    }
    // A started updater also ends start-up; `outcome` tells the caller which of the four ways it
    // went.
    update->outcome = UpdateOutcome::Started;
    return false;
}

bool DrawLoadStep::run()
{
    StartupContext& c = m_context;
    // The splash stays until the window is shown; only a message box closes
    // it earlier (it would stand in front of the box).
    c.splash.setMessage(kLoadingDrawsMessage);
    // This is 0 when no period count is chosen in the view.
    const std::int32_t periods = c.view.readFormulaPeriods();
    c.engine.adoptPlanByName(kDefaultPlanName, kPlanName, periods);
    c.engine.setHistoryCap(0);
    c.engine.setResetOnMisses(false);

    DrawPair newest;
    c.view.processPendingEvents();
    c.view.setStartupPageAddress(c.state.startup.advert1);
    c.view.processPendingEvents();
    // The return value is ignored; `newest` is used below only if it holds a readable draw newer
    // than the history's top.
    c.watch.checkForNewDraw(newest);
    loadRecentDraws(kHistoryCount);

    // A failed query in loadRecentDraws has already shown its own message; the empty history test
    // is what ends start-up.
    if (c.state.history.empty()) {
        c.splash.close();
        c.view.showMessage("获取网络开奖数据失败！");
        return false;
    }
    // The newest draw may already be out while the recent list still lags:
    // it belongs at the top of the history, once.
    const std::optional<Draw> newestDraw = readDraw(newest.current);
    const std::optional<std::int64_t> topPeriod = periodNumber(c.state.history.front().period);
    // Example: newest period 1051 over a top of 1050 is inserted; if both are 1050, nothing is
    // inserted, so there is no duplicate.
    if (newestDraw && topPeriod && newestDraw->period > *topPeriod)
        c.state.history.insert(c.state.history.begin(), newest.current);
    c.watch.showHistory();
    c.plans.setFormulaPeriods(c.state.formulaPeriods);
    return true;
}

bool DrawLoadStep::loadRecentDraws(std::size_t count)
{
    DrawTable table;
    if (!m_context.service.selectDraw(static_cast<std::int32_t>(count), table)) {
        m_context.splash.close();
        m_context.view.showMessage("查询最近开奖数据失败！" + m_context.service.lastError());
        return false;
    }
    std::vector<DrawRecord> rejected;
    // Rows that are not real draws come back in `rejected`, and each one gets one notice.
    m_context.state.history = realDrawsFromTable(table, count, rejected);
    for (const DrawRecord& draw : rejected)
        m_context.watch.reportSkipped(draw);
    return true;
}

} // namespace lanxing
