// SPDX-License-Identifier: MIT
// The reference data service: simulates the lottery and answers the client.
#include "server/history_export.h"
#include "server/reference_service.h"
#include "server/stop_requests.h"

#include "common/cli_support.h"
#include "common/service_time.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

namespace {

// What the command line asks for.
struct CommandLine {
    // The service's settings, filled straight from the options below except utcOffset and
    // interval, which are set only after a successful parse.
    lanxing::server::ReferenceService::Options options;
    // Kept as whole seconds so the range check applies to it; after parsing it becomes
    // options.interval and is also handed unchanged to the history export.
    std::int64_t intervalSeconds = 300; // --interval
    // Empty means serve; any path makes main write the file and exit without opening the database
    // or listening.
    std::string exportPath; // --export-history: write a history file and exit
    std::size_t exportCount = 100000;
};

// Reads the command line into `line`; for --help, or a command line that
// cannot be read, the exit status once the text has been printed.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line)
{
    lanxing::server::ReferenceService::Options& options = line.options;
    CLI::App app{"Reference data service: simulates the draws and answers the forecasting client's requests.",
                 "lanxing-service"};
    app.formatter(std::make_shared<lanxing::PlainFormatter>());
    app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
    // With 0 the system picks the port; the listening line printed later shows the port actually
    // bound, unless --public-url replaces the address.
    app.add_option("-p,--port", options.port, "Port to listen on, 0 to 65535 (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--db", options.database, "SQLite database file holding the draws")->capture_default_str();
    app.add_option("--interval", line.intervalSeconds, "Seconds between draws, 1 to 86400")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    app.add_option("--history", options.history, "Past draws created on first start, 1 to 100000")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--appid", options.appId, "Application id the clients must send")->capture_default_str();
    app.add_option("--public-url", options.publicUrl,
                   "Base address announced to clients (default http://HOST:PORT)");
    app.add_option("--announce-version", options.version, "Newest program version announced")
        ->capture_default_str();
    app.add_option("--update-url", options.updateUrl,
                   "Download address of that version (default: the --release file's address)");
    app.add_option("--release", options.releaseFile,
                   "Program file published at /release/NAME (HEAD, GET with Range), with FILE.manifest and "
                   "FILE.sig (from lanxing-sign sign) at /release/NAME.manifest and /release/NAME.sig")
        ->check(CLI::ExistingFile);
    app.add_option("--release-rate", options.releaseRate, "Bytes per second the release is sent at (0: no limit)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.footer("To publish a release: lanxing-sign sign --key KEY --version V FILE writes FILE.manifest and "
               "FILE.sig beside FILE; then start the service with --announce-version V --release FILE. Clients "
               "older than V offer the update, and the updater installs FILE only when the signed manifest names "
               "V, the client's platform, FILE's size and SHA-256.");
    app.add_flag("--admin", options.admin,
                 "Enable the loopback-only controls POST /admin/publish (draw now) and "
                 "POST /admin/fault (mode=none|refuse-exchange|refuse-call|html-500|empty|slow|bad-data, delay=ms); "
                 "they need the admin token in the X-Admin-Token header and refuse requests with an Origin header");
    app.add_option("--admin-token", options.adminToken,
                   "The admin token (default: a random one, printed at start and written to DB.admin-token)");
    // Read as text and converted only after parsing, since the value may be fractional, as in 5.5.
    std::string utcOffset = "8";
    app.add_option("--utc-offset", utcOffset,
                   "Hours east of UTC of the zone the service writes its dates and times in (e.g. 8, 0, 5.5)")
        ->check([](const std::string& text) {
            // A CLI11 validator returns an empty string to accept and a message to refuse, so any
            // text parseUtcOffsetHours cannot read fails the parse with that message.
            return lanxing::parseUtcOffsetHours(text) ? std::string() : std::string("hours from -14 to 14");
        })
        ->capture_default_str();
    auto* exportOption = app.add_option("--export-history", line.exportPath,
                                        "Write simulated draws (made as the service makes them, one every "
                                        "--interval seconds up to now) to FILE as a backtest history, "
                                        "newest first, and exit");
    // Through needs(), giving --count without --export-history is a parse error rather than being
    // ignored.
    app.add_option("--count", line.exportCount, "How many draws --export-history writes")
        ->check(CLI::PositiveNumber)
        ->needs(exportOption)
        ->capture_default_str();
    try {
        // CLI11 reports --help as well as bad input by throwing a ParseError; cliParseExit prints
        // the text and gives the status that main exits with.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return lanxing::cliParseExit(app, e, std::cout, std::cerr);
    }
    // Dereferenced without a test, relying on the check above, which refuses any given text that
    // parseUtcOffsetHours cannot read.
    options.utcOffset = *lanxing::parseUtcOffsetHours(utcOffset);
    // Seconds become the milliseconds Options holds: the default 300 becomes 300000 ms.
    options.interval = std::chrono::seconds(line.intervalSeconds);
    return std::nullopt;
}

// Serves until a request to stop; the exit status.
int serve(const lanxing::server::ReferenceService::Options& options)
{
    lanxing::server::ReferenceService service(options);
    std::string error;
    // A failed start, such as an unreadable release file, a database that cannot be opened or an
    // address that cannot be bound, ends the program with status 1 before any thread is made.
    if (!service.start(error)) {
        std::cerr << "lanxing-service: " << error << '\n';
        return 1;
    }
    // Only a warning: the service still runs and offers the release, and the updaters are the ones
    // that refuse it.
    if (!options.releaseFile.empty() && !service.releaseIsSigned())
        std::cerr << "lanxing-service: " << options.releaseFile << ".manifest or " << options.releaseFile
                  << ".sig is missing (lanxing-sign sign makes them); updaters will refuse the release\n";
    // Printed after start(), so with --port 0 the address carries the port actually bound.
    std::cout << "listening on " << service.baseUrl() << std::endl;

    // The stop request is waited for on a thread of its own because serve() blocks this one; that
    // thread's stop() halts the server and so lets serve() return.
    std::thread stopper([&service] {
        lanxing::server::waitForStopRequest();
        service.stop();
    });
    // Returns once stop() halted the server.
    service.serve();
    stopper.join();
    // A second stop() after the join: stop() serializes its callers and joins only threads that
    // are still joinable.
    service.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    // A value means --help or an unreadable command line: exit with it at once.
    if (const std::optional<int> status = parseCommandLine(argc, argv, line))
        return *status;
    const lanxing::server::ReferenceService::Options& options = line.options;

    if (!line.exportPath.empty()) {
        // Binary and truncating, so an existing file is replaced, not appended to.
        std::ofstream file(line.exportPath, std::ios::binary | std::ios::trunc);
        // Wall-clock seconds since 1970; the simulated draws run up to this moment, one every
        // intervalSeconds.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // A file that cannot be opened and a failed write give the same message and status 1.
        if (!file
            || !lanxing::server::writeSimulatedHistory(file, line.exportCount, now, line.intervalSeconds,
                                                       options.utcOffset)) {
            std::cerr << "lanxing-service: cannot write " << line.exportPath << '\n';
            return 1;
        }
        return 0;
    }

    // Ctrl+C and the like (stop_requests.h) stop the service from a thread
    // of its own.
    lanxing::server::holdStopRequests();
    // stopRequestsDone follows serve() whatever status it returns.
    const int status = serve(options);
    lanxing::server::stopRequestsDone();
    return status;
}
