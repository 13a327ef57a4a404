// SPDX-License-Identifier: MIT
// Start-up cost of the window against a bare Qt program with the same
// widgets, and the longest pause of the GUI thread while the service is slow.
//   gui_bench bare             the window's widgets, shown with a plan-sized text
//   gui_bench full URL         the program's start-up against the service at URL
//   gui_bench pause URL        the same, reporting the longest gap between
//                              5 ms timer ticks on the GUI thread
//   gui_bench close URL TOKEN STATE
//                              start-up, then the window is closed in STATE:
//                              idle (nothing under way), call (the service
//                              made to answer 15 s late, a call waiting for
//                              it), page (the start-up page being fetched
//                              from a server that never answers):
//                              milliseconds from the close to the end of
//                              every object, and the moment of the close
//                              (ms since 1970) so that the caller can time
//                              the process's end (TOKEN: the service's
//                              admin token)
//   gui_bench page KIND        the window showing the worst start-up page of
//                              a kind that the page limits let through
//                              (served from loopback), then scrolled to its
//                              end: the longest gap between 5 ms timer ticks
//                              on the GUI thread from the load to the end.
//                              KIND: paragraphs, text, table, nested, divs,
//                              mended, images, scaled
// Prints one line: mode, milliseconds (to a tenth) from entering main to the plan shown,
// peak resident memory in KiB, and for "pause" the longest gap in ms beside
// the longest oversleep of a thread that only sleeps 5 ms at a time (what
// the machine itself adds to any wake-up).
#include "app/gui/main_window.h"
#include "app/gui/startup_page.h"
#include "app/gui/splash_window.h"
#include "app/gui/qt_call_waiter.h"
#include "app/shell/application.h"
#include "bench/pause_probes.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <curl/curl.h>
#include <httplib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

using namespace lanxing;

namespace {

// To a tenth of a millisecond: start-up takes a few tens of them, and a
// ratio of whole ones would move in steps of several per cent.
double millisecondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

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

// The largest page of one kind that the limits let through: the kind's
// structure as large as allowed, the rest of the bytes and characters
// short paragraphs (long ones for "text").
std::string worstPage(const std::string& kind)
{
    using Limits = StartupPageLimits;
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>";
    const std::string end = "</body></html>";
    const std::string line = "冠军5胆1期 01 03 05 07 09 "; // 22 characters
    int characters = 0; // as the document counts them: the text and a separator for each paragraph
    // Adds `piece`, which shows as `shown` characters, as often as it fits.
    const auto fill = [&](const std::string& piece, int shown) {
        while (page.size() + piece.size() + end.size() <= Limits::kMaxPageBytes
               && characters + shown <= Limits::kMaxCharacters) {
            page += piece;
            characters += shown;
        }
    };
    if (kind == "text") { // paragraphs as long as allowed: each is laid out in one go
        std::string paragraph = "<p>";
        int shown = 1;
        for (; shown + 22 < Limits::kMaxParagraphCharacters; shown += 22)
            paragraph += line;
        fill(paragraph + "</p>", shown);
    } else if (kind == "table") { // one table of all the cells allowed: laid out in one go
        constexpr int kColumns = 8;
        page += "<table border=\"1\">";
        for (int row = 0; row < Limits::kMaxTableCells / kColumns; ++row) {
            page += "<tr>";
            for (int column = 0; column < kColumns; ++column)
                page += "<td>0" + std::to_string(column + 1) + "</td>";
            page += "</tr>";
        }
        page += "</table>";
    } else if (kind == "nested") { // tables inside tables as deep as allowed, until the cells run out
        std::string nest;
        qint64 weight = 0;
        for (int level = 0; level < Limits::kMaxFrameNesting; ++level) {
            nest += "<table border=\"1\"><tr><td>";
            weight += qint64{1} << level;
        }
        nest += "01 03";
        for (int level = 0; level < Limits::kMaxFrameNesting; ++level)
            nest += "</td></tr></table>";
        for (qint64 cells = weight; cells <= Limits::kMaxTableCells; cells += weight)
            page += nest;
    } else if (kind == "divs") { // elements inside one another as deep as allowed, again and again
        const int levels = Limits::kMaxNesting - 2; // html and body are open around them
        std::string nest;
        for (int level = 0; level < levels; ++level)
            nest += "<div style=\"margin-left: 1px\">";
        nest += line;
        for (int level = 0; level < levels; ++level)
            nest += "</div>";
        fill(nest, 23);
    } else if (kind == "mended") { // end tags the reader ignores, which must not let the rest nest unseen
        std::string round = "<p><b><p>";
        for (int level = 0; level < Limits::kMaxNesting - 6; ++level)
            round += "<div>";
        fill(round + "x</b>", 2);
    } else if (kind == "images" || kind == "scaled") { // the most pictures of the most pixels
        const std::string size = kind == "scaled" ? " width=\"8000\" height=\"8000\"" : "";
        for (int i = 0; i < Limits::kMaxImages; ++i)
            page += "<p><img src=\"/image/" + std::to_string(i) + ".png\"" + size + "></p>";
    } else if (kind != "paragraphs") {
        return {};
    }
    if (characters == 0) { // a structure of its own: what it shows takes from the characters left
        QTextDocument structure;
        structure.setHtml(QString::fromStdString(page + end));
        characters = structure.characterCount();
    }
    fill("<p>" + line + "</p>", 23);
    return page + end;
}

// A picture of the largest size allowed, different for each `seed`, that
// still compresses below the byte limit.
std::string worstImage(int seed)
{
    const int side = 1024; // side * side == StartupPageLimits::kMaxImagePixels
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = qRgb((x ^ y) & 0xff, (x * seed) & 0xff, (y + seed * 16) & 0xff);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

int runPage(const std::string& kind, const QElapsedTimer& sinceStart)
{
    const std::string page = worstPage(kind);
    if (page.empty()) {
        std::fprintf(stderr, "unknown page kind %s\n", kind.c_str());
        return 2;
    }
    std::vector<std::string> images;
    if (kind == "images" || kind == "scaled")
        for (int i = 0; i < StartupPageLimits::kMaxImages; ++i)
            images.push_back(worstImage(i + 1));
    std::size_t largestImage = 0;
    for (const std::string& image : images)
        largestImage = std::max(largestImage, image.size());
    if (largestImage > StartupPageLimits::kMaxImageBytes) {
        std::fprintf(stderr, "a test picture is over the byte limit (%zu)\n", largestImage);
        return 1;
    }
    httplib::Server server;
    server.Get("/page.html", [&page](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html; charset=UTF-8");
    });
    server.Get(R"(/image/(\d+)\.png)", [&images](const httplib::Request& req, httplib::Response& res) {
        const std::size_t index = std::stoul(req.matches[1]);
        if (index < images.size())
            res.set_content(images[index], "image/png");
        else
            res.status = 404;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    qint64 longest = 0;
    long long machineGap = 0;
    qint64 shownMs = -1;
    int characters = 0;
    {
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        lanxing::bench::EventLoopGapProbe probe([&](qint64 gap) {
            if (std::getenv("GUI_BENCH_TRACE") && gap > 20)
                std::fprintf(stderr, "gap %lld ms at %lld ms\n", static_cast<long long>(gap),
                             static_cast<long long>(sinceStart.elapsed()));
        });
        lanxing::bench::SleepGapProbe machine;
        probe.start();
        QElapsedTimer sinceLoad;
        sinceLoad.start();
        StartupPageView& view = window.startupPage();
        window.setStartupPageAddress("http://127.0.0.1:" + std::to_string(port) + "/page.html");
        const auto runFor = [](int milliseconds) {
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < milliseconds)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        while (view.toPlainText().isEmpty() && sinceLoad.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        shownMs = view.toPlainText().isEmpty() ? -1 : sinceLoad.elapsed();
        characters = view.document()->characterCount();
        runFor(1000); // the rest of the page is laid out in steps
        // Scrolled to the end as a reader would, a screen at a time.
        QScrollBar* bar = view.verticalScrollBar();
        for (int step = 0; step < 40 && bar->value() < bar->maximum(); ++step) {
            bar->setValue(bar->value() + std::max(bar->pageStep(), (bar->maximum() - bar->minimum()) / 20));
            runFor(20);
        }
        runFor(500);
        longest = probe.longest();
        machineGap = machine.stop();
    }
    server.stop();
    serving.join();
    std::printf("page %s %zu bytes %d characters shown-after %lld ms %ld KiB longest-gap %lld ms machine %lld ms\n",
                kind.c_str(), page.size(), characters, static_cast<long long>(shownMs), peakRssKib(),
                static_cast<long long>(longest), machineGap);
    return shownMs < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_bench bare | full URL | pause URL | close URL TOKEN | page KIND\n");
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
        std::printf("bare %.1f ms %ld KiB\n", millisecondsSince(sinceStart), peakRssKib());
        return 0;
    }
    if (argc < 3)
        return 2;
    if (mode == "page")
        return runPage(argv[2], sinceStart);
    const std::string base = argv[2];

    // The probes run for "pause" only: the start-up timed by "full" is the
    // program's alone, as the bare window's is.
    std::optional<lanxing::bench::EventLoopGapProbe> probe;
    std::optional<lanxing::bench::SleepGapProbe> machine;
    if (mode == "pause") {
        probe.emplace([&](qint64 gap) {
            if (std::getenv("GUI_BENCH_TRACE") && gap > 20)
                std::fprintf(stderr, "gap %lld ms at %lld ms\n", static_cast<long long>(gap),
                             static_cast<long long>(sinceStart.elapsed()));
        });
        probe->start();
        machine.emplace();
    }

    QElapsedTimer sinceClose;
    qint64 closedAtEpochMs = 0;
    int result = 0;
    const std::string closeState = mode == "close" && argc >= 5 ? argv[4] : "call";
    // A page server that takes the request and holds it (for the page state);
    // it outlives the window, and is let go once the window is gone.
    httplib::Server silentPages;
    std::atomic<bool> releasePages{false};
    silentPages.Get("/slow.html", [&releasePages](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 300 && !releasePages; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        res.set_content("<p>late</p>", "text/html");
    });
    const int silentPort = closeState == "page" ? silentPages.bind_to_any_port("127.0.0.1") : 0;
    std::thread pageServer;
    if (silentPort > 0)
        pageServer = std::thread([&silentPages] { silentPages.listen_after_bind(); });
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
        const double shown = millisecondsSince(sinceStart);
        if (mode == "pause") {
            const long long machineGap = machine->stop();
            std::printf("pause %.1f ms %ld KiB longest-gap %lld ms machine %lld ms\n", shown,
                        peakRssKib(), static_cast<long long>(probe->longest()), machineGap);
            return 0;
        }
        if (mode != "close") {
            std::printf("full %.1f ms %ld KiB\n", shown, peakRssKib());
            return 0;
        }
        std::vector<std::string> pieces;
        if (closeState == "call") {
            if (argc < 4 || !setServiceFault(base, argv[3], "mode=slow&delay=15000")) {
                std::fprintf(stderr, "the service took no fault (start it with --admin and give its admin token)\n");
                return 1;
            }
            QTimer::singleShot(0, &window, [&] {
                if (service.newestDraw(pieces))
                    result = 1; // the call was not cancelled
            });
        } else if (closeState == "page") {
            window.setStartupPageAddress("http://127.0.0.1:" + std::to_string(silentPort) + "/slow.html");
        } else if (closeState != "idle") {
            std::fprintf(stderr, "unknown state %s\n", closeState.c_str());
            return 2;
        }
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
    std::fflush(stdout);
    releasePages = true;
    if (pageServer.joinable()) {
        silentPages.stop();
        pageServer.join();
    }
    return result;
}
