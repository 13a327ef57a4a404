// SPDX-License-Identifier: MIT
// The programs themselves: the main program's update check against the
// reference service, the hand-over to the updater, and the updater replacing
// a program and starting the new one.
#include "tests/support/files.h"
#include "common/program_facts.h"
#include "common/release_manifest.h"
#include "common/signature.h"
#include "server/reference_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lanxing {
namespace {

using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;
using server::ReferenceService;

constexpr const char* kTestPublicKey = "23c59c0df73a3bca8b671824cf17dc9f7da724a21b054bfb490ad9f621033ad2";

fs::path local(const QString& path)
{
    return fs::u8path(path.toStdString());
}

struct ProcessResult {
    int exitCode = -1;
    std::string out, err;
};

ProcessResult run(const QString& program, const QStringList& arguments, const QString& directory,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel(); // no terminal, nothing to read
    ProcessResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

TEST(Handover, everyArgumentArrivesAsItWasGiven)
{
    QTemporaryDir dir;
    const std::vector<std::string> arguments = {kSoftwareName, "1.41", "1.5 \"beta\" --x",
                                                "http://h/a b\" c\\\" d\\\\", "", "name with spaces.exe"};
    QStringList list = {QStringLiteral(LANXING_STARTED_MARKER)};
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    const ProcessResult result = run(QStringLiteral(LANXING_EXEC_PROBE), list, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string expected;
    for (const std::string& a : arguments)
        expected += a + '\0';
    EXPECT_EQ(readFile(local(dir.filePath(QStringLiteral("started.txt")))), expected);
}

TEST(Handover, aMissingProgramIsReported)
{
    QTemporaryDir dir;
    const ProcessResult result = run(QStringLiteral(LANXING_EXEC_PROBE), {dir.filePath(QStringLiteral("absent"))}, dir.path());
    EXPECT_EQ(result.exitCode, 3);
    // The reason in the user's words, as the update messages show it.
    EXPECT_NE(result.err.find("exec_probe: 文件或文件夹不存在"), std::string::npos) << result.err;
}

// A release of the harmless program, signed with the test key, announced as
// version 1.42 by a reference service on loopback.
struct ReleaseFixture : ::testing::Test {
    QTemporaryDir serviceDir;
    QTemporaryDir programDir;
    fs::path release;
    std::unique_ptr<ReferenceService> service;

    void SetUp() override
    {
        release = local(serviceDir.filePath(QStringLiteral("lanxing-1.42")));
        fs::copy_file(LANXING_STARTED_MARKER, release);
        // Signed by the signing tool: FILE.manifest and FILE.sig beside it.
        const ProcessResult signing =
            run(QStringLiteral(LANXING_SIGN),
                {QStringLiteral("sign"), QStringLiteral("--key"), QStringLiteral(LANXING_TEST_KEY),
                 QStringLiteral("--version"), QStringLiteral("1.42"), QString::fromStdString(release.u8string())},
                serviceDir.path());
        ASSERT_EQ(signing.exitCode, 0) << signing.err;
        const std::optional<ReleaseManifest> manifest = parseReleaseManifest(readFile(release.string() + ".manifest"));
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->version, "1.42");
        EXPECT_EQ(manifest->platform, ownReleasePlatform());
        EXPECT_EQ(manifest->size, static_cast<std::int64_t>(fs::file_size(release)));

        ReferenceService::Options options;
        options.port = 0;
        options.database = local(serviceDir.filePath(QStringLiteral("service.db"))).string();
        options.version = "1.42";
        options.releaseFile = release.u8string();
        service = std::make_unique<ReferenceService>(options);
        std::string error;
        ASSERT_TRUE(service->start(error)) << error;
        service->serveInBackground();
    }
    void TearDown() override { service->stop(); }

    QStringList mainProgramArguments(const QString& mode) const
    {
        return {mode, QStringLiteral("--init-url"), QStringLiteral("http://127.0.0.1:1/appinit.php"),
                QStringLiteral("--fallback-url"), QString::fromStdString(service->baseUrl() + "/")};
    }

    // The updater's environment: a window it can open and the test key.
    static QProcessEnvironment updaterEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LANXING_UPDATE_PUBLIC_KEY"), QString::fromLatin1(kTestPublicKey));
        return environment;
    }
};

// What started_marker wrote: its arguments, each followed by a NUL byte.
std::string markerRecord(const QStringList& arguments)
{
    std::string record;
    for (const QString& a : arguments)
        record += a.toStdString() + '\0';
    return record;
}

// A word for `sh -c`, whatever it holds.
QString shellWord(const QString& word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

TEST_F(ReleaseFixture, theMainProgramRemovesAStaleUpdaterAndAsksOnlyWhereSomeoneCanAnswer)
{
    const fs::path program = local(programDir.filePath(QStringLiteral("lanxing")));
    fs::copy_file(LANXING_BINARY, program);
    const fs::path updater = program.parent_path() / fs::u8path("更新器");
    writeFile(updater, "stale");

    // Without a terminal the update is declined, and start-up ends as Cancel
    // ends it. (Where a window can be shown: without one the updater could not
    // run, and the program only says so and goes on.)
    QProcessEnvironment withDisplay = QProcessEnvironment::systemEnvironment();
    withDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProcessResult console = run(QString::fromStdString(program.u8string()),
                            mainProgramArguments(QStringLiteral("--console")), programDir.path(), withDisplay);
    EXPECT_EQ(console.exitCode, 0) << console.err;
    EXPECT_NE(console.err.find("已经更新至1.42（没有终端可以确认，不更新）"), std::string::npos) << console.err;
    EXPECT_FALSE(fs::exists(updater));
    EXPECT_EQ(console.out.find("彩票有风险"), std::string::npos);

    // Printing the plan never updates: it says so and goes on.
    const ProcessResult print = run(QString::fromStdString(program.u8string()),
                          mainProgramArguments(QStringLiteral("--print-plan")), programDir.path());
    EXPECT_EQ(print.exitCode, 0) << print.err;
    EXPECT_NE(print.err.find("已经更新至1.42（只打印计划时不更新"), std::string::npos) << print.err;
    EXPECT_NE(print.out.find("彩票有风险，投注需谨慎！"), std::string::npos);
    EXPECT_FALSE(fs::exists(updater));
}

TEST_F(ReleaseFixture, theUpdaterInstallsTheSignedReleaseAndStartsIt)
{
    const fs::path updater = local(programDir.filePath(QStringLiteral("更新器")));
    fs::copy_file(LANXING_UPDATER, updater);
    const fs::path target = updater.parent_path() / "old program";
    writeFile(target, "the old program");
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    // The program's own arguments follow the five, the updater's own option
    // names among them: they are the program's, not the updater's.
    const QStringList programArguments = {QStringLiteral("--service-host"), QStringLiteral("127.0.0.1:24800"),
                                          QStringLiteral("--help"), QString(), QStringLiteral("a \"b\" c")};
    const ProcessResult result = run(QString::fromStdString(updater.u8string()),
                           QStringList{QString::fromUtf8(kSoftwareName), QStringLiteral("1.41"), QStringLiteral("1.42"),
                                       QString::fromStdString(service->releaseUrl()), QStringLiteral("old program")}
                               + programArguments,
                           programDir.path(), updaterEnvironment());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(target), readFile(release));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The new program took the updater's process over (so the updater's
    // caller waited for it) with the program's arguments, unchanged.
    EXPECT_EQ(readFile(local(programDir.filePath(QStringLiteral("started.txt")))), markerRecord(programArguments));
}

TEST_F(ReleaseFixture, afterYesOnTheTerminalTheNewVersionRunsThereWithTheUsersOptions)
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        GTEST_SKIP() << "script (util-linux) is needed to give the program a terminal";
    const fs::path program = local(programDir.filePath(QStringLiteral("lanxing")));
    fs::copy_file(LANXING_BINARY, program);
    const QStringList arguments = mainProgramArguments(QStringLiteral("--console"));
    QString command = shellWord(QString::fromStdString(program.u8string()));
    for (const QString& argument : arguments)
        command += QLatin1Char(' ') + shellWord(argument);

    // The program on a terminal (script's), answered "y": it hands over to
    // the updater it carries, which installs the release and hands over to
    // it with the same options, all in the one process the terminal's
    // caller waits for.
    QProcess terminal;
    terminal.setWorkingDirectory(programDir.path());
    terminal.setProcessEnvironment(updaterEnvironment());
    terminal.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(terminal.waitForStarted());
    terminal.write("y\n");
    terminal.closeWriteChannel();
    ASSERT_TRUE(terminal.waitForFinished(60000));
    const std::string shown = terminal.readAllStandardOutput().toStdString();
    EXPECT_EQ(terminal.exitCode(), 0) << shown;
    EXPECT_NE(shown.find("已经更新至1.42"), std::string::npos) << shown;
    EXPECT_EQ(readFile(program), readFile(release));
    EXPECT_EQ(readFile(local(programDir.filePath(QStringLiteral("started.txt")))), markerRecord(arguments)) << shown;
}

TEST_F(ReleaseFixture, afterAFailedUpdateTheOldProgramRunsWithoutAskingAndSaysWhyOnce)
{
    const fs::path program = local(programDir.filePath(QStringLiteral("lanxing")));
    fs::copy_file(LANXING_BINARY, program);
    // As the updater starts it after a failure: its own arguments, then the two.
    const std::string notice = "未能安装版本 1.42：更新文件校验失败：签名与发布清单不符。继续使用当前版本 1.41。";
    QStringList arguments = mainProgramArguments(QStringLiteral("--console"));
    arguments << QStringLiteral("--no-update-check") << QString::fromStdString("--update-failed=" + notice);
    QProcess process;
    process.setWorkingDirectory(programDir.path());
    process.start(QString::fromStdString(program.u8string()), arguments);
    process.closeWriteChannel(); // no terminal: asking would end the start-up
    QByteArray out;
    for (int i = 0; i < 600 && !out.contains("彩票有风险"); ++i) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    process.terminate(); // SIGTERM: the program's clean end
    if (!process.waitForFinished(10000))
        process.kill();
    const std::string err = process.readAllStandardError().toStdString();
    // The newer version is neither offered nor refused: the plan runs.
    EXPECT_TRUE(out.contains("彩票有风险，投注需谨慎！")) << err;
    EXPECT_EQ(err.find("已经更新至1.42"), std::string::npos) << err;
    const std::size_t first = err.find(notice);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(notice, first + 1), std::string::npos) << "said once: " << err;
}

TEST(Updater, readsItsOptionsWithoutADisplay)
{
    QTemporaryDir dir;
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QString::fromLatin1(name));
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "usage: 更新器", ""},
        {{QStringLiteral("--version")}, 0, "lanxing-updater 1.41", ""},
        {{QStringLiteral("--bogus")}, 2, "", "usage: 更新器"},
        {{QStringLiteral("--bogus"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
          QStringLiteral("d"), QStringLiteral("e")},
         2, "", "unknown option --bogus"},
        {{QStringLiteral("a"), QStringLiteral("b")}, 2, "", "usage: 更新器"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = run(QStringLiteral(LANXING_UPDATER), c.arguments, dir.path(), bare);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode) << name << ": " << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << name << ": " << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << name << ": " << result.err;
    }
}

TEST(Updater, withoutArgumentsEndsAtOnce)
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProcessResult result = run(QStringLiteral(LANXING_UPDATER), {}, dir.path(), environment);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.empty()) << result.err;
}

} // namespace
} // namespace lanxing

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
