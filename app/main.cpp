// SPDX-License-Identifier: MIT
// 澜星幸运飞艇冠军平刷五码: the window, the console front end, or the plan printed once.
#include "app/console/console_front_end.h"
#include "app/console/terminal.h"
#include "app/gui/main_window.h"
#include "app/gui/splash_window.h"
#include "app/gui/qt_call_waiter.h"
#include "app/gui/update_prompt.h"
#include "app/shell/app_constants.h"
#include "app/shell/application.h"
#include "common/program_arguments.h"
#include "common/service_time.h"
#include "common/system_error_text.h"
#include "update/executable_path.h"
#include "update/self_update.h"
#include "update/updater_image.h"
#include "updater/qt_translation.h"
#include "update/version_check.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

namespace {

using namespace lanxing;

std::atomic<bool> g_interrupted{false};

// Exit status after Ctrl+C before the program was up (128 + SIGINT, as a
// shell reports a program ended by it).
constexpr int kInterruptedStatus = 130;

struct Services {
    CurlHttpClient http;
    ProgramTickSource ticks;
    DataClient client{http, ticks};
    DirectDrawService direct{client};
    SystemClock clock;
};

// Where the updater goes, which file it replaces, and what this start asks
// of the update check.
struct UpdatePlace {
    std::filesystem::path executable;
    std::filesystem::path updater;
    std::string targetFileName;
    // This start's own arguments: the program the updater starts gets them.
    std::vector<std::string> programArguments;
    // --no-update-check: a newer version is not acted on.
    bool skipCheck = false;
    // --update-failed: what the updater said about an update that failed,
    // shown once.
    std::string failedUpdate;
};

// Why the program cannot update itself where it runs (empty when it can);
// looked at only when a newer version is announced.
std::string whyNoSelfUpdate(const std::filesystem::path& executable)
{
    return selfUpdateObstacle(executable, graphicalSessionAvailable());
}

// What the command line asks for, checked as a whole before anything else
// runs (no display is needed to be told an option is wrong).
struct ProgramOptions {
    bool console = false;
    bool printPlan = false;
    bool printRecord = false;
    bool userSettings = false;
    bool skipUpdateCheck = false;
    std::string failedUpdate; // what the updater said of an update that failed
    Endpoints endpoints;
    std::int64_t serviceUtcOffset = kDefaultServiceUtcOffset;
};

// What the window and the terminal share: the service calls on a worker
// thread (the caller waiting through `waiter`), the application on the front
// end's view, plan box and splash, and the self-update with the front end's
// question (`whyNot` and `notify` as for CheckedUpdatePrompt).
class ProgramWiring {
public:
    ProgramWiring(CallWaiter& waiter, MainWindowView& view, PlanBox& box, SplashController& splash,
                  const Endpoints& endpoints, std::int64_t serviceUtcOffset, const UpdatePlace& place,
                  UpdatePrompt& asking, std::function<std::string()> whyNot,
                  std::function<void(const std::string&)> notify)
        // Giving up a wait (the window closed, Ctrl+C) cancels the call in flight.
        : m_service(m_services.direct, waiter, [this] { m_services.http.cancelAll(); })
        , m_app(view, box, splash, m_service, m_services.clock, m_services.ticks,
                AppSettings(std::filesystem::current_path()), endpoints)
        , m_prompt(asking, std::move(whyNot), std::move(notify))
        , m_launcher(place.updater, updaterImage())
        , m_update(m_prompt, m_launcher, place.targetFileName)
    {
        m_app.watch().setServiceUtcOffset(serviceUtcOffset);
        // Tests against a service that draws several times a second check more often.
        if (const auto gap = DrawWatch::checkGapFromText(std::getenv("LANXING_CHECK_GAP_MS")))
            m_app.watch().setCheckGap(*gap);
        m_update.programArguments = place.programArguments;
        if (!place.skipCheck)
            m_app.setSelfUpdate(m_update);
    }

    Application& app() { return m_app; }
    UpdateOutcome updateOutcome() const { return m_update.outcome; }

private:
    Services m_services;
    WorkerDrawService m_service;
    Application m_app;
    CheckedUpdatePrompt m_prompt;
    InstallingUpdaterLauncher m_launcher;
    SelfUpdate m_update;
};

// Without a window: start up, then either print the plan once or keep
// watching the draws until Ctrl+C.
int runInTerminal(const ProgramOptions& options, const UpdatePlace& place)
{
    const bool printPlanOnly = options.printPlan;
    ConsoleCallWaiter waiter(g_interrupted);
    ConsoleView view(std::cout, std::cerr, printPlanOnly);
    view.setCountdownShown(standardOutputIsTerminal());
    view.setInterruptFlag(&g_interrupted);
    ConsolePlanBox box(std::cout, view, printPlanOnly);
    ConsoleSplash splash(std::cerr, printPlanOnly);
    splash.setInterruptFlag(&g_interrupted);
    ConsoleUpdatePrompt asking(std::cin, std::cerr, standardInputIsTerminal(), printPlanOnly);
    // Printing the plan never updates and says so itself.
    ProgramWiring wiring(
        waiter, view, box, splash, options.endpoints, options.serviceUtcOffset, place, asking,
        [&place, printPlanOnly] { return printPlanOnly ? std::string() : whyNoSelfUpdate(place.executable); },
        [](const std::string& notice) { std::cerr << terminalText(notice) << std::endl; });
    Application& app = wiring.app();
    app.setRecordView(box);
    if (!place.failedUpdate.empty())
        view.showNotice(place.failedUpdate);
    // Ctrl+C from here on takes the clean path: during start-up it cancels
    // the call in flight and gives up a prompt.
    catchInterrupts(&g_interrupted);
    const bool started = app.start();
    if (g_interrupted) {
        view.breakLine();
        std::cerr << "已中断" << std::endl;
        return kInterruptedStatus;
    }
    if (!started)
        return exitStatusAfterStartup(wiring.updateOutcome());
    if (printPlanOnly) {
        std::cout << terminalText(box.text()) << std::endl;
        if (options.printRecord)
            std::cout << terminalText(box.recordText()) << std::endl;
        return 0;
    }
    while (!g_interrupted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (view.timerRunning())
            app.onTimerTick();
    }
    view.breakLine();
    return 0;
}

int runWindow(const ProgramOptions& options, const UpdatePlace& place)
{
    // Closing the window ends the event loops; the wait of a call in flight
    // then gives up and the call is cancelled.
    QtCallWaiter waiter;
    MainWindow window;
    QtSplashController splash;
    QtUpdatePrompt asking;
    ProgramWiring wiring(
        waiter, window, window.planBox(), splash, options.endpoints, options.serviceUtcOffset, place, asking,
        [&place] { return whyNoSelfUpdate(place.executable); },
        [](const std::string& notice) {
            QMessageBox::information(nullptr, QString::fromUtf8(kSoftwareName), QString::fromStdString(notice));
        });
    window.attach(wiring.app());
    if (!wiring.app().start())
        return exitStatusAfterStartup(wiring.updateOutcome());
    if (!place.failedUpdate.empty())
        window.showNotice(place.failedUpdate);
    return QApplication::exec();
}

// The user's configuration folder for the program ($XDG_CONFIG_HOME/lanxing
// or ~/.config/lanxing; %LOCALAPPDATA%\lanxing on Windows), created when missing,
// becomes the working directory, where the settings file lives. Used when
// started from the desktop menu, whose working directory is the home folder.
// Returns what went wrong, empty when the folder is in use.
std::string enterUserSettingsFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return "无法确定用户的配置文件夹（HOME 未设置？）";
    const std::filesystem::path folder = std::filesystem::path(base.toStdWString()) / "lanxing";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error)
        std::filesystem::current_path(folder, error);
    if (error)
        return "无法使用配置文件夹 " + folder.u8string() + "：" + systemErrorText(error);
    return {};
}

// The program's icon for its windows (the menu shows the installed one).
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/lanxing-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The options read from `arguments` (argv[0] first) into `options`; on
// anything else, or for --help and --version, the exit status after the
// text has been printed.
std::optional<int> parseProgramOptions(const QStringList& arguments, ProgramOptions& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Forecasting plan for the 冠军 position: five numbers per forecast, judged against every draw."));
    // Qt's own help option would also offer --help-all for Qt's options,
    // which this program does not take.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption consoleOption(QStringLiteral("console"),
                                           QStringLiteral("Run in the terminal instead of a window."));
    const QCommandLineOption printOption(QStringLiteral("print-plan"),
                                         QStringLiteral("Start up, print the plan text (UTF-8) and exit."));
    const QCommandLineOption hostOption(
        QStringLiteral("service-host"),
        QStringLiteral("Host of the data service's start-up endpoint (default: $LANXING_SERVICE_HOST or 127.0.0.1)."),
        QStringLiteral("host"));
    const QCommandLineOption initOption(QStringLiteral("init-url"),
                                        QStringLiteral("Whole start-up endpoint address (overrides --service-host)."),
                                        QStringLiteral("url"));
    const QCommandLineOption fallbackOption(
        QStringLiteral("fallback-url"),
        QStringLiteral("Fallback start-up endpoint address (default http://127.0.0.1:19200/)."), QStringLiteral("url"));
    const QCommandLineOption offsetOption(
        QStringLiteral("service-utc-offset"),
        QStringLiteral("Hours east of UTC of the data service's times, e.g. 8, 0 or 5.5 "
                       "(default: $LANXING_SERVICE_UTC_OFFSET or 8)."),
        QStringLiteral("hours"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"), QStringLiteral("With --print-plan: also print the plan's record against chance."));
    const QCommandLineOption userSettingsOption(
        QStringLiteral("user-settings"),
        QStringLiteral("Keep the settings in the user's configuration folder (~/.config/lanxing) "
                       "instead of the working directory."));
    const QCommandLineOption noUpdateCheckOption(
        QString::fromLatin1(kNoUpdateCheckOption).mid(2),
        QStringLiteral("Skip the update check for this start only: a newer version the service announces "
                       "is not offered. After an update that failed the updater starts the old program "
                       "with it."));
    QCommandLineOption updateFailedOption(QString::fromLatin1(kUpdateFailedOption).mid(2),
                                          QStringLiteral("What the updater says about an update that failed; "
                                                         "shown once."),
                                          QStringLiteral("text"));
    updateFailedOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({consoleOption, printOption, recordOption, hostOption, initOption, fallbackOption, offsetOption,
                       userSettingsOption, noUpdateCheckOption, updateFailedOption});

    // Whatever is printed here goes to the console the program was started
    // from (a window program on Windows has none of its own).
    const auto refuse = [&parser](const std::string& problem) {
        attachToParentConsole();
        const QString help = parser.helpText();
        std::cerr << problem << "\n" << help.left(help.indexOf(QLatin1Char('\n'))).toStdString() << std::endl;
        return std::optional<int>(2);
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText().toStdString());
    if (!parser.positionalArguments().isEmpty())
        return refuse("Unexpected argument '" + parser.positionalArguments().constFirst().toStdString() + "'.");
    if (parser.isSet(helpOption) || parser.isSet(versionOption)) {
        attachToParentConsole();
        if (parser.isSet(helpOption))
            std::cout << parser.helpText().toStdString() << std::flush;
        else
            std::cout << kSoftwareName << " " << kCurrentVersion << std::endl;
        return 0;
    }

    std::string host = kDefaultServiceHost;
    if (const char* env = std::getenv("LANXING_SERVICE_HOST"); env && *env)
        host = env;
    if (parser.isSet(hostOption))
        host = parser.value(hostOption).toStdString();
    const std::optional<Endpoints> forHost = Endpoints::forHost(host);
    if (!forHost)
        return refuse("invalid service host: " + host
                      + " (expected HOST, HOST:PORT or [IPv6]:PORT, e.g. 127.0.0.1, data.example:19300 or [::1]:19300)");
    options.endpoints = *forHost;
    if (parser.isSet(initOption))
        options.endpoints.initUrl = parser.value(initOption).toStdString();
    if (parser.isSet(fallbackOption))
        options.endpoints.fallbackUrl = parser.value(fallbackOption).toStdString();

    QString offsetText = qEnvironmentVariable("LANXING_SERVICE_UTC_OFFSET");
    if (parser.isSet(offsetOption))
        offsetText = parser.value(offsetOption);
    if (!offsetText.isEmpty()) {
        const std::optional<std::int64_t> offset = parseUtcOffsetHours(offsetText.toStdString());
        if (!offset)
            return refuse("invalid service UTC offset: " + offsetText.toStdString()
                          + " (hours east of UTC, -14 to 14, e.g. 8 or 5.5)");
        options.serviceUtcOffset = *offset;
    }
    options.printPlan = parser.isSet(printOption);
    options.printRecord = parser.isSet(recordOption);
    options.console = options.printPlan || parser.isSet(consoleOption);
    options.userSettings = parser.isSet(userSettingsOption);
    options.skipUpdateCheck = parser.isSet(noUpdateCheckOption);
    options.failedUpdate = parser.value(updateFailedOption).toStdString();
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // An updater left beside the program by an earlier update goes first, so
    // that each update writes a fresh copy.
    const std::filesystem::path executable = executablePath();
    UpdatePlace place;
    place.executable = executable;
    place.updater = updaterPathIn(executable.parent_path());
    place.targetFileName = updateTargetFileName(executable);
    const std::vector<std::string> arguments = programArguments(argc, argv);
    place.programArguments.assign(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (!executable.empty())
        removeStaleUpdater(place.updater);

    // The options are read with a plain core application, which needs no
    // display; the window's application replaces it once they are known.
    std::unique_ptr<QCoreApplication> qt = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(kSoftwareName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kCurrentVersion));
    ProgramOptions options;
    if (const std::optional<int> status = parseProgramOptions(QCoreApplication::arguments(), options))
        return *status;
    place.skipCheck = options.skipUpdateCheck;
    place.failedUpdate = options.failedUpdate;
    // The program is a window program on Windows; what the terminal modes
    // print goes to the console it was started from.
    if (options.console)
        attachToParentConsole();
    if (!options.console) {
        // Without a display Qt would abort with a message about reinstalling.
        if (!graphicalSessionAvailable()) {
            std::cerr << "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                         "in a terminal run it with --console, or --print-plan to print the plan once"
                      << std::endl;
            return 2;
        }
        qt.reset();
        qt = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setApplicationName(QString::fromUtf8(kSoftwareName));
        QCoreApplication::setApplicationVersion(QString::fromUtf8(kCurrentVersion));
        QGuiApplication::setDesktopFileName(QStringLiteral("org.lanxing.Planner"));
        QApplication::setWindowIcon(programIcon());
        installQtChineseTranslation(*qt);
    }
    if (options.userSettings) {
        const std::string problem = enterUserSettingsFolder();
        if (!problem.empty()) {
            std::cerr << problem << std::endl;
            // Started from the menu nobody sees standard error.
            if (!options.console)
                QMessageBox::critical(nullptr, QString::fromUtf8(kSoftwareName), QString::fromStdString(problem));
            return 1;
        }
    }
    return options.console ? runInTerminal(options, place) : runWindow(options, place);
}
