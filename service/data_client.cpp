// SPDX-License-Identifier: MIT
#include "service/data_client.h"

#include "common/numbers.h"
#include "common/split.h"
#include "service/draw_text.h"

namespace lanxing {

DataClient::DataClient(HttpClient& http, TickSource& ticks)
    : m_http(http)
    , m_ticks(ticks)
    , m_dataTransport(http, ticks)
{
}

bool DataClient::init(const std::string& url, std::int32_t appId)
{
    // This transport is used only for "init"; the data transport gets its endpoint from the reply.
    ServerTransport transport(m_http, m_ticks);
    transport.setEndpoint(url, appId);
    CallResult call;
    // The start tick is taken once, so all attempts share a single kInitBudget.
    const std::uint32_t start = m_ticks.tickCount();
    for (int attempt = 0; attempt < kInitAttempts && !call.ok; ++attempt) {
        // Unsigned difference: right across the tick count's wrap.
        const std::chrono::milliseconds elapsed(static_cast<std::uint32_t>(m_ticks.tickCount() - start));
        // For example, an attempt that begins 14,200 ms in gets an 800 ms limit, and once 15,000
        // ms have passed no attempt starts.
        if (elapsed >= kInitBudget)
            break;
        // The HTTP limit is the budget that remains, so a connection that is accepted and never
        // answered cannot outlast it.
        m_http.setTimeLimit(kInitBudget - elapsed);
        if (m_attemptObserver)
            m_attemptObserver(attempt + 1);
        call = transport.callTexts(m_initResponse, "init");
        m_lastCallAnswered = call.answered;
        // The pump runs only between failed attempts, never after the one that succeeds.
        if (!call.ok && m_pump)
            m_pump();
    }
    // Clearing the limit keeps later calls from being bound by the start-up budget.
    m_http.setTimeLimit(std::nullopt);
    if (!call.ok) {
        // msg and errcode come from the last attempt made.
        m_lastError = "初始化连接服务器失败！：" + call.msg + " 错误代码：" + call.errcode;
        return false;
    }
    // The members are listed in StartupData's field order, because aggregate initialisation
    // assigns them by position.
    m_startup = StartupData{
        m_initResponse.memberText("drawurl"), m_initResponse.memberText("newphase"),
        m_initResponse.memberText("advert1"), m_initResponse.memberText("advert2"),
        m_initResponse.memberText("version"), m_initResponse.memberText("proupurl"),
        m_initResponse.memberText("seo"),
    };
    m_newphase = m_startup.newphase;
    // Every later call except newestPeriod() goes to drawurl.
    m_dataTransport.setEndpoint(m_startup.drawurl, appId);
    return true;
}

bool DataClient::newestDraw(std::vector<std::string>& pieces)
{
    const CallResult call = m_dataTransport.callTexts(m_dataResponse, "newestdraw");
    m_lastCallAnswered = call.answered;
    if (!call.ok)
        return false;
    pieces = splitNewestDraw(m_dataResponse.memberText("data"));
    // A non-empty split counts as success; drawPairFromPieces() is what requires eight pieces.
    return !pieces.empty();
}

bool DataClient::readDrawTable(const std::string& function, const std::vector<std::string>& params,
                               DrawTable& table)
{
    // The table is cut from the raw reply text (call.reply), not from m_dataResponse. On failure
    // `table` is left as it was.
    const CallResult call = m_dataTransport.callRaw(function, params, m_dataResponse);
    m_lastCallAnswered = call.answered;
    if (!call.ok) {
        m_lastError = "获取最新开奖数据失败!" + call.msg + " 错误代码：" + call.errcode;
        return false;
    }
    // When the payload markers are missing, the payload is empty, so `table` stays unchanged and
    // the call still returns true.
    parseDrawTable(cutDrawTablePayload(call.reply), table);
    return true;
}

bool DataClient::selectDraw(std::int32_t count, DrawTable& table)
{
    return readDrawTable("select_draw", {std::to_string(count)}, table);
}

bool DataClient::selectDrawDate(const std::string& date, DrawTable& table)
{
    // Year, month and day in decimal without leading zeros.
    const std::vector<std::string> parts = splitText(date, "-");
    std::string normalised;
    for (const std::string& part : parts) {
        if (!normalised.empty())
            normalised += '-';
        // Each part is replaced by its leading integer in decimal, so "03" becomes "3" and "07"
        // becomes "7".
        normalised += std::to_string(leadingInteger(part));
    }
    return readDrawTable("select_draw_date", {normalised}, table);
}

std::string DataClient::newestPeriod()
{
    // When there is no newphase address, no request is made.
    net::Result fetched = m_newphase.empty() ? net::Result() : m_http.fetchBytes(m_newphase);
    std::string period = fetched.ok() ? std::move(fetched.body) : std::string();
    // Unlike the other calls, "answered" here means a non-empty body came back.
    m_lastCallAnswered = !period.empty();
    if (period.empty())
        m_lastError = "最新期号获取失败!";
    return period;
}

bool DataClient::getForecast(const std::string& name, const std::vector<std::string>& keys,
                             std::vector<std::string>& values)
{
    std::vector<std::string> params{name};
    params.insert(params.end(), keys.begin(), keys.end());
    // Neither m_lastCallAnswered nor m_lastError is set by this call or by getInit().
    if (!m_dataTransport.callList(m_dataResponse, "getforecast", params, /*plainData=*/true))
        return false;
    values.clear();
    // One value is produced per key, in the order of the keys.
    for (const std::string& key : keys)
        values.push_back(m_dataResponse.memberText(key));
    return true;
}

bool DataClient::getInit(std::string& text)
{
    if (!m_dataTransport.callTexts(m_dataResponse, "getInit"))
        return false;
    text = m_dataResponse.memberText("data");
    return !text.empty();
}

} // namespace lanxing
