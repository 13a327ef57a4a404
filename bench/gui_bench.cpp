// SPDX-License-Identifier: MIT
// Start-up cost of the window against a bare Qt program with the same
// widgets, and the longest pause of the GUI thread while the service is slow.
//   gui_bench bare             the window's widgets, shown with a plan-sized text
//   gui_bench full URL         the program's start-up against the service at URL
//   gui_bench pause URL        the same, reporting the longest gap between
//                              5 ms timer ticks on the GUI thread
//   gui_bench close URL TOKEN  start-up, then the service is made to answer
//                              15 s late, a call is made and the window
//                              closed while it waits: milliseconds from the
//                              close to the end of every object, and the
//                              moment of the close (ms since 1970) so that
//                              the caller can time the process's end
//                              (TOKEN: the service's admin token)
// Prints one line: mode, milliseconds from entering main to the plan shown,
// peak resident memory in KiB, and for "pause" the longest gap in ms beside
// the longest oversleep of a thread that only sleeps 5 ms at a time (what
// the machine itself adds to any wake-up).
#include "app/gui/main_window.h"
#include "app/gui/splash_window.h"
#include "app/gui/qt_call_waiter.h"
#include "app/shell/application.h"
#include "bench/pause_probes.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <curl/curl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace lanxing;

namespace {

long peakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sets the service's fault mode through its admin endpoint, which wants the
// admin token in a header. True when the service took it.
bool setServiceFault(const std::string& base, const std::string& token, const std::string& form)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_slist* headers = curl_slist_append(nullptr, ("X-Admin-Token: " + token).c_str());
    const std::string url = base + "/admin/fault";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    long status = 0;
    const bool sent = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return sent && status == 200;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_bench bare | full URL | pause URL | close URL\n");
        return 2;
    }
    const std::string mode = argv[1];
    QApplication qt(argc, argv);

    if (mode == "bare") {
        // The same widgets with the same kind of content: fifty plan lines
        // and fifty history rows, no logic and no service.
        MainWindow window;
        window.setCaption("澜星幸运飞艇冠军平刷五码");
        window.show();
        QString plan;
        for (int i = 0; i < 50; ++i) {
            plan += QStringLiteral("20261213%1→20261213%2期 冠军5胆1期 20261213%1期→中\n").arg(100 + i).arg(102 + i);
            window.addHistoryRowAtTop("20261213" + std::to_string(100 + i), "01,02,03,04,05,06,07,08,09,10");
        }
        plan += QStringLiteral("\n\n 01 03 05 07 09\n\n\n当前计划统计：总计50期，中40期，挂9期，中奖率为80%\n彩票有风险，投注需谨慎！");
        window.planBoxWidget().setPlainText(plan);
        window.showCurrentDraw("当前期号：20261213150", "01,02,03,04,05,06,07,08,09,10");
        QCoreApplication::processEvents();
        std::printf("bare %lld ms %ld KiB\n", static_cast<long long>(sinceStart.elapsed()), peakRssKib());
        return 0;
    }
    if (argc < 3)
        return 2;
    const std::string base = argv[2];

    lanxing::bench::EventLoopGapProbe probe([&](qint64 gap) {
        if (std::getenv("GUI_BENCH_TRACE") && gap > 20)
            std::fprintf(stderr, "gap %lld ms at %lld ms\n", static_cast<long long>(gap),
                         static_cast<long long>(sinceStart.elapsed()));
    });
    probe.start();
    lanxing::bench::SleepGapProbe machine;

    QElapsedTimer sinceClose;
    qint64 closedAtEpochMs = 0;
    int result = 0;
    {
        CurlHttpClient http;
        SystemTickSource ticks;
        DataClient client(http, ticks);
        DirectDrawService direct(client);
        QtCallWaiter waiter;
        WorkerDrawService service(direct, waiter, [&http] { http.cancelAll(); });
        SystemClock clock;
        MainWindow window;
        QtSplashController splash;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lanxing-gui-bench";
        std::filesystem::create_directories(dir);
        Application app(window, window.planBox(), splash, service, clock, ticks, AppSettings(dir),
                        Endpoints{base + "/appinit.php", base + "/"});
        window.attach(app);
        if (!app.start()) {
            std::fprintf(stderr, "start-up failed\n");
            return 1;
        }
        QCoreApplication::processEvents();
        const qint64 shown = sinceStart.elapsed();
        const long long machineGap = machine.stop();
        if (mode == "pause") {
            std::printf("pause %lld ms %ld KiB longest-gap %lld ms machine %lld ms\n", static_cast<long long>(shown),
                        peakRssKib(), static_cast<long long>(probe.longest()), machineGap);
            return 0;
        }
        if (mode != "close") {
            std::printf("full %lld ms %ld KiB\n", static_cast<long long>(shown), peakRssKib());
            return 0;
        }
        if (argc < 4 || !setServiceFault(base, argv[3], "mode=slow&delay=15000")) {
            std::fprintf(stderr, "the service took no fault (start it with --admin and give its admin token)\n");
            return 1;
        }
        std::vector<std::string> pieces;
        QTimer::singleShot(0, &window, [&] {
            if (service.newestDraw(pieces))
                result = 1; // the call was not cancelled
        });
        // The close while the call waits for its late answer.
        constexpr int kCallInFlightMs = 300;
        QTimer::singleShot(kCallInFlightMs, &window, [&] {
            sinceClose.start();
            closedAtEpochMs = QDateTime::currentMSecsSinceEpoch();
            window.close();
        });
        QApplication::exec();
    }
    if (mode == "close")
        std::printf("close %lld ms closed-at %lld\n", static_cast<long long>(sinceClose.elapsed()),
                    static_cast<long long>(closedAtEpochMs));
    return result;
}
