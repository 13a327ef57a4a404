// SPDX-License-Identifier: MIT
#include "server/reference_service.h"

#include "common/exclusive_file.h"
#include "common/file_bytes.h"
#include "common/numbers.h"
#include "server/guarded_http.h"
#include "service/encoding.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <filesystem>
#include <iostream>

namespace lanxing::server {

namespace {

// Copies a core reply's status, body and content type onto the library response.
void send(httplib::Response& res, const Reply& reply)
{
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
}

bool isLoopback(const std::string& address)
{
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// Milliseconds since 1970 UTC.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A path segment with everything but unreserved characters percent-escaped.
std::string escapePathSegment(const std::string& segment)
{
    // Bytes outside the RFC 3986 unreserved set become %XX in upper case, high nibble first: "my
    // app.exe" becomes "my%20app.exe", and each byte of a multi-byte UTF-8 character is escaped on
    // its own.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace

// Only stores the options; nothing is opened or bound until start().
ReferenceService::ReferenceService(Options options) : m_options(std::move(options)) {}

ReferenceService::~ReferenceService()
{
    // Joins the publisher and background threads before the members go, since destroying a
    // joinable std::thread terminates the program.
    stop();
}

std::size_t ReferenceService::openConnections() const
{
    // m_server exists only once start() has got as far as making it, so before that both counts
    // are 0.
    return m_server ? m_server->openConnections() : 0;
}

std::size_t ReferenceService::idleConnections() const
{
    return m_server ? m_server->idleConnections() : 0;
}

std::string ReferenceService::baseUrl() const
{
    if (!m_options.publicUrl.empty())
        return m_options.publicUrl;
    const bool ipv6 = m_options.host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + m_options.host + "]" : m_options.host) + ":" + std::to_string(m_port);
}

bool ReferenceService::start(std::string& error)
{
    // The release is loaded first so that releaseUrl() has a name when the core's updateUrl is set
    // below.
    if (!m_options.releaseFile.empty() && !loadRelease(error))
        return false;
    m_lottery = Lottery::open(m_options.database, m_options.interval, m_options.history, nowMs(), error,
                              m_options.utcOffset);
    if (!m_lottery)
        return false;

    if (m_options.admin && !setUpAdminToken(error))
        return false;

    GuardedHttpServer::Limits connectionLimits;
    connectionLimits.headTimeout = m_options.headTimeout;
    connectionLimits.bodyTimeout = m_options.bodyTimeout;
    connectionLimits.writeTimeout = m_options.writeTimeout;
    // Limits given as 0 are raised to 1.
    connectionLimits.minSendRate = std::max<std::size_t>(m_options.minSendRate, 1);
    connectionLimits.maxConnections = std::max<std::size_t>(m_options.maxConnections, 1);
    connectionLimits.maxPerAddress = std::max<std::size_t>(m_options.maxConnectionsPerAddress, 1);
    m_server = std::make_unique<GuardedHttpServer>(connectionLimits);
    GuardedHttpServer& server = *m_server;
    // The library's own limit on a body is the service's, so that a form of
    // any size up to it reaches the service (bodies are taken through a
    // content reader: the library's smaller limit on parsed forms does not
    // apply) and a longer one gets 413 from either.
    server.set_payload_max_length(limits::kMaxBody);

    // Returns the bound port, which with port 0 is the one the system chose; 0 or less means
    // failure.
    m_port = server.bindAndListen(m_options.host, m_options.port);
    if (m_port <= 0) {
        error = "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port);
        return false;
    }
    ServiceCore::Settings settings;
    // The core is made only after binding, because the base address it announces includes m_port.
    settings.baseUrl = baseUrl();
    settings.appId = m_options.appId;
    settings.version = m_options.version;
    // Without --update-url the release's own address is announced; with neither it stays empty.
    settings.updateUrl = m_options.updateUrl.empty() ? releaseUrl() : m_options.updateUrl;
    settings.keys = m_options.keys;
    m_core = std::make_unique<ServiceCore>(*m_lottery, settings);

    const auto post = [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& content) {
        std::string body;
        // Reads in pieces and stops once the body passes kMaxBody: the callback's false ends the
        // reading, content() returns false and the client gets 413 without the core seeing the
        // request.
        const bool whole = content([&body](const char* data, std::size_t length) {
            body.append(data, length);
            return body.size() <= limits::kMaxBody;
        });
        if (!whole) {
            res.status = 413;
            return;
        }
        send(res, m_core->handlePost(body, req.remote_addr, req.remote_port));
    };
    server.Post("/", post);
    server.Post("/appinit.php", post);
    server.Post("/data.php", post);
    server.Get("/newphase", [this](const httplib::Request&, httplib::Response& res) {
        send(res, m_core->newestPeriodText());
    });
    server.Get("/advert1.html", [this](const httplib::Request&, httplib::Response& res) {
        send(res, m_core->startupPage());
    });
    if (m_release)
        serveRelease(server);
    if (m_options.admin)
        serveAdmin(server);
    // Fills in the JSON error only when the response has no body yet, so the plain-text 403, 404
    // and 400 replies keep theirs, while the bare 413 from the POST handler gets the JSON form.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            send(res, {res.status, "application/json; charset=utf-8",
                       ServiceCore::errorReply(service_error::kBadRequest,
                                               "请求错误 " + std::to_string(res.status)).body});
    });
    return true;
}

bool ReferenceService::setUpAdminToken(std::string& error)
{
    m_adminToken = m_options.adminToken;
    // A token given on the command line is used as it is and never written to a file.
    if (!m_adminToken.empty())
        return true;
    unsigned char raw[16];
    // Sixteen bytes from OpenSSL's random generator, hex-encoded into a 32-character token.
    if (RAND_bytes(raw, sizeof raw) != 1) {
        error = "no random source for the admin token";
        return false;
    }
    m_adminToken = hexEncode(std::string(reinterpret_cast<const char*>(raw), sizeof raw));
    const std::string path = adminTokenPath();
    // Readable by the service's user only, whatever a file there before
    // allowed: a new file is put in its place, never rewritten in place.
    std::string writeError;
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    if (!writeFileReplacing(std::filesystem::u8path(path), m_adminToken + "\n", ownerOnly, writeError)) {
        error = "cannot write the admin token to " + path + ": " + writeError;
        return false;
    }
    std::cout << "admin token " << m_adminToken << " (also in " << path << ")" << std::endl;
    return true;
}

void ReferenceService::serveAdmin(GuardedHttpServer& server)
{
    // Loopback only, with the token, and never from a web page: a browser
    // adds Origin to every cross-site POST, and cannot add the token header.
    const auto allowed = [this](const httplib::Request& req, httplib::Response& res) {
        const std::string token = req.get_header_value("X-Admin-Token");
        // Lengths first, then the bytes with CRYPTO_memcmp, whose running time does not depend on
        // where the bytes first differ.
        const bool tokenMatches = token.size() == m_adminToken.size()
            && CRYPTO_memcmp(token.data(), m_adminToken.data(), token.size()) == 0;
        // Each refusal gets the same 403 reply, whichever test failed.
        if (!isLoopback(req.remote_addr) || req.has_header("Origin") || !tokenMatches) {
            res.status = 403;
            res.set_content("forbidden", "text/plain");
            return false;
        }
        return true;
    };
    server.Post("/admin/publish", [this, allowed](const httplib::Request& req, httplib::Response& res) {
        if (!allowed(req, res))
            return;
        // Draws at once; an empty result is answered with 503, a stored draw with its period
        // number.
        const std::optional<StoredDraw> draw = m_lottery->drawNow(nowMs());
        if (!draw) {
            res.status = 503;
            res.set_content("the draw could not be stored", "text/plain");
            return;
        }
        res.set_content(std::to_string(draw->period), "text/plain");
    });
    server.Post("/admin/fault", [this, allowed](const httplib::Request& req, httplib::Response& res) {
        if (!allowed(req, res))
            return;
        FaultMode mode = FaultMode::None;
        if (!parseFaultMode(req.get_param_value("mode"), mode)) {
            res.status = 400;
            res.set_content("unknown mode", "text/plain");
            return;
        }
        // Without a delay parameter 2000 ms; a given value is clamped to 0..60000 ms, so
        // delay=90000 gives 60000.
        const std::int64_t delay = req.has_param("delay") ? leadingInteger(req.get_param_value("delay")) : 2000;
        m_core->setFault(mode, std::chrono::milliseconds(std::clamp<std::int64_t>(delay, 0, 60000)));
        res.set_content(faultModeName(mode), "text/plain");
    });
}

bool ReferenceService::loadRelease(std::string& error)
{
    const std::filesystem::path path = std::filesystem::u8path(m_options.releaseFile);
    // The whole release is read into memory once and shared as const, so responses that are still
    // sending keep their bytes.
    std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) {
        error = "cannot read the release " + m_options.releaseFile;
        return false;
    }
    m_release = std::make_shared<const std::string>(std::move(*bytes));
    // Only the file name, which becomes NAME in /release/NAME.
    m_releaseName = path.filename().u8string();
    // Manifest and signature are optional: a missing one leaves its pointer null, which
    // releaseIsSigned() and the release route check.
    if (std::optional<std::string> manifest = readFileBytes(std::filesystem::u8path(path.u8string() + ".manifest")))
        m_releaseManifest = std::make_shared<const std::string>(std::move(*manifest));
    if (std::optional<std::string> signature = readFileBytes(std::filesystem::u8path(path.u8string() + ".sig")))
        m_releaseSignature = std::make_shared<const std::string>(std::move(*signature));
    return true;
}

std::string ReferenceService::releaseUrl() const
{
    return m_release ? baseUrl() + "/release/" + escapePathSegment(m_releaseName) : std::string();
}

std::vector<std::string> ReferenceService::releaseRanges() const
{
    // Returns a copy taken under the lock, since request threads append to the list.
    std::lock_guard lock(m_rangesMutex);
    return m_releaseRanges;
}

void ReferenceService::serveRelease(GuardedHttpServer& server)
{
    // HEAD answers with the length; GET honours a Range (the library slices
    // the provided content and answers 206); the manifest and its signature
    // sit beside it, served as they were given.
    server.Get("/release/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
        // The pattern captures the rest of the path, slashes included; only exact matches with the
        // three names are served.
        const std::string& name = req.matches[1];
        // A request for NAME.manifest or NAME.sig with no such file loaded falls through to the
        // 404 below.
        if (name == m_releaseName + ".manifest" && m_releaseManifest) {
            res.set_content(*m_releaseManifest, "text/plain; charset=utf-8");
            return;
        }
        if (name == m_releaseName + ".sig" && m_releaseSignature) {
            res.set_content(*m_releaseSignature, "application/octet-stream");
            return;
        }
        if (name != m_releaseName) {
            res.status = 404;
            res.set_content("no such release", "text/plain");
            return;
        }
        // Only GETs are recorded, with an empty string when no Range was sent.
        if (req.method == "GET") {
            std::lock_guard lock(m_rangesMutex);
            m_releaseRanges.push_back(req.get_header_value("Range"));
        }
        // The provider holds its own reference to the bytes and its own copy of the rate.
        const std::shared_ptr<const std::string> release = m_release;
        const std::int64_t rate = m_options.releaseRate;
        res.set_content_provider(
            release->size(), "application/octet-stream",
            [release, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Twenty pieces a second at a limited rate, else large pieces.
                const std::size_t piece = rate > 0 ? std::max<std::size_t>(static_cast<std::size_t>(rate) / 20, 1)
                                                   : std::size_t{256 * 1024};
                // At rate 100000 each write is 5000 bytes followed by a 50000 microsecond sleep,
                // twenty writes a second; a rate below 20 gives one-byte pieces.
                const std::size_t size = std::min(length, piece);
                // A failed write, such as to a closed connection, returns false and ends the
                // transfer.
                if (!sink.write(release->data() + offset, size))
                    return false;
                if (rate > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(
                        static_cast<std::int64_t>(size) * 1000000 / rate));
                return true;
            });
    });
}

void ReferenceService::publishLoop()
{
    // The mutex is held through each pass and released only while waiting, so stop() can set
    // m_stopping only between passes.
    std::unique_lock lock(m_stopMutex);
    while (!m_stopping) {
        m_lottery->drawDue(nowMs());
        m_core->expireKeys();
        // Wake at the next draw, and at least every second (the keys expire,
        // and an early draw may have moved the schedule).
        const std::int64_t wait = std::clamp<std::int64_t>(m_lottery->nextDueMs() - nowMs(), 0, 1000) + 1;
        // With the next draw due in 4500 ms the wait is 1000 + 1 ms; with one already due it is 0
        // + 1 ms, so the loop never waits zero. The predicate ends the wait early once stop() sets
        // m_stopping.
        m_stopSignal.wait_for(lock, std::chrono::milliseconds(wait), [this] { return m_stopping; });
    }
}

void ReferenceService::serve()
{
    {
        std::lock_guard lock(m_stopMutex);
        // Cleared so that the service can be served again after a stop().
        m_stopping = false;
    }
    // The publisher starts before run() blocks this thread until halt().
    m_publisher = std::thread(&ReferenceService::publishLoop, this);
    m_server->run();
}

void ReferenceService::serveInBackground()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = false;
    }
    m_publisher = std::thread(&ReferenceService::publishLoop, this);
    m_background = std::thread([this] { m_server->run(); });
    // The caller may connect at once: the socket listens since start().
}

void ReferenceService::stop()
{
    // Serializes stop() callers, such as the stop request's thread and the caller of serve(), so
    // two of them never join the same thread.
    std::lock_guard calls(m_stopCallMutex);
    {
        std::lock_guard lock(m_stopMutex);
        // Set under the mutex before the notify, so publishLoop either sees the flag in its wait
        // predicate or is woken by the notify.
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    // Also callable before start() has succeeded: a null server and threads that were never
    // started are skipped.
    if (m_server)
        m_server->halt();
    if (m_publisher.joinable())
        m_publisher.join();
    if (m_background.joinable())
        m_background.join();
}

} // namespace lanxing::server
