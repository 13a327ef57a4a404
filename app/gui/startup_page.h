// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/service_worker.h"
#include "service/http_client.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

namespace lanxing {

// The start-up page as fetched: its text, the address it came from (after
// redirects) and the images it shows, by their resolved address.
struct StartupPage {
    QString html;
    QUrl address;
    QHash<QUrl, QByteArray> images;
};

// The page's text: the charset of the Content-Type header, else that of the
// page's meta tag, else UTF-8.
QString decodePage(const std::string& body, const std::string& contentType);
// The src of every img tag, as written.
QStringList imageSources(const QString& html);

// Fetches the start-up page and its images (http and https only) on a
// worker thread of its own and hands the result to `onLoaded` on the GUI
// thread. Destroying the loader cancels a fetch in flight and waits for it.
class StartupPageLoader final {
public:
    static constexpr int kMaxImages = 32;

    explicit StartupPageLoader(std::function<void(const StartupPage&)> onLoaded);
    ~StartupPageLoader();
    StartupPageLoader(const StartupPageLoader&) = delete;
    StartupPageLoader& operator=(const StartupPageLoader&) = delete;

    void load(const std::string& address);

private:
    std::function<void(const StartupPage&)> m_onLoaded;
    CurlHttpClient m_http;
    QObject m_receiver;     // on the GUI thread: the result is posted to it
    ServiceWorker m_worker; // last: joined before the members above go
};

// The HTML view of the start-up page: relative links and images resolve
// against the page's address, images come from what the loader fetched.
class StartupPageView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit StartupPageView(QWidget* parent = nullptr);
    void showPage(const StartupPage& page);
    // `link` resolved against the page's address.
    QUrl resolve(const QUrl& link) const;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QUrl m_address;
    QHash<QUrl, QByteArray> m_images;
};

} // namespace lanxing
