// SPDX-License-Identifier: MIT
// Load generator for the reference data service: N connections, each a
// thread with its own client that repeats full calls (key exchange plus
// "newestdraw") for a fixed time. Prints calls per second and latencies.
// With --plain each repeat is one POST of a short form over the same client
// instead (against bench/bare_server, the anchor): requests per second.
#include "common/program_facts.h"
#include "service/server_transport.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

// Returns 1 when any measured call failed and 0 otherwise; on a bad command line CLI11_PARSE
// returns its own status before any thread starts.
int main(int argc, char** argv)
{
    std::string url = "http://127.0.0.1:19200/data.php";
    int connections = 50;
    double seconds = 10;
    double warmup = 1;
    bool plain = false;
    CLI::App app{"Load generator for the reference data service", "service_load"};
    app.add_option("--url", url, "Data endpoint")->capture_default_str();
    app.add_option("-c,--connections", connections, "Concurrent connections")->capture_default_str();
    app.add_option("-d,--duration", seconds, "Seconds to measure")->capture_default_str();
    app.add_option("-w,--warmup", warmup,
                   "Seconds to run before measuring (the service's small listen backlog makes the first "
                   "burst of connections retry)")
        ->capture_default_str();
    app.add_flag("--plain", plain, "One POST per repeat instead of a full call (the bare server)");
    CLI11_PARSE(app, argc, argv);

    using Clock = std::chrono::steady_clock;
    // Shared by every worker: `running` is only a stop signal, so relaxed loads suffice, and the
    // thread join orders everything the workers wrote before main reads it.
    std::atomic<bool> running{true};
    std::atomic<long> failures{0};
    std::mutex mutex;
    // Each worker fills its own vector and appends it here once, under `mutex`, when it stops, so
    // the lock is never taken per call.
    std::vector<double> latencies; // milliseconds
    std::vector<std::thread> threads;
    // Calls that begin before this moment are thrown away. With warmup 1 and duration 10, main
    // sleeps 11 s and about 10 s of calls are kept.
    const auto start = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmup));
    for (int i = 0; i < connections; ++i) {
        // Captures by reference are valid because every thread is joined before main returns.
        threads.emplace_back([&] {
            // Each thread builds its own client, tick source and transport, so no connection state
            // is shared between threads.
            lanxing::CurlHttpClient http;
            lanxing::SystemTickSource ticks;
            lanxing::ServerTransport transport(http, ticks);
            transport.setEndpoint(url, lanxing::kAppId);
            lanxing::ServiceResponse response;
            std::vector<double> mine;
            while (running.load(std::memory_order_relaxed)) {
                const auto t0 = Clock::now();
                const bool ok = plain ? http.postForm(url, "a=1").ok() : transport.callTexts(response, "newestdraw").ok;
                const auto t1 = Clock::now();
                // A call that began in the warmup is dropped even if it ended after `start`: it
                // counts neither as a failure nor as a latency.
                if (t0 < start)
                    continue;
                if (!ok)
                    ++failures;
                else
                    mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    // Calls still running when `running` turns false finish and are counted, so the measured span
    // can run past warmup plus duration.
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup + seconds));
    running = false;
    for (std::thread& t : threads)
        t.join();
    // The span runs from `start` until after the join, so it includes those last calls. 50000
    // calls over 10.0 s print 5000 per second.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    // The index is p times the count, capped at the last element. With 200 latencies, p99 is
    // element 198 and p50 is element 100; with none, every figure is 0.
    const auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
    };
    const char* what = plain ? "requests" : "calls";
    std::printf("connections %d, %.1f s: %zu %s, %ld failed\n", connections, elapsed, latencies.size(),
                plain ? "plain requests (POST, 300-byte answer)" : "full calls (key exchange + newestdraw)",
                failures.load());
    std::printf("throughput %.0f %s/s; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                static_cast<double>(latencies.size()) / elapsed, what, pct(0.50), pct(0.99),
                latencies.empty() ? 0.0 : latencies.back());
    return failures.load() == 0 ? 0 : 1;
}
