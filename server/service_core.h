// SPDX-License-Identifier: MIT
#pragma once

#include "common/program_facts.h"
#include "server/lottery.h"
#include "server/pending_keys.h"
#include "server/service_limits.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace lanxing::server {

// What the service answers, independent of the HTTP library.
struct Reply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
};

// Failures switched on for tests and demonstrations.
enum class FaultMode {
    None,
    RefuseExchange, // the key exchange answers with an error code
    RefuseCall,     // calls answer with an error code
    Html500,        // every POST gets an HTML page with status 500
    EmptyReply,     // every POST gets an empty body
    SlowReply,      // every POST waits `delay` before answering
    BadData,        // encrypted payloads that do not decrypt
};

bool parseFaultMode(std::string_view text, FaultMode& mode);
const char* faultModeName(FaultMode mode);

// Error codes of the reference service.
namespace service_error {
constexpr const char* kBadRequest = "1001";
constexpr const char* kExchangeRefused = "1002";
constexpr const char* kUndecodable = "1003";
constexpr const char* kWrongApp = "1004";
constexpr const char* kUnknownFunction = "1005";
constexpr const char* kBadParameter = "1006";
constexpr const char* kCallRefused = "1007";
} // namespace service_error

// The data service's protocol: the key exchange, the encrypted calls and the
// functions "init", "newestdraw", "select_draw", "select_draw_date",
// "getforecast" and "getInit". Thread-safe.
class ServiceCore {
public:
    struct Settings {
        std::string baseUrl;            // e.g. http://127.0.0.1:19200, announced in the start-up data
        std::int32_t appId = kAppId;
        std::string version = kCurrentVersion; // newest program version announced
        std::string updateUrl;          // its download address ("proupurl")
        std::string notice = "澜星数据服务"; // the "getInit" text
        // Exchanged keys wait for their call by client address, so a client
        // flooding exchanges evicts its own keys first, and a call is tried
        // against the keys of its own address only.
        PendingKeys::Limits keys;
    };

    ServiceCore(Lottery& lottery, Settings settings)
        : m_lottery(lottery), m_settings(std::move(settings)), m_keys(m_settings.keys)
    {
    }

    // A POST to one of the service endpoints with the form body as sent,
    // from the client at `clientAddress`, on its connection from
    // `clientPort` (0: not known). The port only decides which of the
    // address's keys are tried first: a client's call usually comes on the
    // connection its key exchange came on.
    Reply handlePost(std::string_view body, const std::string& clientAddress, int clientPort = 0);
    // The newest period as plain text.
    Reply newestPeriodText() const;
    // The start-up page.
    Reply startupPage() const;

    void setFault(FaultMode mode, std::chrono::milliseconds delay = std::chrono::milliseconds{2000});
    FaultMode fault() const;
    std::chrono::milliseconds faultDelay() const;

    const Settings& settings() const { return m_settings; }

    // Drops the exchanged keys whose lifetime has passed, a bounded batch at
    // a time, so that a quiet service gives their memory back too.
    void expireKeys();
    // Keys waiting for their call.
    std::size_t pendingKeys() const;

    // Builds an error reply {"errcode", "msg", "data": ""}.
    static Reply errorReply(const char* code, const std::string& msg);

private:
    Reply exchangeKey(const std::string& clientAddress, int clientPort);
    Reply call(std::string_view hexBody, const std::string& clientAddress, int clientPort);
    // Finds the key issued to the address that decrypts the body into a
    // request (those issued on the same port first); removes it.
    bool decryptRequest(const std::string& outer, const std::string& clientAddress, int clientPort,
                        std::string& requestJson);
    Reply dispatch(const std::string& function, const std::vector<std::string>& params, std::int32_t requestNumber);
    Reply encryptedReply(const std::string& payloadJson, std::int32_t requestNumber) const;
    Reply plainReply(const std::string& dataText) const;

    Lottery& m_lottery;
    const Settings m_settings;
    mutable std::mutex m_mutex; // guards the keys and the fault settings
    PendingKeys m_keys;
    std::size_t m_keysAtLastTrim = 0; // keys held when memory was last given back, or most since
    FaultMode m_fault = FaultMode::None;
    std::chrono::milliseconds m_faultDelay{2000};
};

} // namespace lanxing::server
