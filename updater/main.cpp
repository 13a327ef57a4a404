// SPDX-License-Identifier: MIT
// The updater: downloads a new version of the program, checks its signature,
// puts it in place of the old one and starts it.
#include "updater/update_job.h"
#include "updater/updater_window.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace lanxing::updater;
    // Started without arguments there is nothing to do.
    if (argc < 2)
        return 0;
    QApplication app(argc, argv);
    // The updater ends 200 ms after its window closes, not with it.
    QApplication::setQuitOnLastWindowClosed(false);
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const std::optional<UpdateJob> job = UpdateJob::fromArguments(arguments);
    if (!job) {
        std::cerr << "usage: 更新器 SOFTWARE-NAME CURRENT-VERSION NEW-VERSION DOWNLOAD-URL FILE-NAME\n"
                     "Started by the program when the user accepts an update.\n";
        return 2;
    }
    const std::optional<std::string> key = updatePublicKey(std::getenv("LANXING_UPDATE_PUBLIC_KEY"));
    UpdaterWindow window(*job, std::filesystem::u8path(QCoreApplication::applicationDirPath().toStdString()),
                         key ? QByteArray::fromStdString(*key) : QByteArray());
    QObject::connect(&window, &UpdaterWindow::ended, &app, &QCoreApplication::quit);
    window.begin();
    return QApplication::exec();
}
