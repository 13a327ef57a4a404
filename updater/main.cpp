// SPDX-License-Identifier: MIT
// The updater: downloads a new version of the program, checks its signature,
// puts it in place of the old one and starts it with the program's own
// arguments; after a failure it starts the old one again.
#include "common/program_arguments.h"
#include "common/program_facts.h"
#include "update/process_exec.h"
#include "updater/qt_translation.h"
#include "updater/update_job.h"
#include "updater/updater_window.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace lanxing::updater;
    // The command line is read before Qt starts, so that --help, --version
    // and a misuse need no display; Qt is given none of it (it would take
    // options such as -platform out of the program's arguments).
    const std::vector<std::string> all = lanxing::programArguments(argc, argv);
    const UpdaterCommandLine commandLine =
        parseUpdaterCommandLine(std::vector<std::string>(all.begin() + (all.empty() ? 0 : 1), all.end()));
    switch (commandLine.action) {
    case UpdaterCommandLine::Action::Nothing:
        return 0;
    case UpdaterCommandLine::Action::Help:
        std::cout << updaterHelp();
        return 0;
    case UpdaterCommandLine::Action::Version:
        std::cout << "lanxing-updater " << lanxing::kCurrentVersion << '\n';
        return 0;
    case UpdaterCommandLine::Action::Misused:
        std::cerr << "lanxing-updater: " << commandLine.problem << '\n' << updaterUsage();
        return 2;
    case UpdaterCommandLine::Action::Run:
        break;
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    lanxing::installQtChineseTranslation(app);
    // The updater ends 200 ms after its window closes, not with it.
    QApplication::setQuitOnLastWindowClosed(false);
    const UpdateJob& job = *commandLine.job;
    const std::optional<std::string> key = updatePublicKey(std::getenv("LANXING_UPDATE_PUBLIC_KEY"));
    std::optional<ProgramStart> next;
    {
        UpdaterWindow window(job, std::filesystem::u8path(QCoreApplication::applicationDirPath().toStdString()),
                             key ? QByteArray::fromStdString(*key) : QByteArray());
        QObject::connect(&window, &UpdaterWindow::ended, &app, &QCoreApplication::quit);
        window.begin();
        QApplication::exec();
        next = window.handOver();
    }
    if (!next)
        return 0;
    // The program takes this process over (on Windows: is started, and the
    // updater ends), so a program started from a terminal goes on in it.
    std::string error;
    lanxing::replaceProcess(next->program, next->arguments, error);
    const QString text = QStringLiteral("无法启动 ") + QString::fromStdString(next->program.u8string())
        + QStringLiteral("：") + QString::fromStdString(error);
    std::cerr << text.toStdString() << '\n';
    QMessageBox::critical(nullptr, QStringLiteral("软件更新 ") + QString::fromStdString(job.softwareName), text);
    return 1;
}
