#pragma once

#include "foundation/UpdateStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class UserDefaults;

// The addresses a check reads. The built-in ones, the defaults of the three override keys, are empty:
// an empty URL means that no address is set.
namespace UpdateFeed {
QUrl feedURL();
QUrl primaryURL(const UserDefaults& defaults);
std::optional<QUrl> apiURL(const UserDefaults& defaults);
QUrl pageURL(const UserDefaults& defaults);
// A feed address is set; without one a check asks nothing.
bool hasSource(const UserDefaults& defaults);
}

// Looks for a newer release: shortly after launch when the last check is about a day old, every 24 hours,
// and when the user asks. Nothing is downloaded; a newer version sends the user to its page.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    struct Environment {
        UserDefaults* defaults = nullptr; // the standard defaults when null
        std::function<double()> wallNow; // seconds since 1970
        std::function<void(double seconds, std::function<void()>)> schedule; // once, on the main thread
        std::function<void(double seconds, std::function<void()>)> repeat; // every `seconds`
        std::function<bool()> chineseInterface; // the resolved interface language is a Chinese one
        std::function<void(const QUrl&)> openUrl;
        int timeoutMs = 12000; // the longest silence of an answer
        qint64 bodyLimitBytes = 1 << 20; // the feed and the release resource alike
    };

    explicit UpdateChecker(QObject* parent = nullptr);
    explicit UpdateChecker(Environment environment, QObject* parent = nullptr);
    ~UpdateChecker() override;

    static UpdateChecker& shared();

    const UpdateStatus& status() const { return m_status; }
    const std::optional<QString>& skipped() const { return m_skipped; }
    // An update source (a feed address) is set now.
    bool hasSource() const;

    // Shows a newer version on the island; set by the application.
    std::function<void(const QString& version)> announce;
    // The diagnostic log line sink; the widget host's log unless replaced.
    std::function<void(const QString& line)> log;

    void checkOnLaunchIfNeeded(bool loginLaunch);
    void check(bool userInitiated, bool announce);
    void openDownload();
    void skip(const QString& version);

    static QString localVersion();
    // Trims white space and one leading "v" or "V".
    static QString normalise(const QString& version);
    static bool isNewer(const QString& version, const QString& than);

signals:
    void changed();

private:
    void setStatus(UpdateStatus status);
    QNetworkReply* start(const QUrl& url, bool feed);
    void feedAnswered(QNetworkReply* reply, bool userInitiated, bool announce);
    void checkGitHub(bool userInitiated, bool announce);
    void finish(QNetworkReply* reply, bool userInitiated, bool announce);
    void apply(const QString& remote, const QString& notes, const QUrl& link, bool announce, bool userInitiated);
    void scheduledCheck();
    bool quiet() const;

    Environment m_env;
    UserDefaults* m_defaults;
    QNetworkAccessManager* m_network;
    UpdateStatus m_status;
    std::optional<QString> m_skipped;
    QPointer<QNetworkReply> m_task;
    bool m_launchedCheck = false;
};
