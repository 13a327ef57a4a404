// SPDX-License-Identifier: MIT
// The updater: its texts and file handling, and its window against the
// reference service on loopback (offscreen).
#include "tests/support/files.h"
#include "common/signature.h"
#include "server/reference_service.h"
#include "updater/progress_text.h"
#include "updater/update_job.h"
#include "updater/updater_window.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lanxing::updater {
namespace {

using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;
using server::ReferenceService;

fs::path local(const QString& path)
{
    return fs::u8path(path.toStdString());
}

// Lets the window work until `done` holds; false after a generous limit.
template <class Predicate>
bool waitUntil(Predicate done)
{
    for (int i = 0; i < 3000 && !done(); ++i)
        QTest::qWait(10);
    return done();
}

std::string testKey()
{
    return readFile(LANXING_TEST_KEY);
}

// Bytes that differ from one position to the next, so a misplaced range shows.
std::string releaseBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(ProgressText, showsSizesSpeedAndTimesAsTheWindowDoes)
{
    EXPECT_EQ(downloadLine(0, 0), "正在下载：00.000M/00.000M");
    EXPECT_EQ(downloadLine(5123456, 50000000), "正在下载：05.123M/50.000M");
    EXPECT_EQ(downloadLine(123456789, 123456789), "正在下载：123.457M/123.457M");
    EXPECT_EQ(percentText(25000000, 50000000), "50%");
    EXPECT_EQ(percentText(1, 0), "0%");
    EXPECT_EQ(stripFill(25000000, 50000000, 256), 128);
    EXPECT_EQ(stripFill(60, 50, 256), 256);
    EXPECT_EQ(speedText(123999), "下载速度：123KB");
    EXPECT_EQ(pausedSpeedText(), "下载速度：0 KB");

    struct Case {
        std::int64_t seconds;
        const char* text;
    } durations[] = {{0, "0时0分0秒"}, {59, "0时0分59秒"}, {61, "0时1分1秒"}, {4000, "1时6分40秒"}, {90061, "25时1分1秒"}};
    for (const Case& c : durations)
        EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(elapsedText(3661), "已用时间：1时1分1秒");

    // 4 MB left at 1 KB a second: 4,000 seconds.
    EXPECT_EQ(remainingText(0, 4000000, 1000), "剩余时间：1时6分40秒");
    EXPECT_EQ(remainingText(1000, 4000000, 0), "剩余时间：正在重新连接……");
}

TEST(UpdateJob, takesFiveArgumentsAndNamesTheTemporaryFileByTheGbkDigest)
{
    EXPECT_FALSE(UpdateJob::fromArguments({"a", "b", "c", "d"}));
    EXPECT_FALSE(UpdateJob::fromArguments({"a", "b", "c", "d", "e", "f"}));
    const std::optional<UpdateJob> job = UpdateJob::fromArguments({"n", "1.41", "1.42", "http://x/y", "t z"});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->targetFileName, "t z");

    const fs::path dir = "/opt/lanxing";
    EXPECT_EQ(targetPath(dir, "lanxing"), dir / "lanxing");
    EXPECT_EQ(temporaryPath(dir, "lanxing"), dir / "c8db40d9a10cce900ff367962c057d89");
    EXPECT_EQ(temporaryPath(dir, "澜星幸运飞艇平刷冠军五码"), dir / "56df133d9dd760dad93b50e7784b3350");

    for (const char* url : {"http://127.0.0.1/a", "HTTPS://host/x"})
        EXPECT_TRUE(isDownloadAddress(url)) << url;
    for (const char* url : {"ftp://host/a", "file:///etc/passwd", "/local/file", "", "httpx://h", "javascript:x"})
        EXPECT_FALSE(isDownloadAddress(url)) << url;
}

TEST(ReleaseCheck, acceptsOnlyAFileSignedByTheKey)
{
    const std::string release = releaseBytes(1000);
    const std::optional<std::string> signature = signEd25519(testKey(), release);
    ASSERT_TRUE(signature);
    const std::optional<std::string> key = ed25519PublicKeyOf(testKey());
    const std::optional<Ed25519KeyPair> other = generateEd25519KeyPair();
    ASSERT_TRUE(key && other);

    EXPECT_FALSE(releaseRejection(release, *signature, key));
    std::string tampered = release;
    tampered[500] ^= 1;
    EXPECT_TRUE(releaseRejection(tampered, *signature, key));
    EXPECT_TRUE(releaseRejection(release, *signature, other->publicKey));
    EXPECT_TRUE(releaseRejection(release, signature->substr(0, 63), key));
    EXPECT_TRUE(releaseRejection(release, "", key));
    EXPECT_TRUE(releaseRejection(release, *signature, std::nullopt));
}

TEST(ReleaseCheck, theKeyComesFromTheEnvironmentOrIsBuiltIn)
{
    const std::string hex = bytesToHex(*ed25519PublicKeyOf(testKey()));
    EXPECT_EQ(updatePublicKey(hex.c_str()), ed25519PublicKeyOf(testKey()));
    const std::optional<std::string> builtIn = updatePublicKey(nullptr);
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(updatePublicKey(""), builtIn);
    EXPECT_NE(builtIn, ed25519PublicKeyOf(testKey())) << "the test key must not be the built-in key";
    EXPECT_FALSE(updatePublicKey("abcd"));
    EXPECT_FALSE(updatePublicKey(std::string(64, 'g').c_str()));
}

TEST(InstallDownload, replacesTheTargetAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const fs::path target = local(dir.filePath(QStringLiteral("program")));
    const fs::path temporary = local(dir.filePath(QStringLiteral("download")));
    writeFile(target, "old");
    const fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(target, perms);
    writeFile(temporary, "new");
    std::string error;
    ASSERT_TRUE(installDownload(temporary, target, error)) << error;
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), perms);
    EXPECT_FALSE(fs::exists(temporary));

    // A target that cannot be replaced (a folder in its place) stays, and so
    // does the download.
    const fs::path blocked = local(dir.filePath(QStringLiteral("blocked")));
    fs::create_directories(blocked / "inside");
    writeFile(temporary, "new");
    EXPECT_FALSE(installDownload(temporary, blocked, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(readFile(temporary), "new");
}

// The updater's window in a scratch folder, downloading from the reference
// service; its message boxes and the program start are recorded.
struct WindowFixture : ::testing::Test {
    QTemporaryDir serviceDir;
    QTemporaryDir programDir;
    std::string release = releaseBytes(300000);
    fs::path releasePath;
    std::unique_ptr<ReferenceService> service;
    fs::path dir;
    fs::path target;
    QStringList messages;
    QStringList started;
    int retryQuestions = 0;
    std::function<bool()> answerRetry = [] { return false; };

    void SetUp() override
    {
        releasePath = local(serviceDir.filePath(QStringLiteral("lanxing")));
        writeFile(releasePath, release);
        writeFile(releasePath.string() + ".sig", *signEd25519(testKey(), release));
        dir = local(programDir.path());
        target = dir / "lanxing";
        writeFile(target, "the old program");
        fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    void TearDown() override
    {
        if (service)
            service->stop();
    }

    void startService(std::int64_t rate = 0)
    {
        ReferenceService::Options options;
        options.port = 0;
        options.database = local(serviceDir.filePath(QStringLiteral("service.db"))).string();
        options.releaseFile = releasePath.u8string();
        options.releaseRate = rate;
        service = std::make_unique<ReferenceService>(options);
        std::string error;
        ASSERT_TRUE(service->start(error)) << error;
        service->serveInBackground();
    }

    std::unique_ptr<UpdaterWindow> makeWindow(const std::string& url, const std::string& key)
    {
        auto window = std::make_unique<UpdaterWindow>(
            UpdateJob{"澜星幸运飞艇冠军平刷五码", "1.41", "1.42", url, "lanxing"}, dir, QByteArray::fromStdString(key));
        window->setMessageHandler([this](const QString& text) { messages << text; });
        window->setRetryHandler([this](const QString& text) {
            EXPECT_EQ(text, QStringLiteral("替换原文件失败!文件可能被占用!请尝试解除文件占用并重试"));
            ++retryQuestions;
            return answerRetry();
        });
        window->setProgramStarter([this](const QString& program) {
            started << program;
            return true;
        });
        return window;
    }

    // Runs the window from begin() to its end.
    void runToEnd(UpdaterWindow& window)
    {
        QSignalSpy ended(&window, &UpdaterWindow::ended);
        window.begin();
        ASSERT_TRUE(ended.count() == 1 || ended.wait(60000));
    }

    std::string validKey() const { return *ed25519PublicKeyOf(testKey()); }
    bool targetUntouched() const { return readFile(target) == "the old program"; }
};

TEST_F(WindowFixture, installsTheVerifiedDownloadAndStartsIt)
{
    startService();
    auto window = makeWindow(service->releaseUrl(), validKey());
    // A temporary file left by an earlier try is not continued from.
    writeFile(window->temporary(), "leftover");
    runToEnd(*window);

    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readFile(target), release);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_FALSE(fs::exists(window->temporary()));
    EXPECT_EQ(started, QStringList{QString::fromStdString(target.u8string())});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("软件更新 澜星幸运飞艇冠军平刷五码"));
    EXPECT_EQ(window->headlineLabel().text(),
              QStringLiteral("澜星幸运飞艇冠军平刷五码已更新至1.42版，正在为您升级至最新版本..."));
    EXPECT_EQ(window->downloadLabel().text(), QStringLiteral("正在下载：00.300M/00.300M"));
    EXPECT_EQ(window->percentLabel().text(), QStringLiteral("100%"));
    EXPECT_EQ(window->strip().fill(), 256);
    EXPECT_EQ(service->releaseRanges(), std::vector<std::string>{""});
}

TEST_F(WindowFixture, refusesADownloadThatDoesNotVerify)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool wrongKey;
    } cases[] = {
        {"tampered", [this] { writeFile(releasePath, release.substr(0, 1000) + "x" + release.substr(1001)); }, false},
        {"unsigned", [this] { fs::remove(releasePath.string() + ".sig"); }, false},
        {"another key", [] {}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        c.spoil();
        startService();
        messages.clear();
        auto window = makeWindow(service->releaseUrl(),
                                 c.wrongKey ? generateEd25519KeyPair()->publicKey : validKey());
        runToEnd(*window);
        ASSERT_EQ(messages.size(), 1) << c.name;
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("更新文件校验失败！"))) << messages[0].toStdString();
        EXPECT_GT(messages[0].size(), QStringLiteral("更新文件校验失败！").size()) << "the reason is given";
        EXPECT_TRUE(targetUntouched()) << c.name;
        EXPECT_FALSE(fs::exists(window->temporary())) << c.name;
        EXPECT_TRUE(started.isEmpty()) << c.name;
        window.reset(); // its connections first, so the service stops at once
        service->stop();
        service.reset();
    }
}

TEST_F(WindowFixture, endsWhenTheLengthCannotBeHad)
{
    startService();
    // A server that sends the file without a length.
    httplib::Server chunked;
    chunked.Get("/release", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
            sink.write("data", 4);
            sink.done();
            return true;
        });
    });
    // And one that sends the updater to a local file.
    const std::string localFile = "file://" + releasePath.string();
    chunked.Get("/elsewhere", [&localFile](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(localFile);
    });
    const int port = chunked.bind_to_any_port("127.0.0.1");
    std::thread thread([&chunked] { chunked.listen_after_bind(); });

    const std::string chunkedBase = "http://127.0.0.1:" + std::to_string(port);
    for (const std::string& url :
         {service->baseUrl() + "/release/absent", chunkedBase + "/release", chunkedBase + "/elsewhere"}) {
        messages.clear();
        auto window = makeWindow(url, validKey());
        runToEnd(*window);
        EXPECT_EQ(messages, QStringList{QStringLiteral("更新失败!无法获取文件长度！")}) << url;
        EXPECT_TRUE(targetUntouched());
    }
    chunked.stop();
    thread.join();
}

TEST_F(WindowFixture, followsOnlyWebAddresses)
{
    auto window = makeWindow("file://" + releasePath.string(), validKey());
    runToEnd(*window);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("更新失败!下载地址无效："))) << messages[0].toStdString();
    EXPECT_TRUE(targetUntouched());
}

TEST_F(WindowFixture, aTemporaryFileThatCannotBeDeletedIsReported)
{
    // Nothing listens on port 1: the updater must end before asking anyway.
    auto window = makeWindow("http://127.0.0.1:1/lanxing", validKey());
    fs::create_directories(window->temporary() / "held");
    runToEnd(*window);
    EXPECT_EQ(messages, QStringList{QStringLiteral("创建临时文件失败！文件可能被占用！请手动删除文件：")
                                    + QString::fromStdString(window->temporary().u8string())});
    EXPECT_TRUE(targetUntouched());
}

TEST_F(WindowFixture, pauseKeepsWhatArrivedAndResumeAsksForTheRest)
{
    release = releaseBytes(400000);
    SetUp();
    startService(200000); // two seconds of download
    auto window = makeWindow(service->releaseUrl(), validKey());
    QSignalSpy paused(window.get(), &UpdaterWindow::paused);
    QSignalSpy ended(window.get(), &UpdaterWindow::ended);
    window->begin();
    ASSERT_TRUE(waitUntil([&] { return window->bytesSoFar() > 0; }));

    QTest::mouseClick(&window->pauseButton(), Qt::LeftButton);
    EXPECT_EQ(window->pauseButton().text(), QStringLiteral("继续下载"));
    EXPECT_EQ(window->speedLabel().text(), QStringLiteral("下载速度：0 KB"));
    ASSERT_TRUE(paused.wait(30000));
    const qint64 kept = paused.takeFirst().at(0).toLongLong();
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, static_cast<qint64>(release.size()));
    EXPECT_EQ(static_cast<qint64>(fs::file_size(window->temporary())), kept);

    QTest::mouseClick(&window->pauseButton(), Qt::LeftButton);
    EXPECT_EQ(window->pauseButton().text(), QStringLiteral("暂停下载"));
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readFile(target), release);
    const std::vector<std::string> ranges = service->releaseRanges();
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(kept) + "-");
}

TEST_F(WindowFixture, offersRetryUntilTheTargetCanBeReplaced)
{
    startService();
    fs::remove(target);
    fs::create_directories(target / "held");
    answerRetry = [this] {
        // The second answer comes after the user has freed the file.
        if (retryQuestions == 2)
            fs::remove_all(target);
        return true;
    };
    auto window = makeWindow(service->releaseUrl(), validKey());
    runToEnd(*window);
    EXPECT_EQ(retryQuestions, 2);
    EXPECT_EQ(readFile(target), release);
    EXPECT_EQ(started.size(), 1);
}

TEST_F(WindowFixture, cancelLeavesTheTargetAndStartsNothing)
{
    startService();
    fs::remove(target);
    fs::create_directories(target / "held");
    auto window = makeWindow(service->releaseUrl(), validKey());
    runToEnd(*window);
    EXPECT_EQ(retryQuestions, 1);
    EXPECT_TRUE(fs::is_directory(target / "held"));
    EXPECT_TRUE(started.isEmpty());
}

} // namespace
} // namespace lanxing::updater

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
