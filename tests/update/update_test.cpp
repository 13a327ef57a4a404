// SPDX-License-Identifier: MIT
// The update check at start-up and putting the updater in place.
#include "tests/support/files.h"
#include "app/shell/app_constants.h"
#include "app/shell/application.h"
#include "tests/app/shell_fakes.h"
#include "common/program_facts.h"
#include "update/self_update.h"
#include "update/version_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace lanxing {
namespace {

using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;
using namespace lanxing::testing;

// Makes a fresh, empty folder under the temporary directory. The random suffix keeps tests running
// at the same time in other processes apart, and remove_all clears anything left from an earlier
// run that drew the same number. Each caller removes the folder itself when it is done.
fs::path scratchDirectory(const std::string& name)
{
    const fs::path dir =
        fs::temp_directory_path() / ("lanxing-update-" + name + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Only the leading decimal number is compared. "1.5" reads 1.5 and is newer than 1.41, while
// "1.10" reads 1.1 and is older than "1.9". "1.5beta" reads 1.5, and "1.41.9" reads 1.41, so it is
// not newer. Text that does not start with a number, such as "", "abc" or "x1.5", never counts as
// newer.
TEST(VersionCheck, comparesTheLeadingDecimalNumbers)
{
    struct Case {
        const char* announced;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.42", "1.41", true},   {"1.41", "1.41", false}, {"1.40", "1.41", false}, {"1.5", "1.41", true},
        {"1.10", "1.9", false},   {"2", "1.41", true},     {"1.5beta", "1.41", true}, {"", "1.41", false},
        {"abc", "1.41", false},   {"-2", "1.41", false},   {"1.41.9", "1.41", false}, {".5", "0.4", true},
        {"1e9", "1.41", false},   {"inf", "1.41", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(c.announced, c.current), c.newer) << c.announced << " vs " << c.current;
    // The value is checked as a float, so "1.41" must parse to 1.41f. A leading non-digit gives 0.
    EXPECT_FLOAT_EQ(leadingVersionNumber("1.41"), 1.41f);
    EXPECT_FLOAT_EQ(leadingVersionNumber("x1.5"), 0.0f);
}

// Stands in for the user. It records each question, notes whether the splash was open at that
// moment, and returns the preset answer, which is Decline unless a test changes it.
class ScriptedPrompt final : public UpdatePrompt {
public:
    explicit ScriptedPrompt(RecordingSplash& splash) : m_splash(splash) {}
    UpdateAnswer ask(const std::string& question) override
    {
        questions.push_back(question);
        splashOpenWhenAsked = m_splash.open;
        return answer;
    }
    UpdateAnswer answer = UpdateAnswer::Decline;
    std::vector<std::string> questions;
    // Starts true, so a test that expects the splash closed fails when nobody was asked at all.
    bool splashOpenWhenAsked = true;

private:
    RecordingSplash& m_splash;
};

// Records every argument list it is given. An empty `failure` means the launch succeeded;
// otherwise that text comes back as the error and launch returns false.
class RecordingLauncher final : public UpdaterLauncher {
public:
    bool launch(const std::vector<std::string>& args, std::string& error) override
    {
        launches.push_back(args);
        error = failure;
        return failure.empty();
    }
    std::string failure;
    std::vector<std::vector<std::string>> launches;
};

// Members are built in declaration order. That is why prompt (which holds splash), update (which
// holds prompt and launcher) and app (which holds most of them) come after what they refer to.
// Because app is last, it is destroyed first.
struct UpdateCheckFixture : ::testing::Test {
    fs::path dir = scratchDirectory("check");
    RecordingView view;
    RecordingPlanBox box;
    RecordingSplash splash;
    ScriptedService service;
    ManualClock clock;
    FixedTickSource ticks{5};
    ScriptedPrompt prompt{splash};
    RecordingLauncher launcher;
    // "lanxing" is the file name that reaches the updater as its fifth argument, after the
    // software name, the current version, the announced version and the release address.
    SelfUpdate update{prompt, launcher, "lanxing"};
    std::unique_ptr<Application> app;

    void SetUp() override
    {
        // A newest draw and 50 rows let a start-up that gets past the update check run to
        // completion. proupurl is the release address handed to the updater.
        service.setNewest("20261213050", "01,02,03,04,05,06,07,08,09,10", "2026-12-13 12:05:00");
        service.setRows(50);
        service.startup.proupurl = "http://127.0.0.1:19200/release/lanxing";
        app = std::make_unique<Application>(view, box, splash, service, clock, ticks, AppSettings(dir),
                                            Endpoints{"http://primary/appinit.php", "http://fallback/"});
        app->setSelfUpdate(update);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(UpdateCheckFixture, noPromptUnlessTheAnnouncedVersionIsNewer)
{
    // The same app is started once for each version. "" reads 0 and "1.10" reads 1.1, so neither
    // is newer than 1.41 and none of the four may prompt.
    for (const char* version : {"1.41", "1.40", "", "1.10"}) {
        service.startup.version = version;
        EXPECT_TRUE(app->start()) << version;
    }
    EXPECT_TRUE(prompt.questions.empty());
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(update.outcome, UpdateOutcome::None);
}

TEST_F(UpdateCheckFixture, acceptingStartsTheUpdaterWithFiveArgumentsAndTheProgramsOwn)
{
    // A version and an address with spaces and quotes stay one argument each.
    service.startup.version = "1.5 \"beta\" --x";
    service.startup.proupurl = "http://h/a b\" c";
    // The program's own arguments follow, as it was started with them.
    update.programArguments = {"--console", "--service-host", "127.0.0.1:24800", "--init-url", "", "a \"b\""};
    prompt.answer = UpdateAnswer::Update;
    // start() returns false because start-up ends once the updater has been handed the job. The
    // empty selectCounts below confirms that no draw was queried afterwards.
    EXPECT_FALSE(app->start());
    // The splash has to be closed before the question is shown.
    EXPECT_FALSE(prompt.splashOpenWhenAsked);
    EXPECT_EQ(prompt.questions,
              std::vector<std::string>{std::string(kSoftwareName) + "已经更新至1.5 \"beta\" --x\r\n点击确定立即更新"});
    ASSERT_EQ(launcher.launches.size(), 1u);
    // The argument order is the software name, current 1.41, announced version, address, file
    // name, then the program's own arguments unchanged. The empty one keeps its place.
    EXPECT_EQ(launcher.launches[0],
              (std::vector<std::string>{kSoftwareName, "1.41", "1.5 \"beta\" --x", "http://h/a b\" c", "lanxing",
                                        "--console", "--service-host", "127.0.0.1:24800", "--init-url", "",
                                        "a \"b\""}));
    EXPECT_EQ(update.outcome, UpdateOutcome::Started);
    EXPECT_TRUE(service.selectCounts.empty()) << "start-up must end once the updater is started";
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(UpdateCheckFixture, decliningEndsStartUpWithoutTheUpdater)
{
    service.startup.version = "1.42";
    prompt.answer = UpdateAnswer::Decline;
    // Declining also ends start-up. No message is shown and startupComplete stays false.
    EXPECT_FALSE(app->start());
    EXPECT_EQ(prompt.questions.size(), 1u);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(update.outcome, UpdateOutcome::Declined);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(app->state().startupComplete);
}

TEST_F(UpdateCheckFixture, aLauncherFailureIsShownAndEndsStartUp)
{
    service.startup.version = "1.42";
    prompt.answer = UpdateAnswer::Update;
    launcher.failure = "无法写入更新器 /opt/x/更新器";
    EXPECT_FALSE(app->start());
    // The launcher's reason is shown once, behind a fixed prefix.
    EXPECT_EQ(view.messages, std::vector<std::string>{"无法开始更新：无法写入更新器 /opt/x/更新器"});
    EXPECT_EQ(update.outcome, UpdateOutcome::Failed);
}

TEST_F(UpdateCheckFixture, aRunThatNeverUpdatesGoesOn)
{
    service.startup.version = "1.42";
    prompt.answer = UpdateAnswer::Skip;
    // Skip is the answer given where updating is never possible. Start-up then runs to the end.
    EXPECT_TRUE(app->start());
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(update.outcome, UpdateOutcome::Skipped);
    EXPECT_TRUE(app->state().startupComplete);
}

TEST_F(UpdateCheckFixture, anInstallThatCannotUpdateItselfTellsTheUserAndGoesOn)
{
    std::vector<std::string> notices;
    int looked = 0;
    // Wraps the prompt with an obstacle check that returns a notice (empty means no obstacle) and
    // a sink for notices. `looked` counts how often the check runs.
    CheckedUpdatePrompt packaged(
        prompt, [&looked] { ++looked; return systemInstallUpdateNotice(); },
        [&notices](const std::string& text) { notices.push_back(text); });
    SelfUpdate packagedUpdate{packaged, launcher, "lanxing"};
    app->setSelfUpdate(packagedUpdate);
    // Where the program stands is looked at only when there is something newer.
    service.startup.version = "1.41";
    EXPECT_TRUE(app->start());
    // With nothing newer announced, the check is never consulted.
    EXPECT_EQ(looked, 0);

    service.startup.version = "1.42";
    EXPECT_TRUE(app->start());
    EXPECT_TRUE(prompt.questions.empty()) << "nobody is asked";
    ASSERT_EQ(notices.size(), 1u);
    // The notice starts with the question's first line, ends with the system-install reason, and
    // replaces asking entirely.
    EXPECT_EQ(notices[0].rfind(std::string(kSoftwareName) + "已经更新至1.42\r\n", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("软件包管理器"), std::string::npos);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(packagedUpdate.outcome, UpdateOutcome::Skipped);
    EXPECT_TRUE(app->state().startupComplete);
}

TEST_F(UpdateCheckFixture, aProgramThatCanUpdateItselfIsAskedAsUsual)
{
    service.startup.version = "1.42";
    prompt.answer = UpdateAnswer::Skip;
    // An empty check result lets the wrapped prompt ask as usual. The notice sink fails the test
    // if it is ever called.
    CheckedUpdatePrompt checked(prompt, [] { return std::string(); }, [](const std::string&) { FAIL(); });
    SelfUpdate checkedUpdate{checked, launcher, "lanxing"};
    app->setSelfUpdate(checkedUpdate);
    EXPECT_TRUE(app->start());
    EXPECT_EQ(prompt.questions.size(), 1u);
}

TEST(FailedUpdate, theOldProgramKeepsItsArgumentsSkipsTheCheckOnceAndIsToldWhy)
{
    // failedUpdateNotice(new, current, reason) builds the sentence shown to the user. The expected
    // text fixes its exact form.
    const std::string notice = failedUpdateNotice("1.42", "1.41", "签名与发布清单不符");
    EXPECT_EQ(notice, "未能安装版本 1.42：签名与发布清单不符。继续使用当前版本 1.41。");
    const std::string failed = "--update-failed=" + notice;
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"--no-update-check", failed}},
        {{"--console", "--service-host", "127.0.0.1:24800"},
         {"--console", "--service-host", "127.0.0.1:24800", "--no-update-check", failed}},
        // An earlier failure's options are not repeated.
        {{"--no-update-check", "--update-failed=old", "--console", "--update-failed", "older"},
         {"--console", "--no-update-check", failed}},
        // After "--" nothing is an option: the two go before it.
        {{"--console", "--", "--no-update-check"}, {"--console", "--no-update-check", failed, "--", "--no-update-check"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(argumentsAfterFailedUpdate(c.given, notice), c.expected) << c.given.size();
}

TEST(UpdaterPlace, eachObstacleToUpdatingIsNamedForWhatItIs)
{
    const fs::path dir = scratchDirectory("obstacle");
    fs::create_directories(dir / "portable");
    fs::create_directories(dir / "prefix" / "bin");
    fs::create_directories(dir / "prefix" / "libexec" / "lanxing");
    // A regular file where the folder should be: no one can write below it,
    // not even root (as an unpacked archive on a read-only medium).
    std::ofstream(dir / "readonly") << "x";

    // Arguments are the program path and whether a window can be shown. A portable folder with a
    // display gives no obstacle, but the same folder without one gives the no-display notice.
    EXPECT_EQ(selfUpdateObstacle(dir / "portable" / "lanxing", true), "");
    EXPECT_EQ(selfUpdateObstacle(dir / "portable" / "lanxing", false), noDisplayUpdateNotice());
    // prefix/bin is counted as installed only because prefix/libexec/lanxing exists. An empty path
    // is treated the same way.
    EXPECT_EQ(selfUpdateObstacle(dir / "prefix" / "bin" / "lanxing", true), systemInstallUpdateNotice());
    EXPECT_EQ(selfUpdateObstacle(fs::path(), true), systemInstallUpdateNotice());
    // The unwritable case names the folder and points to a writable one rather than to the package
    // manager.
    const std::string unwritable = selfUpdateObstacle(dir / "readonly" / "lanxing", true);
    EXPECT_EQ(unwritable, unwritableFolderUpdateNotice(dir / "readonly"));
    EXPECT_NE(unwritable.find((dir / "readonly").u8string()), std::string::npos) << unwritable;
    EXPECT_EQ(unwritable.find("软件包管理器"), std::string::npos) << unwritable;
    EXPECT_NE(unwritable.find("可写的文件夹"), std::string::npos) << unwritable;
    EXPECT_NE(systemInstallUpdateNotice().find("软件包管理器"), std::string::npos);
    fs::remove_all(dir);
}

TEST(UpdaterPlace, theFileToReplaceIsTheOneThatRuns)
{
    // The packages name the program lanxing.exe on Windows; a user may have
    // renamed it. Whatever it is called, the update replaces that file: a new
    // version under another name would leave every shortcut on the old one.
    const fs::path folder = fs::u8path("澜星 程序");
    for (const char* name : {"lanxing.exe", "lanxing", "澜星 副本.exe"})
        EXPECT_EQ(updateTargetFileName(folder / fs::u8path(name)), name);
#ifdef _WIN32
    // With no path known, the default name is used, with ".exe" added on Windows.
    EXPECT_EQ(updateTargetFileName(fs::path()), std::string(kProgramFileName) + ".exe");
#else
    EXPECT_EQ(updateTargetFileName(fs::path()), kProgramFileName);
#endif
}

TEST(UpdaterPlace, programFolderWritableOnlyWhereAFileCanBeCreated)
{
    const fs::path dir = scratchDirectory("writable");
    std::ofstream(dir / "program") << "x";
    EXPECT_TRUE(programFolderIsWritable(dir));
    // The folder must exist and be a folder. A file there, or nothing there, gives false.
    EXPECT_FALSE(programFolderIsWritable(dir / "program")); // a file, not a folder
    EXPECT_FALSE(programFolderIsWritable(dir / "missing"));
    // The probe file has to be removed again: only "program" may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "the probe stays behind";
    fs::remove_all(dir);
}

TEST(UpdaterPlace, anInstalledLayoutIsLeftToWhatInstalledIt)
{
    const fs::path prefix = scratchDirectory("prefix");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "portable");
    // The answer depends on prefix/libexec/lanxing existing beside bin. A sibling folder under the
    // same prefix is not counted, as the prefix/portable check shows.
    EXPECT_FALSE(runsFromInstalledLayout(prefix / "bin"));
    fs::create_directories(prefix / "libexec" / "lanxing");
    EXPECT_TRUE(runsFromInstalledLayout(prefix / "bin"));
    EXPECT_FALSE(runsFromInstalledLayout(prefix / "portable"));
    fs::remove_all(prefix);
}

TEST(UpdaterPlace, writesTheImageOnlyWhereNoFileIsAndRemovesAStaleOne)
{
    const fs::path dir = scratchDirectory("place");
    const fs::path path = updaterPathIn(dir);
    // The first 9 bytes are the three characters of 更新器 in UTF-8.
    EXPECT_EQ(path.filename().u8string().substr(0, 9), "更新器");

    // The length is passed explicitly so the embedded NUL bytes stay in the image.
    std::string image("\x7f" "ELF\0\1\2 image", 14);
    InstallingUpdaterLauncher launcher(path, image);
    std::string error;
    ASSERT_TRUE(launcher.install(error)) << error;
    EXPECT_EQ(readFile(path), image);
    const fs::perms perms = fs::status(path).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    // Install must leave the file executable for others as well as for the owner.
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);

    // A file already there is used as it is.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "kept";
    ASSERT_TRUE(launcher.install(error));
    EXPECT_EQ(readFile(path), "kept");

    // Deleting a file that is already gone must do nothing.
    removeStaleUpdater(path);
    EXPECT_FALSE(fs::exists(path));
    removeStaleUpdater(path); // nothing there: no harm
    fs::remove_all(dir);
}

TEST(UpdaterPlace, aLinkAtTheUpdatersNameIsNeitherWrittenThroughNorStarted)
{
    const fs::path dir = scratchDirectory("link");
    const fs::path path = updaterPathIn(dir);
    const fs::path elsewhere = dir / "elsewhere";
    const fs::path program = dir / "some-program";
    writeFile(program, "someone else's program");
    // Covers both a dangling link and a link to an existing program. The launch must refuse both,
    // write through neither, and leave the link in place.
    for (const fs::path& pointsTo : {elsewhere, program}) {
        fs::remove(path);
        try {
            fs::create_symlink(pointsTo, path);
        } catch (const fs::filesystem_error& e) {
            // This skips the whole test on systems where links cannot be made.
            GTEST_SKIP() << "cannot make links here: " << e.what();
        }
        InstallingUpdaterLauncher launcher(path, "image");
        std::string error;
        EXPECT_FALSE(launcher.launch({"a", "b", "c", "d", "e"}, error)) << pointsTo;
        EXPECT_NE(error.find("更新器"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_symlink(path));
    }
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_EQ(readFile(program), "someone else's program");
    fs::remove_all(dir);
}

TEST(UpdaterPlace, anUnwritableFolderIsReportedWithTheWayOut)
{
    const fs::path dir = scratchDirectory("unwritable");
    // A regular file where the folder should be: no one can write below it,
    // not even root.
    std::ofstream(dir / "program") << "x";
    // A regular file stands where the folder should be, so the image cannot be written. The error
    // must name the updater and point to the package manager.
    InstallingUpdaterLauncher launcher(updaterPathIn(dir / "program"), "image");
    std::string error;
    EXPECT_FALSE(launcher.launch({"a", "b", "c", "d", "e"}, error));
    EXPECT_NE(error.find("无法写入更新器"), std::string::npos) << error;
    EXPECT_NE(error.find("软件包管理器"), std::string::npos) << error;
    fs::remove_all(dir);
}

} // namespace
} // namespace lanxing
