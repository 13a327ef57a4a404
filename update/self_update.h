// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

// What the user answers when a newer version is announced.
enum class UpdateAnswer {
    Update,  // OK: install it now
    Decline, // Cancel: start-up ends
    Skip,    // go on with this version (a run that never updates)
};

// Asks the user; each front end has its own (message box, terminal).
class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;
    virtual UpdateAnswer ask(const std::string& question) = 0;
};

// Puts the updater in place and starts it. A launcher that hands the process
// over to the updater returns only when it could not: false with the reason.
class UpdaterLauncher {
public:
    virtual ~UpdaterLauncher() = default;
    virtual bool launch(const std::vector<std::string>& arguments, std::string& error) = 0;
};

enum class UpdateOutcome { None, Skipped, Declined, Started, Failed };

// The program's exit status when start-up ended without the running program:
// 0 when the user declined the update or the updater took over, 1 for every
// failure (a failure is never reported as success).
inline int exitStatusAfterStartup(UpdateOutcome outcome)
{
    return outcome == UpdateOutcome::Declined || outcome == UpdateOutcome::Started ? 0 : 1;
}

// The update facility a front end hands to the start-up: how to ask, how to
// launch, the file name the updater replaces, and what came of it.
struct SelfUpdate {
    SelfUpdate(UpdatePrompt& askUser, UpdaterLauncher& starter, std::string targetFile)
        : prompt(askUser), launcher(starter), targetFileName(std::move(targetFile))
    {
    }
    UpdatePrompt& prompt;
    UpdaterLauncher& launcher;
    std::string targetFileName;
    // The program's own command-line arguments (without its name): the
    // updater starts the new version, or the old one after a failure, with them.
    std::vector<std::string> programArguments;
    UpdateOutcome outcome = UpdateOutcome::None;
};

// The message shown when the updater could not be written or started.
std::string updateFailedMessage(const std::string& reason);

// The updater's place: beside the executable, "更新器" (".exe" on Windows).
std::filesystem::path updaterPathIn(const std::filesystem::path& executableDirectory);

// The file name the updater replaces: the running program's own (on every
// system); the program's file name from its facts (with ".exe" on Windows)
// only when the executable's own path is unknown.
std::string updateTargetFileName(const std::filesystem::path& executable);

// Deletes an updater left by an earlier update; a failure is ignored (the
// file that stays is then used as it is).
void removeStaleUpdater(const std::filesystem::path& updaterPath);

// True when a file can be created in the folder: the program can put its
// updater and the new version there (the portable folder).
bool programFolderIsWritable(const std::filesystem::path& directory);

// True when the program runs from an installed layout, PREFIX/bin beside
// PREFIX/libexec/lanxing (the .deb, `cmake --install`): whatever installed
// it updates it, even where the folder is writable (as root), so that the
// package manager's record of the files stays true.
bool runsFromInstalledLayout(const std::filesystem::path& executableDirectory);

// Why the program cannot update itself where it runs, as the user reads it.
// Its folder belongs to an installation (the package manager updates it):
std::string systemInstallUpdateNotice();
// Its folder cannot be written (an unpacked archive on a read-only place, a
// folder of another user): the folder is named, with the way out.
std::string unwritableFolderUpdateNotice(const std::filesystem::path& folder);
// The updater is a window: without a graphical session it cannot run.
std::string noDisplayUpdateNotice();

// Which of those keeps the program at `executable` from updating itself
// (looked at in that order); empty when nothing does.
std::string selfUpdateObstacle(const std::filesystem::path& executable, bool graphicalSession);

// The update question for a program that may not be able to update itself
// where it runs. `whyNot` is consulted only once a newer version is
// announced: when it gives nothing, `asking` asks as usual; otherwise the user
// is told (through notify) that a newer version exists and why it is not
// installed now, and the program goes on with this version. Asking would only
// lead to a failed update and end the start-up each time.
class CheckedUpdatePrompt final : public UpdatePrompt {
public:
    CheckedUpdatePrompt(UpdatePrompt& asking, std::function<std::string()> whyNot,
                        std::function<void(const std::string&)> notify)
        : m_asking(asking), m_whyNot(std::move(whyNot)), m_notify(std::move(notify))
    {
    }
    UpdateAnswer ask(const std::string& question) override;

private:
    UpdatePrompt& m_asking;
    std::function<std::string()> m_whyNot;
    std::function<void(const std::string&)> m_notify;
};

// Writes the updater image to `updaterPath` when nothing is there (mode
// 0755, created exclusively; an existing regular file is used unchanged, a
// link or anything else there is refused) and starts it with the arguments,
// each one argument of the new process. Starting replaces this process, so
// launch() returns only on failure.
class InstallingUpdaterLauncher final : public UpdaterLauncher {
public:
    InstallingUpdaterLauncher(std::filesystem::path updaterPath, std::string_view image)
        : m_path(std::move(updaterPath)), m_image(image)
    {
    }
    bool launch(const std::vector<std::string>& arguments, std::string& error) override;
    // The first half of launch(), on its own for tests.
    bool install(std::string& error);

private:
    std::filesystem::path m_path;
    std::string_view m_image;
};

} // namespace lanxing
