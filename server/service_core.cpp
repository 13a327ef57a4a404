// SPDX-License-Identifier: MIT
#include "server/service_core.h"

#include "common/draw_check.h"
#include "common/draw_line.h"
#include "common/numbers.h"
#include "common/split.h"
#include "engine/plan_manager.h"
#include "service/encoding.h"
#include "service/json_node.h"
#include "service/rc4.h"
#include "service/service_keys.h"

#include <openssl/rand.h>

#include <algorithm>
#include <thread>

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

namespace lanxing::server {

using namespace service_error;

namespace {

struct FaultName {
    FaultMode mode;
    const char* name;
};

constexpr FaultName kFaultNames[] = {
    {FaultMode::None, "none"},
    {FaultMode::RefuseExchange, "refuse-exchange"},
    {FaultMode::RefuseCall, "refuse-call"},
    {FaultMode::Html500, "html-500"},
    {FaultMode::EmptyReply, "empty"},
    {FaultMode::SlowReply, "slow"},
    {FaultMode::BadData, "bad-data"},
};

// Compact output (indent -1); invalid UTF-8 in a string is replaced rather than throwing, so a
// reply is always produced from whatever text the draws or settings hold.
std::string dumpJson(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gives twice `bytes` hex digits, e.g. randomHex(8) is 16 characters, the form of every exchanged
// key.
std::string randomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    return hexEncode(raw);
}

// Empty text counts as upper-case hex; lower-case digits do not.
bool isUpperHex(std::string_view text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The table text of the select_draw replies: one line a draw, CR LF between.
std::string drawTableText(const std::vector<StoredDraw>& draws, std::int64_t utcOffset)
{
    // No draws gives an empty string, and there is no CR LF after the last line.
    std::string text;
    for (const StoredDraw& draw : draws) {
        if (!text.empty())
            text += "\r\n";
        text += formatDrawLine(draw.record(utcOffset));
    }
    return text;
}

// "Y-M-D" with plausible values.
bool parseDate(std::string_view text, int& year, int& month, int& day)
{
    // The day is checked against 1..31 without regard to the month, so "2024-2-31" passes here and
    // goes on to drawsOn as it is.
    const std::vector<std::string> parts = splitText(text, "-");
    if (parts.size() != 3)
        return false;
    const auto y = parseInt32(parts[0]);
    const auto m = parseInt32(parts[1]);
    const auto d = parseInt32(parts[2]);
    if (!y || !m || !d || *y < 1970 || *y > 9999 || *m < 1 || *m > 12 || *d < 1 || *d > 31)
        return false;
    year = *y;
    month = *m;
    day = *d;
    return true;
}

// False both when the key is absent and when its value is not a string; `out` is left unchanged
// then.
bool stringMember(const Json& object, const char* key, std::string& out)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// A plan's record over the service's newest draws, every draw seeded by its
// stored seed, so that every caller gets the same answer for the same draws.
bool forecastPayload(const std::string& planName, const std::vector<StoredDraw>& newestFirst, Json& payload)
{
    ForecastEngine engine;
    // False for a plan name the engine does not know, which dispatch reports as an unknown plan.
    if (!engine.adoptPlanByName(planName, planName, 3))
        return false;
    engine.setResetOnMisses(false);
    // The draws arrive newest first, so they are fed in reverse to process them oldest first.
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        // The service draws and stores only orders of 01 to 10; a stored text
        // that is not one (a database changed by hand) judges nothing.
        if (const std::optional<DrawOrder> numbers = drawOrder(it->numbers))
            engine.processDraw(it->period, *numbers, it->seed);
    }
    PlanEntry entry;
    engine.copyEntryAt(1, entry);
    // Items that are neither Hit nor Miss count only toward the total, e.g. 10 items with 6 hits
    // and 3 misses give total 10, hits 6, misses 3.
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    for (const ForecastItem& item : entry.items) {
        hits += item.status == ItemStatus::Hit;
        misses += item.status == ItemStatus::Miss;
    }
    const auto total = static_cast<std::int64_t>(entry.items.size());
    payload = Json::object();
    payload["name"] = entry.title;
    // Every field is a string, and an empty draw list or entry gives empty strings rather than
    // missing keys; the forecast and its range come from the last item.
    payload["period"] = newestFirst.empty() ? std::string() : std::to_string(newestFirst.front().period);
    payload["forecast"] = entry.items.empty() ? std::string() : entry.items.back().forecast;
    payload["start"] = entry.items.empty() ? std::string() : entry.items.back().startPeriod;
    payload["end"] = entry.items.empty() ? std::string() : entry.items.back().endPeriod;
    payload["total"] = std::to_string(total);
    payload["hits"] = std::to_string(hits);
    payload["misses"] = std::to_string(misses);
    payload["rate"] = PlanManager::formatHitRate(total, hits);
    payload["plan"] = PlanManager::planText(engine.formatEntryAt(1), entry);
    return true;
}

} // namespace

// Exact, case-sensitive match against kFaultNames; `mode` is untouched when nothing matches.
bool parseFaultMode(std::string_view text, FaultMode& mode)
{
    for (const FaultName& f : kFaultNames) {
        if (text == f.name) {
            mode = f.mode;
            return true;
        }
    }
    return false;
}

// Every enumerator is in kFaultNames, so the "none" fallback is only for values outside the enum.
const char* faultModeName(FaultMode mode)
{
    for (const FaultName& f : kFaultNames) {
        if (f.mode == mode)
            return f.name;
    }
    return "none";
}

// Errors still go out with HTTP 200; the failure is carried by "errcode", and "data" is an empty
// string.
Reply ServiceCore::errorReply(const char* code, const std::string& msg)
{
    Json reply = Json::object();
    reply["errcode"] = code;
    reply["msg"] = msg;
    reply["data"] = "";
    return Reply{200, "application/json; charset=utf-8", dumpJson(reply)};
}

// The mode and its delay are set together under the same mutex that guards the key store.
void ServiceCore::setFault(FaultMode mode, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_fault = mode;
    m_faultDelay = delay;
}

FaultMode ServiceCore::fault() const
{
    std::lock_guard lock(m_mutex);
    return m_fault;
}

std::chrono::milliseconds ServiceCore::faultDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_faultDelay;
}

Reply ServiceCore::handlePost(std::string_view body, const std::string& clientAddress, int clientPort)
{
    // Fault modes come before any parsing, so Html500 and EmptyReply answer even oversized or
    // malformed bodies, while SlowReply sleeps and then handles the request normally.
    switch (fault()) {
    case FaultMode::Html500:
        return Reply{500, "text/html; charset=utf-8",
                     "<html><head><title>500 Internal Server Error</title></head>"
                     "<body><h1>500 Internal Server Error</h1></body></html>"};
    case FaultMode::EmptyReply:
        return Reply{200, "text/plain", ""};
    case FaultMode::SlowReply:
        // faultDelay() has already released the mutex, so the sleep holds no lock and other
        // requests proceed.
        std::this_thread::sleep_for(faultDelay());
        break;
    default:
        break;
    }
    if (body.size() > limits::kMaxBody)
        return errorReply(kBadRequest, "请求过大");
    constexpr std::string_view exchangePrefix = "DATA=GETRAND?";
    constexpr std::string_view callPrefix = "DATA=";
    // The exchange prefix must be tested first: "DATA=GETRAND?" also starts with "DATA=", and the
    // other order would treat every exchange as a call.
    if (body.substr(0, exchangePrefix.size()) == exchangePrefix)
        return exchangeKey(clientAddress, clientPort);
    if (body.substr(0, callPrefix.size()) == callPrefix)
        return call(body.substr(callPrefix.size()), clientAddress, clientPort);
    return errorReply(kBadRequest, "请求格式错误");
}

void ServiceCore::expireKeys()
{
    // Batches keep the lock short for the exchanges waiting on it.
    constexpr std::size_t kBatch = 4096;
    bool shrunk = false;
    for (;;) {
        std::lock_guard lock(m_mutex);
        // A full batch removed means more may have expired, so the lock is released and taken
        // again for the next batch.
        if (m_keys.expire(std::chrono::steady_clock::now(), kBatch) == kBatch)
            continue;
        // Whether the store has shrunk by a batch or more since the memory
        // was last given back (or since its largest size after that).
        const std::size_t size = m_keys.size();
        // E.g. last trim at 10000 keys and now 5000: 10000 >= 9096, so memory is given back and
        // 5000 recorded; at 7000 nothing changes; at 12000 the high point 12000 is recorded.
        shrunk = m_keysAtLastTrim >= size + kBatch;
        if (shrunk || size > m_keysAtLastTrim)
            m_keysAtLastTrim = size;
        // Leaving the loop also leaves the lock's scope, so malloc_trim below runs without holding
        // m_mutex.
        break;
    }
#if defined(__GLIBC__)
    // The keys of a flood were allocated by many connection threads; the C
    // library keeps what they freed unless asked to give it back.
    if (shrunk)
        malloc_trim(0);
#endif
}

std::size_t ServiceCore::pendingKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_keys.size();
}

Reply ServiceCore::exchangeKey(const std::string& clientAddress, int clientPort)
{
    if (fault() == FaultMode::RefuseExchange)
        return errorReply(kExchangeRefused, "密钥交换被拒绝");
    // The key is stored before the reply is built, so a call that follows at once finds it; the
    // client receives it encrypted with the transport key and hex-encoded.
    const std::string key = randomHex(8);
    {
        std::lock_guard lock(m_mutex);
        m_keys.add(clientAddress, key, std::chrono::steady_clock::now(), clientPort);
    }
    Json reply = Json::object();
    reply["errcode"] = "0";
    reply["msg"] = "";
    reply["data"] = hexEncode(rc4(transportKey(), key));
    return Reply{200, "application/json; charset=utf-8", dumpJson(reply)};
}

bool ServiceCore::decryptRequest(const std::string& outer, const std::string& clientAddress, int clientPort,
                                 std::string& requestJson)
{
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(m_mutex);
        // Candidates are copied under the lock and tried outside it, so another request can take a
        // key meanwhile; the take below settles that.
        candidates = m_keys.keysOf(clientAddress, std::chrono::steady_clock::now(), clientPort);
    }
    const std::string transport = transportKey();
    // The outer layer decrypts to upper-case hex digits only under the right
    // key; a short prefix rules out the others cheaply.
    const std::string_view prefix = std::string_view(outer).substr(0, 16);
    for (const std::string& key : candidates) {
        if (!isUpperHex(rc4(key, prefix)))
            continue;
        std::string inner;
        std::string json;
        // Two layers: RC4 with the exchanged key over hex text, then RC4 with the transport key
        // over URL-escaped JSON; a failure at either layer moves on to the next candidate.
        if (!hexDecodeStrict(rc4(key, outer), inner) || !unescapeUrl(rc4(transport, inner), json))
            continue;
        std::lock_guard lock(m_mutex);
        // A key serves one call; gone already means a concurrent request
        // used it: a replay.
        if (!m_keys.take(clientAddress, key))
            return false;
        requestJson = std::move(json);
        return true;
    }
    return false;
}

Reply ServiceCore::call(std::string_view hexBody, const std::string& clientAddress, int clientPort)
{
    std::string outer;
    // An empty body or one with any non-hex digit is refused before any key is tried.
    if (hexBody.empty() || !hexDecodeStrict(hexBody, outer))
        return errorReply(kUndecodable, "请求无法解码");
    std::string text;
    if (!decryptRequest(outer, clientAddress, clientPort, text))
        return errorReply(kUndecodable, "请求无法解密");
    const Json request = parseJsonText(text);
    std::string rand;
    std::string function;
    std::string appId;
    if (!request.is_object() || !stringMember(request, "rand", rand) || !stringMember(request, "funname", function)
        || !stringMember(request, "appid", appId))
        return errorReply(kBadRequest, "请求格式错误");
    // "rand" becomes the request number that selects the reply key, so it must lie in 0..9999.
    const std::optional<std::int32_t> number = parseInt32(rand);
    if (!number || *number < 0 || *number > 9999)
        return errorReply(kBadParameter, "请求编号错误");
    // Compared as decimal text, so "0042" does not match app id 42.
    if (appId != std::to_string(m_settings.appId))
        return errorReply(kWrongApp, "应用编号错误");
    std::vector<std::string> params;
    // An absent "param" means no parameters; a non-array, or any element that is not a string,
    // refuses the whole call.
    if (const auto it = request.find("param"); it != request.end()) {
        if (!it->is_array())
            return errorReply(kBadParameter, "参数错误");
        for (const Json& param : *it) {
            if (!param.is_string())
                return errorReply(kBadParameter, "参数错误");
            params.push_back(param.get<std::string>());
        }
    }
    // RefuseCall is checked only after decryption, so the call's key has already been used up.
    if (fault() == FaultMode::RefuseCall)
        return errorReply(kCallRefused, "服务暂停");
    return dispatch(function, params, *number);
}

Reply ServiceCore::dispatch(const std::string& function, const std::vector<std::string>& params,
                            std::int32_t requestNumber)
{
    // Function names are matched exactly, case included ("getInit"); init, newestdraw and getInit
    // answer encrypted, while the draw tables and the forecast answer in plain text.
    if (function == "init") {
        Json payload = Json::object();
        payload["drawurl"] = m_settings.baseUrl + "/data.php";
        payload["newphase"] = m_settings.baseUrl + "/newphase";
        payload["advert1"] = m_settings.baseUrl + "/advert1.html";
        payload["advert2"] = "";
        payload["version"] = m_settings.version;
        payload["proupurl"] = m_settings.updateUrl;
        payload["seo"] = "";
        return encryptedReply(dumpJson(payload), requestNumber);
    }
    if (function == "newestdraw") {
        const StoredDraw newest = m_lottery.newest();
        const DrawRecord current = newest.record(m_lottery.utcOffset());
        // Eight fields joined by "| |": the newest draw's tag, period, time, numbers and seed,
        // then the tag again with the next period (newest plus one) and its due time.
        const std::string fields[] = {
            current.tag, current.period, current.drawTime, current.numbers, std::to_string(current.seed),
            current.tag, std::to_string(newest.period + 1), m_lottery.formatTime(m_lottery.nextDue()),
        };
        std::string data;
        for (const std::string& field : fields)
            data += (data.empty() ? "" : "| |") + field;
        Json payload = Json::object();
        payload["data"] = data;
        return encryptedReply(dumpJson(payload), requestNumber);
    }
    if (function == "select_draw") {
        const std::optional<std::int32_t> count = params.empty() ? std::nullopt : parseInt32(params[0]);
        // A missing, non-numeric or out-of-range count, e.g. "0", gets the same parameter error.
        if (!count || *count < 1 || *count > static_cast<std::int32_t>(Lottery::kCached))
            return errorReply(kBadParameter, "参数错误：条数应为1到1000");
        Json inner = Json::object();
        inner["data"] = drawTableText(m_lottery.newestDraws(static_cast<std::size_t>(*count)), m_lottery.utcOffset());
        return plainReply(dumpJson(inner));
    }
    if (function == "select_draw_date") {
        int year = 0, month = 0, day = 0;
        if (params.empty() || !parseDate(params[0], year, month, day))
            return errorReply(kBadParameter, "参数错误：日期应为年-月-日");
        Json inner = Json::object();
        inner["data"] = drawTableText(m_lottery.drawsOn(year, month, day), m_lottery.utcOffset());
        return plainReply(dumpJson(inner));
    }
    if (function == "getforecast") {
        Json payload;
        // The forecast replays the newest kDefaultReplayCount draws; a missing name and an unknown
        // plan give the same error.
        if (params.empty() || !forecastPayload(params[0], m_lottery.newestDraws(PlanManager::kDefaultReplayCount), payload))
            return errorReply(kBadParameter, "参数错误：未知的计划");
        return plainReply(dumpJson(payload));
    }
    if (function == "getInit") {
        Json payload = Json::object();
        payload["data"] = m_settings.notice;
        return encryptedReply(dumpJson(payload), requestNumber);
    }
    return errorReply(kUnknownFunction, "未知的功能：" + function);
}

Reply ServiceCore::encryptedReply(const std::string& payloadJson, std::int32_t requestNumber) const
{
    std::string data;
    // BadData sends random hex twice the payload's length that decrypts to nothing.
    if (fault() == FaultMode::BadData)
        data = randomHex(payloadJson.size());
    else
        data = hexEncode(rc4(transportKey(), hexEncode(rc4(replyKey(requestNumber), payloadJson))));
    Json reply = Json::object();
    reply["errcode"] = "0";
    reply["msg"] = "";
    reply["data"] = data;
    return Reply{200, "application/json; charset=utf-8", dumpJson(reply)};
}

Reply ServiceCore::plainReply(const std::string& dataText) const
{
    Json reply = Json::object();
    reply["errcode"] = "0";
    reply["msg"] = "";
    // "data" goes last: clients cut the table out of the raw reply's end.
    reply["data"] = fault() == FaultMode::BadData ? randomHex(dataText.size()) : dataText;
    return Reply{200, "application/json; charset=utf-8", dumpJson(reply)};
}

Reply ServiceCore::newestPeriodText() const
{
    // Only the period number, with no JSON wrapping.
    return Reply{200, "text/plain; charset=utf-8", std::to_string(m_lottery.newest().period)};
}

Reply ServiceCore::startupPage() const
{
    // The newest draw shown in the lottery's UTC offset, with the next due time formatted the same
    // way as in newestdraw.
    const DrawRecord newest = m_lottery.newest().record(m_lottery.utcOffset());
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>澜星数据服务</title></head>"
                       "<body><h2>澜星数据服务</h2>"
                       "<p>最新一期：" + newest.period + "　开奖时间：" + newest.drawTime + "</p>"
                       "<p>开奖号码：" + newest.numbers + "</p>"
                       "<p>下期开奖：" + m_lottery.formatTime(m_lottery.nextDue()) + "</p>"
                       "<p>彩票有风险，投注需谨慎！</p></body></html>";
    return Reply{200, "text/html; charset=utf-8", std::move(page)};
}

} // namespace lanxing::server
