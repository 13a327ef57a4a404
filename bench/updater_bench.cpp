// SPDX-License-Identifier: MIT
// The updater's window downloading a release, in this process:
//   updater_bench URL DIRECTORY SIZE
// installs URL's release of SIZE bytes over DIRECTORY/lanxing
// (LANXING_UPDATE_PUBLIC_KEY names the key it is signed with) and prints one
// line: the milliseconds from the start to the last byte downloaded and to
// the end (file checked against the signed manifest, in place), the longest gap between 5 ms
// timer ticks on the GUI thread, and the longest oversleep of a thread that
// only sleeps 5 ms at a time (what the machine itself adds).
#include "bench/pause_probes.h"
#include "updater/updater_window.h"

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace lanxing::updater;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: updater_bench URL DIRECTORY SIZE\n");
        return 2;
    }
    QApplication qt(argc, argv);
    const std::optional<std::string> key = updatePublicKey(std::getenv("LANXING_UPDATE_PUBLIC_KEY"));
    UpdaterWindow window(UpdateJob{"bench", "1.41", "1.42", argv[1], "lanxing", {}}, argv[2],
                         key ? QByteArray::fromStdString(*key) : QByteArray());
    bool failed = false;
    window.setMessageHandler([&failed](const QString& text) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        failed = true;
    });

    QElapsedTimer sinceStart;
    std::atomic<qint64> downloadedAt{-1};
    const qint64 size = std::atoll(argv[3]);
    lanxing::bench::EventLoopGapProbe probe([&](qint64 gap) {
        if (std::getenv("UPDATER_BENCH_TRACE") && gap > 15)
            std::fprintf(stderr, "gap %lld ms at %lld ms, %lld bytes\n", static_cast<long long>(gap),
                         static_cast<long long>(sinceStart.elapsed()), static_cast<long long>(window.bytesSoFar()));
    });
    // The moment the last byte is written, seen from a thread that looks
    // every half millisecond (the GUI thread's ticks are too coarse for a
    // transfer this short).
    std::atomic<bool> watching{true};
    const auto watchLastByte = [&] {
        while (watching && downloadedAt < 0) {
            if (window.bytesSoFar() >= size)
                downloadedAt = sinceStart.elapsed();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    };
    lanxing::bench::SleepGapProbe machine;

    QObject::connect(&window, &UpdaterWindow::ended, &qt, &QCoreApplication::quit);
    // The window comes up first: its first paint (fonts) is not part of the download.
    window.show();
    QCoreApplication::processEvents();
    sinceStart.start();
    std::thread lastByte(watchLastByte);
    probe.start();
    window.begin();
    QApplication::exec();
    const qint64 endedAt = sinceStart.elapsed();
    watching = false;
    lastByte.join();
    const long long machineGap = machine.stop();
    if (failed)
        return 1;
    std::printf("updater download %lld ms end %lld ms longest-gap %lld ms machine %lld ms\n",
                static_cast<long long>(downloadedAt.load()), static_cast<long long>(endedAt),
                static_cast<long long>(probe.longest()), machineGap);
    return 0;
}
