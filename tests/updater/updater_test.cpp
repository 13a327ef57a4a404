// SPDX-License-Identifier: MIT
// The updater: its texts and file handling, and its window against the
// reference service on loopback (offscreen).
#include "tests/server/raw_connection.h"
#include "tests/support/files.h"
#include "common/release_manifest.h"
#include "common/signature.h"
#include "server/reference_service.h"
#include "update/version_check.h"
#include "updater/progress_text.h"
#include "updater/qt_translation.h"
#include "updater/release_file.h"
#include "updater/downloader.h"
#include "updater/update_job.h"
#include "updater/updater_window.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <thread>

namespace lanxing::updater {
namespace {

using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;
using server::ReferenceService;

// Converts a Qt path to a filesystem path through UTF-8 bytes, so non-ASCII folder names from
// QTemporaryDir reach std::filesystem unchanged on every platform.
fs::path local(const QString& path)
{
    return fs::u8path(path.toStdString());
}

// Lets the window work until `done` holds; false after a generous limit.
template <class Predicate>
bool waitUntil(Predicate done)
{
    // Up to 3000 waits of 10 ms, about 30 seconds; QTest::qWait runs the event loop, so the
    // window's timers, network replies and signals advance while this loops.
    for (int i = 0; i < 3000 && !done(); ++i)
        QTest::qWait(10);
    // The condition is checked once more after the loop, so a condition that became true during
    // the last wait still counts as reached.
    return done();
}

std::string testKey()
{
    // The private test key is read again from the file LANXING_TEST_KEY names on every call; only
    // its public half is handed to the windows.
    return readFile(LANXING_TEST_KEY);
}

// Bytes that differ from one position to the next, so a misplaced range shows.
std::string releaseBytes(std::size_t size)
{
    // Every byte comes from a fixed seed, so each call with any size yields the same sequence; a
    // shorter call is a prefix of a longer one, as the streaming server's pieces rely on.
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        // Only the top eight bits of the 32-bit state are kept; the state wraps modulo 2^32
        // through unsigned arithmetic.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string sha256Of(std::string_view bytes)
{
    // The hex digest is the form the manifest's sha256 line and ReleaseFile::sha256 are compared
    // in.
    Sha256Stream hash;
    hash.add(bytes);
    return hash.hex();
}

ReleaseManifest manifestOf(const std::string& bytes, const std::string& version = "1.42",
                           std::string platform = std::string(ownReleasePlatform()))
{
    // The manifest's size and hash describe `bytes`; passing release.substr(1) yields a size of
    // 299999 and a different hash, which is how a mismatched manifest is built.
    return ReleaseManifest{version, std::move(platform), static_cast<std::int64_t>(bytes.size()), sha256Of(bytes)};
}

// Publishes `bytes` at `file` as lanxing-sign does: FILE, FILE.manifest and
// FILE.sig (the manifest's signature by the test key).
void publish(const fs::path& file, const std::string& bytes, const ReleaseManifest& manifest)
{
    // The text is formatted once, so the .manifest file and the signed bytes are identical; the
    // signature covers the manifest, not the release bytes.
    const std::string text = formatReleaseManifest(manifest);
    writeFile(file, bytes);
    writeFile(file.string() + ".manifest", text);
    writeFile(file.string() + ".sig", *signEd25519(testKey(), text));
}

TEST(ProgressText, showsSizesSpeedAndTimesAsTheWindowDoes)
{
    // Sizes read as decimal megabytes with three decimals and at least two integer digits: 5123456
    // bytes gives 05.123M, and 123456789 rounds to 123.457M.
    EXPECT_EQ(downloadLine(0, 0), "正在下载：00.000M/00.000M");
    EXPECT_EQ(downloadLine(5123456, 50000000), "正在下载：05.123M/50.000M");
    EXPECT_EQ(downloadLine(123456789, 123456789), "正在下载：123.457M/123.457M");
    // The percentage is done over total: 25,000,000 of 50,000,000 gives 50%; a zero total gives 0%
    // instead of a division by zero.
    EXPECT_EQ(percentText(25000000, 50000000), "50%");
    EXPECT_EQ(percentText(1, 0), "0%");
    // The strip's fill scales done over total into 0..256: half gives 128, and 60 of 50 is clamped
    // to the full 256.
    EXPECT_EQ(stripFill(25000000, 50000000, 256), 128);
    EXPECT_EQ(stripFill(60, 50, 256), 256);
    // Speed counts 1000 bytes to a KB and truncates: 123999 bytes a second shows 123KB, not 124.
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
    // With a speed of zero the remaining time cannot be computed, so the text turns to a
    // reconnecting notice instead.
    EXPECT_EQ(remainingText(1000, 4000000, 0), "剩余时间：正在重新连接……");
}

TEST(UpdateJob, takesFiveArgumentsAndNamesTheTemporaryFileByTheGbkDigest)
{
    // Exactly five arguments make a job; four are refused, and with five the program's own
    // argument list stays empty.
    EXPECT_FALSE(UpdateJob::fromArguments({"a", "b", "c", "d"}));
    const std::optional<UpdateJob> job = UpdateJob::fromArguments({"n", "1.41", "1.42", "http://x/y", "t z"});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->targetFileName, "t z");
    EXPECT_TRUE(job->programArguments.empty());

    const fs::path dir = "/opt/lanxing";
    EXPECT_EQ(targetPath(dir, "lanxing"), dir / "lanxing");
    // The temporary file sits in the same folder as the target, named by a 32-hex-digit digest of
    // the target's name, so two names give two distinct temporary files.
    EXPECT_EQ(temporaryPath(dir, "lanxing"), dir / "c8db40d9a10cce900ff367962c057d89");
    EXPECT_EQ(temporaryPath(dir, "澜星幸运飞艇平刷冠军五码"), dir / "56df133d9dd760dad93b50e7784b3350");

    for (const char* url : {"http://127.0.0.1/a", "HTTPS://host/x"})
        EXPECT_TRUE(isDownloadAddress(url)) << url;
    for (const char* url : {"ftp://host/a", "file:///etc/passwd", "/local/file", "", "httpx://h", "javascript:x"})
        EXPECT_FALSE(isDownloadAddress(url)) << url;
}

TEST(UpdaterCommandLine, readsItsOwnOptionsFirstAndLeavesTheProgramsArgumentsAlone)
{
    using Action = UpdaterCommandLine::Action;
    // The five positional arguments: software name, current version, announced version, download
    // address and target file name.
    const std::vector<std::string> five = {"name", "1.41", "1.42", "http://h/lanxing", "lanxing"};
    // Builds an argument list with `before` ahead of the five and `after` behind them, as a
    // command line would have it.
    const auto with = [&five](std::vector<std::string> before, std::vector<std::string> after = {}) {
        before.insert(before.end(), five.begin(), five.end());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    };
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::vector<std::string> programArguments;
    } cases[] = {
        {{}, Action::Nothing, {}},
        {{"--help"}, Action::Help, {}},
        {{"-h"}, Action::Help, {}},
        {with({"--help"}), Action::Help, {}},
        {{"--version"}, Action::Version, {}},
        {{"-v"}, Action::Version, {}},
        {{"--bogus"}, Action::Misused, {}},
        {with({"--bogus"}), Action::Misused, {}},
        {with({"-"}), Action::Misused, {}},
        {{"a", "b"}, Action::Misused, {}},
        {{"a", "b", "c", "d"}, Action::Misused, {}},
        {{"--"}, Action::Misused, {}},
        {five, Action::Run, {}},
        {with({"--"}), Action::Run, {}},
        // After the fifth everything is the program's: options, "--", empty
        // arguments and arguments with spaces, and the updater's own options.
        {with({}, {"--console", "--service-host", "127.0.0.1:24800", "--help", "--", "", "a b \"c\""}), Action::Run,
         {"--console", "--service-host", "127.0.0.1:24800", "--help", "--", "", "a b \"c\""}},
    };
    // Each argument is bracketed in the failure text, so empty arguments and arguments with spaces
    // stay visible.
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.arguments)
            joined += "[" + a + "]";
        const UpdaterCommandLine line = parseUpdaterCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << joined;
        // A problem text is required exactly for misuse, and a job exactly for a run, so help and
        // version never carry a job.
        EXPECT_EQ(line.problem.empty(), c.action != Action::Misused) << joined;
        ASSERT_EQ(line.job.has_value(), c.action == Action::Run) << joined;
        if (line.job) {
            EXPECT_EQ(line.job->targetFileName, "lanxing") << joined;
            EXPECT_EQ(line.job->programArguments, c.programArguments) << joined;
        }
    }
    // "--" lets the first of the five start with a dash.
    const UpdaterCommandLine dashed = parseUpdaterCommandLine({"--", "-name", "1.41", "1.42", "http://h/x", "x"});
    // Without "--" a first argument starting with a dash would be read as an option and reported
    // as misuse.
    ASSERT_TRUE(dashed.job);
    EXPECT_EQ(dashed.job->softwareName, "-name");
}

TEST(QtTranslation, standardButtonsReadInChinese)
{
    // The call returns false when Qt's Chinese translation files cannot be found; the test is then
    // skipped rather than failed.
    if (!lanxing::installQtChineseTranslation(*QCoreApplication::instance()))
        GTEST_SKIP() << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QMessageBox::Retry)->text(), QStringLiteral("重试"));
}

TEST(ReleaseManifest, readsOnlyTheExactFormat)
{
    // The digest is 64 lowercase hex digits; the bad cases below use uppercase, 63, 65 and a
    // non-hex digit.
    const std::string hash(64, 'a');
    // The exact form: five lines in fixed order, one space after each key, each ending in a single
    // LF.
    const std::string good = "lanxing-release 1\nversion 1.42\nplatform linux-x86_64\nsize 300000\nsha256 " + hash + "\n";
    const std::optional<ReleaseManifest> parsed = parseReleaseManifest(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (ReleaseManifest{"1.42", "linux-x86_64", 300000, hash}));
    // Formatting the parsed manifest must give back the same bytes, so a signature over the text
    // stays valid after a round trip.
    EXPECT_EQ(formatReleaseManifest(*parsed), good);
    EXPECT_TRUE(parseReleaseManifest(
        "lanxing-release 1\nversion 2.0-rc1\nplatform windows-x86_64\nsize 1\nsha256 " + hash + "\n"));

    // Replaces only the first occurrence, so replaced("\n", "\r\n") alters just the first line's
    // ending and tests one CR LF among LFs.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each text breaks one rule of the format; the last one is built with an explicit length of 20
    // so its NUL byte stays inside the string instead of ending it.
    const std::string bad[] = {
        "",
        good.substr(0, good.size() - 1),                       // no LF after the last line
        good + "\n",                                           // an empty line more
        good + "note x\n",                                     // a line more
        replaced("\n", "\r\n"),                                // CR LF
        replaced("lanxing-release 1", "lanxing-release 2"),
        replaced("version 1.42\nplatform linux-x86_64", "platform linux-x86_64\nversion 1.42"),
        replaced("version 1.42", "version "),
        replaced("version 1.42", "version 1.42 beta"),
        replaced("version 1.42", "version\t1.42"),
        replaced("version 1.42", "version  1.42"),
        replaced("version 1.42", "Version 1.42"),
        replaced("platform linux-x86_64", "platform linux-arm64"),
        replaced("platform linux-x86_64", "platform linux-x86_64 "),
        replaced("size 300000", "size 0"),
        replaced("size 300000", "size 0300000"),
        replaced("size 300000", "size -300000"),
        replaced("size 300000", "size +300000"),
        replaced("size 300000", "size 3e5"),
        replaced("size 300000", "size 99999999999999999999"),
        replaced(hash, std::string(64, 'A')),
        replaced(hash, std::string(63, 'a')),
        replaced(hash, std::string(65, 'a')),
        replaced(hash, std::string(63, 'a') + "g"),
        std::string("lanxing-release 1\0\n", 20),
    };
    // The text is printed on failure so the case that was wrongly accepted is shown.
    for (const std::string& text : bad)
        EXPECT_FALSE(parseReleaseManifest(text)) << text;
}

TEST(ReleaseCheck, acceptsOnlyASignedManifestOfTheAnnouncedNewerVersionForThisPlatform)
{
    // The expected public key comes from the test private key; the second pair supplies a key that
    // did not sign anything here.
    const std::optional<std::string> key = ed25519PublicKeyOf(testKey());
    const std::optional<Ed25519KeyPair> other = generateEd25519KeyPair();
    ASSERT_TRUE(key && other);
    // The job's current version is 1.41 and it announces 1.42, so only a manifest for 1.42 is
    // acceptable.
    const UpdateJob job{"n", "1.41", "1.42", "http://x/lanxing", "lanxing", {}};
    const std::string release = releaseBytes(1000);
    const auto signedBy = [](const std::string& privateKey, const std::string& text) {
        return *signEd25519(privateKey, text);
    };
    const std::string good = formatReleaseManifest(manifestOf(release));
    // Whichever of the two platforms this build is not, so the platform case works on either
    // system.
    const std::string otherPlatform =
        ownReleasePlatform() == kLinuxPlatform ? kWindowsPlatform : kLinuxPlatform;

    // The same checks the window runs: signature over the manifest text, announced and newer
    // version, own platform, size limit.
    const ManifestVerdict accepted = checkReleaseManifest(good, signedBy(testKey(), good), key, job, ownReleasePlatform());
    ASSERT_TRUE(accepted.accepted) << accepted.rejection;
    EXPECT_EQ(*accepted.accepted, manifestOf(release));

    // Each case differs from the accepted one in one respect: key, signature, manifest text,
    // version, platform or size.
    struct Case {
        const char* name;
        std::string manifest;
        std::string signature;
        std::optional<std::string> key;
        UpdateJob job;
    } cases[] = {
        {"another key", good, signedBy(other->privateKeyPem, good), key, job},
        {"no valid key", good, signedBy(testKey(), good), std::nullopt, job},
        {"short signature", good, signedBy(testKey(), good).substr(0, 63), key, job},
        {"tampered manifest", good + "x", signedBy(testKey(), good), key, job},
        {"the release's own signature", good, signedBy(testKey(), release), key, job},
        {"a signed text file", "hello\n", signedBy(testKey(), "hello\n"), key, job},
        {"an older signed release",
         formatReleaseManifest(manifestOf(release, "1.40")),
         signedBy(testKey(), formatReleaseManifest(manifestOf(release, "1.40"))), key, job},
        {"another version than announced",
         formatReleaseManifest(manifestOf(release, "1.43")),
         signedBy(testKey(), formatReleaseManifest(manifestOf(release, "1.43"))), key, job},
        {"announced but not newer",
         formatReleaseManifest(manifestOf(release, "1.41")),
         signedBy(testKey(), formatReleaseManifest(manifestOf(release, "1.41"))), key,
         UpdateJob{"n", "1.41", "1.41", "http://x/lanxing", "lanxing", {}}},
        {"another platform's build",
         formatReleaseManifest(manifestOf(release, "1.42", otherPlatform)),
         signedBy(testKey(), formatReleaseManifest(manifestOf(release, "1.42", otherPlatform))), key, job},
        {"larger than a release may be",
         formatReleaseManifest(ReleaseManifest{"1.42", std::string(ownReleasePlatform()), kMaxReleaseSize + 1,
                                               sha256Of(release)}),
         signedBy(testKey(), formatReleaseManifest(ReleaseManifest{"1.42", std::string(ownReleasePlatform()),
                                                                   kMaxReleaseSize + 1, sha256Of(release)})),
         key, job},
    };
    // Every case must be rejected and carry a reason, since the reason is shown to the user.
    for (const Case& c : cases) {
        const ManifestVerdict verdict = checkReleaseManifest(c.manifest, c.signature, c.key, c.job, ownReleasePlatform());
        EXPECT_FALSE(verdict.accepted) << c.name;
        EXPECT_FALSE(verdict.rejection.empty()) << c.name;
    }

    // The download itself must then be the file the manifest describes.
    EXPECT_FALSE(downloadRejection(manifestOf(release), 1000, sha256Of(release)));
    // A 999-byte download with its own correct hash still fails, because the manifest says 1000
    // bytes.
    EXPECT_TRUE(downloadRejection(manifestOf(release), 999, sha256Of(release.substr(0, 999))));
    std::string tampered = release;
    tampered[500] ^= 1;
    // One flipped bit at byte 500 keeps the size but changes the hash, so the hash check alone
    // must catch it.
    EXPECT_TRUE(downloadRejection(manifestOf(release), 1000, sha256Of(tampered)));
}

TEST(ReleaseCheck, theKeyComesFromTheEnvironmentOrIsBuiltIn)
{
    // The environment value is the public key as hex, which updatePublicKey turns back into the
    // key.
    const std::string hex = bytesToHex(*ed25519PublicKeyOf(testKey()));
    EXPECT_EQ(updatePublicKey(hex.c_str()), ed25519PublicKeyOf(testKey()));
    // A null pointer stands for an unset variable, which selects the built-in key.
    const std::optional<std::string> builtIn = updatePublicKey(nullptr);
    ASSERT_TRUE(builtIn);
    // An empty value is treated like an unset one, not as an invalid key.
    EXPECT_EQ(updatePublicKey(""), builtIn);
    // A release signed with the test key must not be accepted with the built-in key.
    EXPECT_NE(builtIn, ed25519PublicKeyOf(testKey())) << "the test key must not be the built-in key";
    // A value of the wrong length and one of the right length with non-hex digits are both refused
    // rather than replaced by the built-in key.
    EXPECT_FALSE(updatePublicKey("abcd"));
    EXPECT_FALSE(updatePublicKey(std::string(64, 'g').c_str()));
}

TEST(UpdateJob, theTargetMustBeAFileInTheUpdatersFolder)
{
    // Dots, spaces, non-ASCII letters and a leading dot are allowed, as long as the name is one
    // entry of one folder.
    for (const char* name : {"lanxing", "澜星幸运飞艇平刷冠军五码.exe", "name with spaces", "a.b.c", ".hidden"})
        EXPECT_TRUE(isBareFileName(name)) << name;
    // Refused: empty and dot names, either kind of separator, colons for drives or streams, any
    // double dot and control characters including DEL.
    for (const char* name : {"", ".", "..", "../lanxing", "a/../b", "sub/lanxing", "/usr/bin/lanxing", "a\\b",
                             "..\\lanxing", "C:lanxing.exe", "lanxing.exe:stream", "lan..xing", "line\nbreak",
                             "tab\there", "bell\x07", "del\x7f"})
        EXPECT_FALSE(isBareFileName(name)) << name;
}

TEST(ReleaseFile, isHashedAsWrittenAndReplacesTheTargetKeepingItsPermissions)
{
    // The target is made with owner all and group read and execute, so the test can check that the
    // replacement inherits exactly these.
    QTemporaryDir dir;
    const fs::path target = local(dir.filePath(QStringLiteral("program")));
    writeFile(target, "old");
    const fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(target, perms);

    ReleaseFile file(local(dir.filePath(QStringLiteral("download"))));
    std::string error;
    ASSERT_TRUE(file.create(error)) << error;
    ASSERT_TRUE(file.append("stale bytes", error));
    // After restart the earlier bytes no longer count: the size and hash below cover only what was
    // appended afterwards.
    ASSERT_TRUE(file.restart(error)); // the server started over
    ASSERT_TRUE(file.append("ne", error) && file.append("w", error));
    // Two appends of "ne" and "w" give 3 bytes whose hash equals that of "new", so the hash runs
    // over the bytes in the order written.
    EXPECT_EQ(file.size(), 3);
    EXPECT_EQ(file.sha256(), sha256Of("new"));
    ASSERT_TRUE(file.install(target, error)) << error;
    EXPECT_EQ(readFile(target), "new");
    // The new file takes over the old target's permissions rather than those it was created with.
    EXPECT_EQ(fs::status(target).permissions(), perms);
    // The temporary file is gone after a successful install, since it was moved to the target's
    // name.
    EXPECT_FALSE(fs::exists(file.path()));
}

TEST(ReleaseFile, aTargetThatCannotBeReplacedKeepsTheDownloadForAnotherTry)
{
    QTemporaryDir dir;
    // A non-empty folder at the target's name makes the replacement fail.
    const fs::path blocked = local(dir.filePath(QStringLiteral("blocked")));
    fs::create_directories(blocked / "inside");
    ReleaseFile file(local(dir.filePath(QStringLiteral("download"))));
    std::string error;
    ASSERT_TRUE(file.create(error) && file.append("new", error));
    // The failed install must report why, leave the folder untouched and keep the downloaded bytes
    // for another try.
    EXPECT_FALSE(file.install(blocked, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(readFile(file.path()), "new");

    fs::remove_all(blocked);
    // The same ReleaseFile can install again once the target's name is free.
    ASSERT_TRUE(file.install(blocked, error)) << error;
    EXPECT_EQ(readFile(blocked), "new");
    // No program was there: it can be started by everyone.
    EXPECT_EQ(fs::status(blocked).permissions() & fs::perms::others_exec, fs::perms::others_exec);
}

TEST(ReleaseFile, isNeverCreatedThroughSomethingAtItsName)
{
    QTemporaryDir dir;
    // `outside` never exists; a dangling link is pointed at it, so the test sees whether create
    // follows the link.
    const fs::path outside = local(dir.filePath(QStringLiteral("outside")));
    const fs::path existing = local(dir.filePath(QStringLiteral("existing")));
    writeFile(existing, "someone else's");
    // Three kinds of thing planted at the temporary name: a dangling link, a link to an existing
    // file and a plain file.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"dangling link", [&](const fs::path& at) { fs::create_symlink(outside, at); }},
        {"link to a file", [&](const fs::path& at) { fs::create_symlink(existing, at); }},
        {"file", [](const fs::path& at) { writeFile(at, "planted"); }},
    };
    for (const Case& c : cases) {
        const fs::path at = local(dir.filePath(QString::fromUtf8(c.name)));
        try {
            // Making a link can fail where the system or account does not allow links, in which
            // case the test is skipped.
            c.plant(at);
        } catch (const fs::filesystem_error& e) {
            GTEST_SKIP() << "cannot make links here: " << e.what();
        }
        ReleaseFile file(at);
        std::string error;
        // Creating must refuse anything already at the name, link or file, and give a reason.
        EXPECT_FALSE(file.create(error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // discard on a file that create did not make must leave the planted entry where it is.
        file.discard(); // not its file: stays
        // symlink_status does not follow the link, so a dangling link still counts as existing
        // here.
        EXPECT_TRUE(fs::exists(fs::symlink_status(at))) << c.name;
    }
    // The dangling link's target was never created, and the linked file kept its content, so
    // nothing was written through either link.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(readFile(existing), "someone else's");

    // The reason reads in the user's language where it is a common one.
    ReleaseFile nowhere(local(dir.filePath(QStringLiteral("missing/download"))));
    std::string error;
    // A missing parent folder makes create fail with a reason in Chinese.
    EXPECT_FALSE(nowhere.create(error));
    EXPECT_NE(error.find("文件或文件夹不存在"), std::string::npos) << error;
}

// Kills a process that is writing a 50 MB program and putting it in place,
// at 30 moments spread over the writing and every step of the replacement
// (the probe stops there and says so), and requires each time a target that
// is the whole old or the whole new program and can be started.
TEST(ReleaseFile, aKillAtAnyMomentLeavesAProgramThatRuns)
{
    QTemporaryDir dir;
    const fs::path target = local(dir.filePath(QStringLiteral("lanxing")));
    const fs::path temporary = local(dir.filePath(QStringLiteral("download")));
    const std::string oldProgram = releaseBytes(1000) + "old";
    const fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    // The probe's moments are numbered 1 to 50 for the pieces and 51 to 54 for the install steps.
    constexpr int kPieces = 50;      // of 1 MB each
    constexpr int kInstallSteps = 4; // synced, permissions set, closed, renamed
    std::vector<int> stops;
    // 1 + i × 49 / 25 with integer division spreads 26 stops from 1 to 50: i = 1 gives 2, i = 13
    // gives 26, i = 25 gives 50.
    for (int i = 0; i < 26; ++i)
        stops.push_back(1 + i * (kPieces - 1) / 25);
    // Stops 51 to 54 fall after each install step, the last after the rename.
    for (int step = 1; step <= kInstallSteps; ++step)
        stops.push_back(kPieces + step);
    // 26 piece stops and 4 install stops make 30.
    ASSERT_EQ(stops.size(), 30u);

    // Built exactly as the probe writes it, so a completed replacement can be compared byte for
    // byte.
    std::string newProgram;
    for (int piece = 0; piece < kPieces; ++piece)
        newProgram += std::string(1000000, static_cast<char>('A' + piece % 26));
    int sawOld = 0, sawNew = 0;
    for (const int stop : stops) {
        // Each round starts from the old program with its permissions and no leftover temporary
        // file; the error code lets a missing file pass.
        writeFile(target, oldProgram);
        fs::permissions(target, perms);
        std::error_code ec;
        fs::remove(temporary, ec);

        // The probe is started with TEMPORARY TARGET PIECES STOP, as its usage line expects.
        QProcess probe;
        probe.start(QStringLiteral(LANXING_REPLACE_PROBE),
                    {QString::fromStdString(temporary.u8string()), QString::fromStdString(target.u8string()),
                     QString::number(kPieces), QString::number(stop)});
        ASSERT_TRUE(probe.waitForStarted());
        QByteArray said;
        // readAllStandardOutput returns only new output, so it is collected until "stopped"
        // appears; on timeout the probe's error output is shown.
        ASSERT_TRUE(waitUntil([&] {
            said += probe.readAllStandardOutput();
            return said.contains("stopped");
        })) << stop << ": " << probe.readAllStandardError().toStdString();
        // QProcess::kill ends the probe without cleanup, as a crash or power loss would, while it
        // waits at the chosen moment.
        probe.kill();
        probe.waitForFinished();

        // Whatever moment the kill came at, the target must be the whole old or the whole new
        // program, never a mix or a truncated file.
        const std::string now = readFile(target);
        EXPECT_TRUE(now == oldProgram || now == newProgram)
            << "after stop " << stop << ": " << now.size() << " bytes";
        // The permissions must also survive, so the program can still be started after any kill.
        EXPECT_EQ(fs::status(target).permissions(), perms) << "after stop " << stop;
        (now == oldProgram ? sawOld : sawNew)++;
    }
    // The moments cover both sides of the replacement.
    EXPECT_GT(sawOld, 0);
    // Stop 54 falls after the rename, so the new program must appear at least once; early stops
    // must still show the old one.
    EXPECT_GT(sawNew, 0);
}

// The updater's window in a scratch folder, downloading from the reference
// service; its message boxes and the program start are recorded.
struct WindowFixture : ::testing::Test {
    // Holds the published release, its manifest and signature, and the service's database.
    QTemporaryDir serviceDir;
    // The updater's folder: the target program and the temporary download live here.
    QTemporaryDir programDir;
    // 300,000 bytes, so a finished download reads 00.300M.
    std::string release = releaseBytes(300000);
    fs::path releasePath;
    std::unique_ptr<ReferenceService> service;
    fs::path dir;
    fs::path target;
    QStringList messages;
    QStringList retryTexts;
    int retryQuestions = 0;
    // Answers every retry question; false, the default, means cancel.
    std::function<bool()> answerRetry = [] { return false; };
    // The program's own arguments, as the main program passes them.
    const std::vector<std::string> programArguments = {"--console", "--service-host", "127.0.0.1:24800",
                                                       "--init-url", "http://h/a b \"c\""};

    // Also called again by tests that change `release` or run several rounds, which republishes
    // the release and restores the old target.
    void SetUp() override
    {
        releasePath = local(serviceDir.filePath(QStringLiteral("lanxing")));
        // Publishes with a manifest of this build's platform and version 1.42, matching the job's
        // announced version.
        publish(releasePath, release, manifestOf(release));
        dir = local(programDir.path());
        target = dir / "lanxing";
        writeFile(target, "the old program");
        // Set so tests can check the replaced target inherits these exact permissions.
        fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    void TearDown() override
    {
        // Only tests that started the service have one to stop.
        if (service)
            service->stop();
    }

    // The rate is in bytes per second: the pause test gives 200000 for 400000 bytes and calls it
    // two seconds of download.
    void startService(std::int64_t rate = 0)
    {
        ReferenceService::Options options;
        // Port 0 lets the system choose a free port; the service's URLs are then read from it.
        options.port = 0;
        options.database = local(serviceDir.filePath(QStringLiteral("service.db"))).string();
        options.releaseFile = releasePath.u8string();
        options.releaseRate = rate;
        service = std::make_unique<ReferenceService>(options);
        std::string error;
        // On failure the assertion leaves this function, and the calling test goes on without a
        // running service.
        ASSERT_TRUE(service->start(error)) << error;
        service->serveInBackground();
    }

    // The job announces 1.42 over 1.41 and carries the fixture's program arguments; `dir` is where
    // the target and temporary file are looked for.
    std::unique_ptr<UpdaterWindow> makeWindow(const std::string& url, const std::string& key,
                                              const std::string& targetName = "lanxing")
    {
        auto window = std::make_unique<UpdaterWindow>(
            UpdateJob{"澜星幸运飞艇冠军平刷五码", "1.41", "1.42", url, targetName, programArguments}, dir,
            QByteArray::fromStdString(key));
        // Messages are recorded instead of shown, so no dialog blocks the offscreen run.
        window->setMessageHandler([this](const QString& text) { messages << text; });
        // The question is counted before answering, so answerRetry can act on which question this
        // is.
        window->setRetryHandler([this](const QString& text) {
            retryTexts << text;
            ++retryQuestions;
            return answerRetry();
        });
        return window;
    }

    // Runs the window from begin() to its end.
    void runToEnd(UpdaterWindow& window)
    {
        // The spy exists before begin(), so an end signalled during begin() itself is counted;
        // otherwise it waits up to a minute.
        QSignalSpy ended(&window, &UpdaterWindow::ended);
        window.begin();
        ASSERT_TRUE(ended.count() == 1 || ended.wait(60000));
    }

    // The public half of the test key, the key the published manifests are signed with.
    std::string validKey() const { return *ed25519PublicKeyOf(testKey()); }
    // True while the target still holds what SetUp wrote.
    bool targetUntouched() const { return readFile(target) == "the old program"; }

    // The new program is started with the program's own arguments.
    void expectNewProgramStarted(const UpdaterWindow& window) const
    {
        // Without a hand-over nothing would be started, and the remaining checks could not run.
        ASSERT_TRUE(window.handOver());
        EXPECT_EQ(window.handOver()->program, target);
        EXPECT_EQ(window.handOver()->arguments, programArguments);
    }
    // The old program is started with its arguments, told to skip the check
    // and why version 1.42 was not installed.
    void expectOldProgramStarted(const UpdaterWindow& window, const std::string& why, const char* name = "") const
    {
        // The old program gets its own arguments unchanged, then "--no-update-check", then one
        // notice argument.
        ASSERT_TRUE(window.handOver()) << name;
        EXPECT_EQ(window.handOver()->program, target) << name;
        const std::vector<std::string>& arguments = window.handOver()->arguments;
        ASSERT_EQ(arguments.size(), programArguments.size() + 2) << name;
        EXPECT_TRUE(std::equal(programArguments.begin(), programArguments.end(), arguments.begin())) << name;
        EXPECT_EQ(arguments[programArguments.size()], "--no-update-check") << name;
        const std::string& notice = arguments.back();
        // rfind at position 0 tests that the notice starts with this prefix.
        EXPECT_EQ(notice.rfind("--update-failed=未能安装版本 1.42：", 0), 0u) << name << ": " << notice;
        // The reason must appear inside the notice after the prefix.
        EXPECT_NE(notice.find(why), std::string::npos) << name << ": " << notice;
        EXPECT_NE(notice.find("继续使用当前版本 1.41"), std::string::npos) << name << ": " << notice;
    }
};

TEST_F(WindowFixture, installsTheVerifiedDownloadAndStartsIt)
{
    startService();
    // A fresh window for each test; the job's target is the fixture's target in `dir`.
    auto window = makeWindow(service->releaseUrl(), validKey());
    // A temporary file left by an earlier try is not continued from.
    writeFile(window->temporary(), "leftover");
    // The leftover content must be thrown away; the range check below proves the download started
    // from byte 0.
    runToEnd(*window);

    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readFile(target), release);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_FALSE(fs::exists(window->temporary()));
    expectNewProgramStarted(*window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("软件更新 澜星幸运飞艇冠军平刷五码"));
    EXPECT_EQ(window->headlineLabel().text(),
              QStringLiteral("澜星幸运飞艇冠军平刷五码已更新至1.42版，正在为您升级至最新版本..."));
    // 300000 of 300000 bytes in decimal megabytes with three decimals.
    EXPECT_EQ(window->downloadLabel().text(), QStringLiteral("正在下载：00.300M/00.300M"));
    EXPECT_EQ(window->percentLabel().text(), QStringLiteral("100%"));
    // A full strip is 256, as stripFill gives for done equal to total.
    EXPECT_EQ(window->strip().fill(), 256);
    // One GET with no Range header: the whole file in one piece, nothing resumed from the
    // leftover.
    EXPECT_EQ(service->releaseRanges(), std::vector<std::string>{""});
}

TEST_F(WindowFixture, refusesAReleaseItsSignedManifestDoesNotDescribe)
{
    // Whichever platform this build is not, for the other-platform case.
    const std::string otherPlatform = ownReleasePlatform() == kLinuxPlatform ? kWindowsPlatform : kLinuxPlatform;
    const std::string older = releaseBytes(200000);
    // Each case spoils one thing; `downloads` marks the one where the manifest passes and only the
    // fetched file fails its check.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool wrongKey = false;
        bool downloads = false; // the manifest passes; the file does not
    } cases[] = {
        {"tampered file", [this] { writeFile(releasePath, release.substr(0, 1000) + "x" + release.substr(1001)); },
         false, true},
        {"unsigned", [this] { fs::remove(releasePath.string() + ".sig"); }},
        {"no manifest", [this] { fs::remove(releasePath.string() + ".manifest"); }},
        {"another key", [] {}, true},
        {"signed the old way, the file itself",
         [this] { writeFile(releasePath.string() + ".sig", *signEd25519(testKey(), release)); }},
        {"an older signed release", [&] { publish(releasePath, older, manifestOf(older, "1.40")); }},
        {"another platform's build", [&] { publish(releasePath, release, manifestOf(release, "1.42", otherPlatform)); }},
        {"a manifest of another size",
         [this] { publish(releasePath, release, manifestOf(release.substr(1))); }},
    };
    // SetUp runs again each round so the spoil starts from a cleanly published release and the old
    // target.
    for (const Case& c : cases) {
        SetUp();
        c.spoil();
        startService();
        messages.clear();
        // A freshly generated public key signed nothing, so the valid signature fails against it.
        auto window = makeWindow(service->releaseUrl(),
                                 c.wrongKey ? generateEd25519KeyPair()->publicKey : validKey());
        runToEnd(*window);
        ASSERT_EQ(messages.size(), 1) << c.name;
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("更新文件校验失败！"))) << messages[0].toStdString();
        // The message must carry a reason after the fixed prefix, not the prefix alone.
        EXPECT_GT(messages[0].size(), QStringLiteral("更新文件校验失败！").size()) << "the reason is given";
        EXPECT_TRUE(targetUntouched()) << c.name;
        EXPECT_FALSE(fs::exists(window->temporary())) << c.name;
        expectOldProgramStarted(*window, "更新文件校验失败：", c.name);
        // Nothing is downloaded before the manifest is accepted.
        EXPECT_EQ(service->releaseRanges().empty(), !c.downloads) << c.name;
        window.reset(); // its connections first, so the service stops at once
        service->stop();
        // Reset so the next round's startService makes a new service and TearDown finds none left
        // over.
        service.reset();
    }
}

// A release server whose answers the test writes: the manifest and signature
// of `release`, and for the release itself whatever `answer` does (HEAD and
// GET alike).
struct ScriptedRelease {
    // The server runs on its own thread; `port` is set once binding has chosen one.
    httplib::Server server;
    std::thread thread;
    int port = 0;

    ScriptedRelease(const std::string& manifest, const std::string& signature,
                    std::function<void(const httplib::Request&, httplib::Response&)> answer)
    {
        // The manifest and signature routes answer with the same texts on every request.
        server.Get("/lanxing.manifest", [manifest](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest, "text/plain");
        });
        server.Get("/lanxing.sig", [signature](const httplib::Request&, httplib::Response& res) {
            res.set_content(signature, "application/octet-stream");
        });
        // The release route is entirely up to the test; HEAD requests reach it too, with
        // req.method saying which.
        server.Get("/lanxing", std::move(answer));
        // Binds to a free loopback port first, so the port is known before serving starts.
        port = server.bind_to_any_port("127.0.0.1");
        // Listening starts on a thread after the port is set, so url() is valid as soon as the
        // constructor returns.
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~ScriptedRelease()
    {
        // stop() makes listen_after_bind return, so the join below can finish.
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/lanxing"; }
};

TEST_F(WindowFixture, aDownloadStopsAtTheManifestsSize)
{
    // The length is announced right, but the GET streams on: up to 64 MB.
    constexpr std::size_t kPiece = 64 * 1024;
    // 64 MiB, a bound on how much the endless stream may send if nothing ends it.
    constexpr std::int64_t kStreamLimit = 64 * 1024 * 1024;
    // Atomic because the server thread adds to it while the test reads it.
    std::atomic<std::int64_t> sent{0};
    const std::string text = formatReleaseManifest(manifestOf(release));
    ScriptedRelease server(text, *signEd25519(testKey(), text), [&](const httplib::Request& req, httplib::Response& res) {
        // HEAD announces the manifest's exact length, so only the GET body goes wrong.
        if (req.method == "HEAD") {
            res.set_content_provider(release.size(), "application/octet-stream",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        // The GET has no length and keeps streaming 64 KiB pieces until the limit or until a write
        // fails because the updater hung up.
        res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
            // The same seed makes each piece equal the release's first 64 KiB, so only the amount
            // gives it away.
            const std::string piece = releaseBytes(kPiece);
            // A failed write means the peer closed the connection; returning false ends the
            // response.
            if (sent >= kStreamLimit || !sink.write(piece.data(), piece.size()))
                return false;
            sent += static_cast<std::int64_t>(piece.size());
            return true;
        });
    });
    auto window = makeWindow(server.url(), validKey());
    runToEnd(*window);
    ASSERT_EQ(messages.size(), 1);
    // The limit in the message is the manifest's 300000 bytes, not the stream's length.
    EXPECT_EQ(messages[0], QStringLiteral("更新文件校验失败！服务器发送的数据超过发布清单所写的 300000 字节"));
    EXPECT_TRUE(targetUntouched());
    expectOldProgramStarted(*window, "服务器发送的数据超过发布清单所写的 300000 字节");
    EXPECT_FALSE(fs::exists(window->temporary()));
    // The updater hung up: the server could hand over little more than
    // its socket buffers hold.
    EXPECT_LT(sent.load(), kStreamLimit / 4) << sent.load();
}

TEST_F(WindowFixture, givesUpOnALengthLargerThanAnyRelease)
{
    // Counts the GET requests, which must be none.
    int gets = 0;
    const std::string text = formatReleaseManifest(manifestOf(release));
    ScriptedRelease server(text, *signEd25519(testKey(), text), [&](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD") {
            // One byte over the limit; the message shows the limit as 536870912 bytes, so this
            // length reads as 536870913.
            res.set_content_provider(static_cast<std::size_t>(kMaxReleaseSize) + 1, "application/octet-stream",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        ++gets;
        // A GET, if one came, would fail anyway; the gets count shows whether one came.
        res.status = 503;
    });
    auto window = makeWindow(server.url(), validKey());
    runToEnd(*window);
    EXPECT_EQ(messages, QStringList{QStringLiteral("更新失败!文件过大（536870913 字节，上限 536870912 字节）")});
    // The size from HEAD alone is enough to give up, before any GET.
    EXPECT_EQ(gets, 0);
    EXPECT_TRUE(targetUntouched());
    expectOldProgramStarted(*window, "文件过大（536870913 字节）");
}

TEST(Downloader, asksForTheFilesOwnBytesWithTheUpdatersHeaders)
{
    // The peer answers with this fixed response and keeps the request it received for the checks
    // below.
    lanxing::testing::OneShotPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\nConnection: close\r\n\r\n");
    Downloader downloader(QUrl(QString::fromStdString(peer.url() + "lanxing")), QStringLiteral("unused"));
    QSignalSpy known(&downloader, &Downloader::sizeKnown);
    // The assertion right after requires sizeKnown to be emitted before querySize returns.
    downloader.querySize();
    ASSERT_EQ(known.count(), 1);
    // The length comes from the Content-Length header of the response.
    EXPECT_EQ(known.at(0).at(0).toLongLong(), 300000);
    const std::string& request = peer.request();
    // The first line must be a HEAD for the release's path; rfind at 0 tests the start.
    EXPECT_EQ(request.rfind("HEAD /lanxing HTTP/1.1\r\n", 0), 0u) << request;
    // Lengths and byte ranges count the file's own bytes, never a compressed form.
    for (const char* header : {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)",
                               "Accept-Language: zh-cn", "Connection: Keep-Alive", "Accept-Encoding: identity"})
        EXPECT_NE(request.find(std::string("\r\n") + header + "\r\n"), std::string::npos) << header << "\n" << request;
}

TEST_F(WindowFixture, replacesOnlyAFileInItsOwnFolder)
{
    // One level down, so that what escapes still lands in the scratch folder.
    dir /= "inner";
    // The updater's folder is now one level inside the scratch folder.
    fs::create_directories(dir);
    startService();
    // A parent escape, a subfolder, the parent itself and a name with a line break, each refused.
    for (const std::string name : {"../escaped", "sub/lanxing", "..", "lanxing\n"}) {
        messages.clear();
        // The subfolder exists each round, so a wrongly accepted "sub/lanxing" could have been
        // written there.
        fs::create_directories(dir / "sub");
        auto window = makeWindow(service->releaseUrl(), validKey(), name);
        runToEnd(*window);
        // The message names the refused name as given.
        EXPECT_EQ(messages, QStringList{QStringLiteral("更新失败!文件名无效：") + QString::fromStdString(name)}) << name;
        EXPECT_FALSE(fs::exists(dir.parent_path() / "escaped")) << name;
        EXPECT_FALSE(fs::exists(dir / "sub" / "lanxing")) << name;
        // Nothing is started by a name that is not in the updater's folder.
        EXPECT_FALSE(window->handOver()) << name;
    }
    // No name was valid, so no download was ever requested.
    EXPECT_TRUE(service->releaseRanges().empty());
    EXPECT_TRUE(targetUntouched());
}

TEST_F(WindowFixture, aLinkAtTheTemporaryNameIsNotWrittenThrough)
{
    startService();
    auto window = makeWindow(service->releaseUrl(), validKey());
    // The link points into the service's folder at a name that does not exist.
    const fs::path outside = local(serviceDir.filePath(QStringLiteral("outside")));
    try {
        // A link planted at the temporary name before the window starts.
        fs::create_symlink(outside, window->temporary());
    } catch (const fs::filesystem_error& e) {
        GTEST_SKIP() << "cannot make links here: " << e.what();
    }
    runToEnd(*window);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // symlink_status does not follow links, so this checks that nothing at all, file or link, was
    // made at `outside`.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    // The update still succeeds; the link was not written through.
    EXPECT_EQ(readFile(target), release);
}

TEST_F(WindowFixture, endsWhenTheLengthCannotBeHad)
{
    startService();
    // A server that sends the file without a length.
    httplib::Server chunked;
    // A chunked response carries no Content-Length, so the length cannot be learned from it.
    chunked.Get("/release", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
            sink.write("data", 4);
            sink.done();
            return true;
        });
    });
    // And one that sends the updater to a local file.
    const std::string localFile = "file://" + releasePath.string();
    // A redirect to a file URL must not be followed to learn a length.
    chunked.Get("/elsewhere", [&localFile](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(localFile);
    });
    // A free loopback port is bound before listening starts, so the URLs below are valid.
    const int port = chunked.bind_to_any_port("127.0.0.1");
    std::thread thread([&chunked] { chunked.listen_after_bind(); });

    const std::string chunkedBase = "http://127.0.0.1:" + std::to_string(port);
    // A missing path on the reference service, a response without length and a redirect to a file
    // each end with the same message.
    for (const std::string& url :
         {service->baseUrl() + "/release/absent", chunkedBase + "/release", chunkedBase + "/elsewhere"}) {
        messages.clear();
        auto window = makeWindow(url, validKey());
        runToEnd(*window);
        EXPECT_EQ(messages, QStringList{QStringLiteral("更新失败!无法获取文件长度！")}) << url;
        EXPECT_TRUE(targetUntouched());
        expectOldProgramStarted(*window, "无法获取文件长度", url.c_str());
    }
    // stop() ends listen_after_bind, so the thread can be joined.
    chunked.stop();
    thread.join();
}

TEST_F(WindowFixture, followsOnlyWebAddresses)
{
    // A file URL is refused as a download address before any request.
    auto window = makeWindow("file://" + releasePath.string(), validKey());
    runToEnd(*window);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("更新失败!下载地址无效："))) << messages[0].toStdString();
    EXPECT_TRUE(targetUntouched());
    expectOldProgramStarted(*window, "下载地址无效");
}

TEST_F(WindowFixture, aTemporaryFileThatCannotBeDeletedIsReported)
{
    // Nothing listens on port 1: the updater must end before asking anyway.
    auto window = makeWindow("http://127.0.0.1:1/lanxing", validKey());
    // A folder with content at the temporary name cannot be deleted like a file.
    fs::create_directories(window->temporary() / "held");
    runToEnd(*window);
    // The message tells the user the exact path to delete by hand.
    EXPECT_EQ(messages, QStringList{QStringLiteral("创建临时文件失败！文件可能被占用！请手动删除文件：")
                                    + QString::fromStdString(window->temporary().u8string())});
    EXPECT_TRUE(targetUntouched());
    expectOldProgramStarted(*window, "无法删除临时文件");
}

TEST_F(WindowFixture, pauseKeepsWhatArrivedAndResumeAsksForTheRest)
{
    // A larger release so the download takes long enough to be paused midway.
    release = releaseBytes(400000);
    // SetUp publishes the new release bytes and their manifest.
    SetUp();
    startService(200000); // two seconds of download
    auto window = makeWindow(service->releaseUrl(), validKey());
    // The spies exist before begin(), so no signal is missed.
    QSignalSpy paused(window.get(), &UpdaterWindow::paused);
    QSignalSpy ended(window.get(), &UpdaterWindow::ended);
    window->begin();
    // Pausing only makes sense once some bytes have arrived.
    ASSERT_TRUE(waitUntil([&] { return window->bytesSoFar() > 0; }));

    QTest::mouseClick(&window->pauseButton(), Qt::LeftButton);
    // The button text and speed change at once on the click, before the paused signal.
    EXPECT_EQ(window->pauseButton().text(), QStringLiteral("继续下载"));
    EXPECT_EQ(window->speedLabel().text(), QStringLiteral("下载速度：0 KB"));
    // The paused signal carries the number of bytes kept, which can arrive a little after the
    // click.
    ASSERT_TRUE(paused.wait(30000));
    const qint64 kept = paused.takeFirst().at(0).toLongLong();
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, static_cast<qint64>(release.size()));
    // What was kept is on disk: the temporary file's size equals the reported count.
    EXPECT_EQ(static_cast<qint64>(fs::file_size(window->temporary())), kept);

    QTest::mouseClick(&window->pauseButton(), Qt::LeftButton);
    // The second click resumes, and the button turns back.
    EXPECT_EQ(window->pauseButton().text(), QStringLiteral("暂停下载"));
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readFile(target), release);
    // The first GET had no Range; the second asks from the kept count on, so nothing is fetched
    // twice.
    const std::vector<std::string> ranges = service->releaseRanges();
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(kept) + "-");
}

TEST_F(WindowFixture, offersRetryUntilTheTargetCanBeReplaced)
{
    startService();
    // A folder with content where the target was makes each replacement fail until it is removed.
    fs::remove(target);
    fs::create_directories(target / "held");
    // The first answer retries while the folder is still there; the second removes it first, so
    // the next try succeeds.
    answerRetry = [this] {
        // The second answer comes after the user has freed the file.
        if (retryQuestions == 2)
            fs::remove_all(target);
        return true;
    };
    auto window = makeWindow(service->releaseUrl(), validKey());
    runToEnd(*window);
    // Exactly two questions: the third attempt succeeded without asking.
    EXPECT_EQ(retryQuestions, 2);
    // Both questions show the same text.
    EXPECT_EQ(retryTexts, QStringList(2, QStringLiteral("替换原文件失败!文件可能被占用!请尝试解除文件占用并重试")));
    EXPECT_EQ(readFile(target), release);
    expectNewProgramStarted(*window);
}

TEST_F(WindowFixture, cancelLeavesTheTargetAndStartsTheOldProgram)
{
    startService();
    // Same blocked target as the retry test, but the default answer cancels at the first question.
    fs::remove(target);
    fs::create_directories(target / "held");
    auto window = makeWindow(service->releaseUrl(), validKey());
    runToEnd(*window);
    EXPECT_EQ(retryQuestions, 1);
    // Cancelling leaves whatever was at the target untouched.
    EXPECT_TRUE(fs::is_directory(target / "held"));
    expectOldProgramStarted(*window, "替换原文件失败，已取消");
}

// A release server that sends the first half of the release and then
// nothing more, until the test lets it serve again (a server that went away
// while the connection stays open).
struct StallingRelease {
    // Handler threads and the test share `serving`, `stopping` and `ranges`; the first two are
    // atomic, `ranges` is guarded by `mutex`.
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> serving{false};
    std::atomic<bool> stopping{false};
    std::vector<std::string> ranges;
    std::mutex mutex;

    StallingRelease(const std::string& release, const std::string& manifest, const std::string& signature)
    {
        // The manifest and signature are served normally; only the release stalls.
        server.Get("/lanxing.manifest", [manifest](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest, "text/plain");
        });
        server.Get("/lanxing.sig", [signature](const httplib::Request&, httplib::Response& res) {
            res.set_content(signature, "application/octet-stream");
        });
        server.Get("/lanxing", [this, release](const httplib::Request& req, httplib::Response& res) {
            // HEAD announces the full length, so the updater expects the whole release.
            if (req.method == "HEAD") {
                res.set_content_provider(release.size(), "application/octet-stream",
                                         [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return;
            }
            {
                // Handlers run on server threads while the test may read `ranges`, hence the lock.
                const std::lock_guard<std::mutex> lock(mutex);
                // An empty string is recorded when a request has no Range header.
                ranges.push_back(req.get_header_value("Range"));
            }
            if (serving) {
                // The whole file; the server answers a Range with its part.
                res.set_content(release, "application/octet-stream");
                return;
            }
            // While not serving, each GET sends the first half and then holds the connection open.
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, half = release.substr(0, release.size() / 2)](
                                                 std::size_t offset, httplib::DataSink& sink) {
                                                 // The first call, at offset 0, writes half the
                                                 // release.
                                                 if (offset == 0)
                                                     return sink.write(half.data(), half.size());
                                                 // Nothing more, and the connection held open.
                                                 while (!stopping && !serving)
                                                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                                 // Returning false ends the response once the server
                                                 // is stopped or serving again.
                                                 return false;
                                             });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~StallingRelease()
    {
        // Set first so a handler held in the wait loop returns before the server is stopped and
        // its thread joined.
        stopping = true;
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/lanxing"; }
};

TEST_F(WindowFixture, aDownloadThatStopsMovingAsksAndCancelStartsTheOldProgram)
{
    const std::string text = formatReleaseManifest(manifestOf(release));
    // The release is the fixture's 300000 bytes; the server sends 150000 and then stops.
    StallingRelease server(release, text, *signEd25519(testKey(), text));
    auto window = makeWindow(server.url(), validKey());
    // Well above any pause of a busy machine, well below the minute.
    window->setStallLimit(std::chrono::milliseconds(1500));
    // Cancels at the stall question.
    answerRetry = [&window] {
        // Asked only after the first half arrived and nothing followed.
        EXPECT_GT(window->bytesSoFar(), 0);
        return false;
    };
    runToEnd(*window);
    ASSERT_EQ(retryTexts.size(), 1);
    // The question must name the stall and its limit.
    EXPECT_TRUE(retryTexts[0].startsWith(QStringLiteral("下载已停止：2 秒没有收到数据"))) << retryTexts[0].toStdString();
    // A stall is asked about, not reported as a message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(targetUntouched());
    // The notice says the download stopped and was cancelled.
    expectOldProgramStarted(*window, "下载中断（2 秒没有收到数据），已取消");
}

TEST_F(WindowFixture, retryAfterAStallContinuesWhereTheDownloadStopped)
{
    const std::string text = formatReleaseManifest(manifestOf(release));
    StallingRelease server(release, text, *signEd25519(testKey(), text));
    auto window = makeWindow(server.url(), validKey());
    // Well above any pause of a busy machine, well below the minute.
    window->setStallLimit(std::chrono::milliseconds(1500));
    // Serving again releases the held handler; returning true makes the updater request the rest.
    answerRetry = [&server] {
        server.serving = true; // the server is back
        return true;
    };
    runToEnd(*window);
    EXPECT_EQ(retryQuestions, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // The whole release arrived, half from each request.
    EXPECT_TRUE(readFile(target) == release);
    expectNewProgramStarted(*window);
    // The lock is needed because handler threads write `ranges`.
    const std::lock_guard<std::mutex> lock(server.mutex);
    ASSERT_GE(server.ranges.size(), 2u);
    EXPECT_EQ(server.ranges[0], "");
    // The last request resumes at half the release, byte 150000, so the first half was kept.
    EXPECT_EQ(server.ranges.back(), "bytes=" + std::to_string(release.size() / 2) + "-");
}

TEST_F(WindowFixture, closingTheWindowGivesUpAndStartsTheOldProgram)
{
    const std::string text = formatReleaseManifest(manifestOf(release));
    StallingRelease server(release, text, *signEd25519(testKey(), text));
    auto window = makeWindow(server.url(), validKey());
    // The spy exists before begin(), so no end signal is missed.
    QSignalSpy ended(window.get(), &UpdaterWindow::ended);
    window->begin();
    // Closing while bytes have arrived and the server is stalled.
    ASSERT_TRUE(waitUntil([&] { return window->bytesSoFar() > 0; }));
    window->close();
    // Closing must end the update, within 30 seconds.
    ASSERT_TRUE(ended.count() == 1 || ended.wait(30000));
    EXPECT_TRUE(targetUntouched());
    // Closing counts as cancelling: the old program is started with that reason.
    expectOldProgramStarted(*window, "更新已取消");
}

} // namespace
} // namespace lanxing::updater

int main(int argc, char** argv)
{
    // Set before QApplication is made, so widgets need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets and QCoreApplication::instance need an application object before any test runs.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
