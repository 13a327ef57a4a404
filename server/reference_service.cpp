// SPDX-License-Identifier: MIT
#include "server/reference_service.h"

#include "common/file_bytes.h"
#include "common/numbers.h"

#include <httplib.h>

#include <ctime>
#include <filesystem>

namespace lanxing::server {

namespace {

void send(httplib::Response& res, const Reply& reply)
{
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
}

bool isLoopback(const std::string& address)
{
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

std::int64_t now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// A path segment with everything but unreserved characters percent-escaped.
std::string escapePathSegment(const std::string& segment)
{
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

ReferenceService::ReferenceService(Options options) : m_options(std::move(options)) {}

ReferenceService::~ReferenceService()
{
    stop();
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
    if (!m_options.releaseFile.empty() && !loadRelease(error))
        return false;
    m_lottery = Lottery::open(m_options.database, m_options.interval, m_options.history, now(), error,
                              m_options.utcOffset);
    if (!m_lottery)
        return false;

    m_server = std::make_unique<httplib::Server>();
    httplib::Server& server = *m_server;
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(ServiceCore::kMaxBody * 4);
    // Long-lived connections: reconnect storms overflow the small listen backlog.
    server.set_keep_alive_max_count(100000);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };

    m_port = m_options.port == 0 ? server.bind_to_any_port(m_options.host)
                                 : (server.bind_to_port(m_options.host, m_options.port) ? m_options.port : -1);
    if (m_port <= 0) {
        error = "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port);
        return false;
    }
    ServiceCore::Settings settings;
    settings.baseUrl = baseUrl();
    settings.appId = m_options.appId;
    settings.version = m_options.version;
    settings.updateUrl = m_options.updateUrl.empty() ? releaseUrl() : m_options.updateUrl;
    m_core = std::make_unique<ServiceCore>(*m_lottery, settings);

    const auto post = [this](const httplib::Request& req, httplib::Response& res) {
        send(res, m_core->handlePost(req.body));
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
    if (m_options.admin) {
        server.Post("/admin/publish", [this](const httplib::Request& req, httplib::Response& res) {
            if (!isLoopback(req.remote_addr)) {
                res.status = 403;
                return;
            }
            res.set_content(std::to_string(m_lottery->drawNow(now()).period), "text/plain");
        });
        server.Post("/admin/fault", [this](const httplib::Request& req, httplib::Response& res) {
            if (!isLoopback(req.remote_addr)) {
                res.status = 403;
                return;
            }
            FaultMode mode = FaultMode::None;
            if (!parseFaultMode(req.get_param_value("mode"), mode)) {
                res.status = 400;
                res.set_content("unknown mode", "text/plain");
                return;
            }
            const std::int64_t delay = req.has_param("delay") ? leadingInteger(req.get_param_value("delay")) : 2000;
            m_core->setFault(mode, std::chrono::milliseconds(std::clamp<std::int64_t>(delay, 0, 60000)));
            res.set_content(faultModeName(mode), "text/plain");
        });
    }
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            send(res, {res.status, "application/json; charset=utf-8",
                       ServiceCore::errorReply(service_error::kBadRequest,
                                               "请求错误 " + std::to_string(res.status)).body});
    });
    return true;
}

bool ReferenceService::loadRelease(std::string& error)
{
    const std::filesystem::path path = std::filesystem::u8path(m_options.releaseFile);
    std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) {
        error = "cannot read the release " + m_options.releaseFile;
        return false;
    }
    m_release = std::make_shared<const std::string>(std::move(*bytes));
    m_releaseName = path.filename().u8string();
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
    std::lock_guard lock(m_rangesMutex);
    return m_releaseRanges;
}

void ReferenceService::serveRelease(httplib::Server& server)
{
    // HEAD answers with the length; GET honours a Range (the library slices
    // the provided content and answers 206); the signature sits beside it.
    server.Get("/release/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string& name = req.matches[1];
        if (name == m_releaseName + ".sig" && m_releaseSignature) {
            res.set_content(*m_releaseSignature, "application/octet-stream");
            return;
        }
        if (name != m_releaseName) {
            res.status = 404;
            res.set_content("no such release", "text/plain");
            return;
        }
        if (req.method == "GET") {
            std::lock_guard lock(m_rangesMutex);
            m_releaseRanges.push_back(req.get_header_value("Range"));
        }
        const std::shared_ptr<const std::string> release = m_release;
        const std::int64_t rate = m_options.releaseRate;
        res.set_content_provider(
            release->size(), "application/octet-stream",
            [release, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Twenty pieces a second at a limited rate, else large pieces.
                const std::size_t piece = rate > 0 ? std::max<std::size_t>(static_cast<std::size_t>(rate) / 20, 1)
                                                   : std::size_t{256 * 1024};
                const std::size_t size = std::min(length, piece);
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
    std::unique_lock lock(m_stopMutex);
    while (!m_stopping) {
        m_lottery->drawDue(now());
        // Wake at the next draw, or soon after an early draw moved it.
        const std::int64_t wait = std::clamp<std::int64_t>(m_lottery->nextDue() - now(), 0, 1) * 1000 + 50;
        m_stopSignal.wait_for(lock, std::chrono::milliseconds(wait), [this] { return m_stopping; });
    }
}

void ReferenceService::serve()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = false;
    }
    m_served = true;
    m_publisher = std::thread(&ReferenceService::publishLoop, this);
    m_server->listen_after_bind();
}

void ReferenceService::serveInBackground()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = false;
    }
    m_served = true;
    m_publisher = std::thread(&ReferenceService::publishLoop, this);
    m_background = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that has started listening.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ReferenceService::stop()
{
    // httplib closes its listening socket only from a running server: a
    // service that was bound but never served is run briefly to release it.
    if (m_server && m_port > 0 && !m_served)
        serveInBackground();
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (m_server)
        m_server->stop();
    if (m_publisher.joinable())
        m_publisher.join();
    if (m_background.joinable())
        m_background.join();
}

} // namespace lanxing::server
