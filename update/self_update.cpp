// SPDX-License-Identifier: MIT
#include "update/self_update.h"

#include "common/exclusive_file.h"
#include "common/program_facts.h"
#include "update/process_exec.h"

#include <fstream>
#include <random>
#include <system_error>

namespace lanxing {

namespace fs = std::filesystem;

std::string updateFailedMessage(const std::string& reason)
{
    return "无法开始更新：" + reason;
}

fs::path updaterPathIn(const fs::path& executableDirectory)
{
#ifdef _WIN32
    // The updater lives beside the executable under a fixed name, with .exe only on Windows.
    return executableDirectory / fs::u8path("更新器.exe");
#else
    return executableDirectory / fs::u8path("更新器");
#endif
}

std::string updateTargetFileName(const fs::path& executable)
{
    // The file that runs is the one to replace, whatever it is called (the
    // packages name it lanxing.exe on Windows): a new version under another
    // name would leave the old one to every shortcut that starts it.
    if (!executable.filename().empty())
        return executable.filename().u8string();
#ifdef _WIN32
    return std::string(kProgramFileName) + ".exe";
#else
    return kProgramFileName;
#endif
}

void removeStaleUpdater(const fs::path& updaterPath)
{
    std::error_code ignored;
    // Errors are ignored, so a missing updater or one that cannot be removed is no failure.
    fs::remove(updaterPath, ignored);
}

bool programFolderIsWritable(const fs::path& directory)
{
    std::error_code ec;
    if (!fs::is_directory(directory, ec))
        return false;
    // Trying is the only portable answer (permissions, ACLs, read-only
    // mounts); a random name keeps two starts from meeting.
    const fs::path probe = directory / (".lanxing-write-check-" + std::to_string(std::random_device{}()));
    bool writable = false;
    {
        // Success of opening for writing is the answer; the stream is closed at the end of this
        // scope, before the probe is removed.
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        writable = static_cast<bool>(out);
    }
    // The probe is removed even when the open failed, and any error here is ignored.
    fs::remove(probe, ec);
    return writable;
}

bool runsFromInstalledLayout(const fs::path& executableDirectory)
{
    std::error_code ec;
    // This matches a layout such as /usr/bin/lanxing together with a /usr/libexec/lanxing folder.
    return executableDirectory.filename() == "bin"
        && fs::is_directory(executableDirectory.parent_path() / "libexec" / "lanxing", ec);
}

std::string systemInstallUpdateNotice()
{
    return "本程序安装在系统目录中，请通过系统的软件包管理器更新；现在继续使用当前版本。";
}

std::string unwritableFolderUpdateNotice(const fs::path& folder)
{
    return "本程序所在的文件夹 " + folder.u8string()
        + " 不可写，新版本无法安装在这里；请把程序移到可写的文件夹，或从它的可写副本运行它来更新。"
          "现在继续使用当前版本。";
}

std::string selfUpdateObstacle(const fs::path& executable, bool graphicalSession)
{
    const fs::path folder = executable.parent_path();
    // An unknown executable path or the installed layout gets the package-manager notice before
    // any write probe is tried. The display check comes last, so an empty result means all three
    // checks passed.
    if (executable.empty() || runsFromInstalledLayout(folder))
        return systemInstallUpdateNotice();
    if (!programFolderIsWritable(folder))
        return unwritableFolderUpdateNotice(folder);
    if (!graphicalSession)
        return noDisplayUpdateNotice();
    return {};
}

std::string noDisplayUpdateNotice()
{
    return "更新器需要图形界面，而现在没有（DISPLAY 和 WAYLAND_DISPLAY 都未设置）；"
           "请在图形界面中启动本程序来更新。现在继续使用当前版本。";
}

UpdateAnswer CheckedUpdatePrompt::ask(const std::string& question)
{
    // An empty reason means nothing stands in the way, and the real prompt is shown.
    const std::string reason = m_whyNot();
    if (reason.empty())
        return m_asking.ask(question);
    // Only the question's first line, up to the first CRLF (the whole of it if there is none), is
    // kept as the announcement; the reason follows it and the update is skipped without asking.
    const std::string announcement = question.substr(0, question.find("\r\n"));
    m_notify(announcement + "\r\n" + reason);
    return UpdateAnswer::Skip;
}

bool InstallingUpdaterLauncher::install(std::string& error)
{
    // Created only where nothing is, so a link planted at the name is never
    // written through; a regular file already there is used as it is.
    ExclusiveFile file;
    std::string reason;
    // A failed exclusive create usually means something is already at the path. symlink_status
    // looks at the entry itself, not at a link's target.
    if (!file.create(m_path, reason)) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(m_path, ec);
        if (!ec && fs::is_regular_file(status))
            return true;
        if (!ec && fs::exists(status)) {
            error = "更新器的位置 " + m_path.u8string() + " 被别的东西（链接或文件夹）占着，不会写入或启动它。";
            return false;
        }
        error = "无法写入更新器 " + m_path.u8string() + "（" + reason + "），程序所在的文件夹可能不可写。"
                "安装在系统目录中的程序请通过系统的软件包管理器更新。";
        return false;
    }
    // Each step runs only if the previous one succeeded. The permissions amount to rwxr-xr-x.
    const bool written = file.write(m_image, reason)
        && file.setPermissions(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                   | fs::perms::others_read | fs::perms::others_exec,
                               reason)
        && file.close(reason);
    if (!written) {
        // Whichever step failed, the file is closed and the partial updater removed, so the next
        // attempt can create it afresh.
        file.close(reason);
        std::error_code ec;
        fs::remove(m_path, ec);
        error = "无法写入更新器 " + m_path.u8string() + "（" + reason + "），程序所在的文件夹可能不可写。"
                "安装在系统目录中的程序请通过系统的软件包管理器更新。";
        return false;
    }
    return true;
}

bool InstallingUpdaterLauncher::launch(const std::vector<std::string>& arguments, std::string& error)
{
    if (!install(error))
        return false;
    std::string reason;
    // replaceProcess returns only when the hand-over failed, so reaching the next line is always
    // an error.
    replaceProcess(m_path, arguments, reason);
    error = "无法启动更新器 " + m_path.u8string() + "（" + reason + "）。";
    return false;
}

} // namespace lanxing
