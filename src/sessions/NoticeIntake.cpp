#include "sessions/NoticeIntake.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/SoundCenter.h"
#include "records/Utf8.h"
#include "sessions/ShortDuration.h"

#include <cmath>

namespace {

struct StatusRule {
    const char* labelKey;
    ExternalNoticeIsland::Hold hold;
    double holdSeconds;
    NoticeTone tone;
    SoundEvent sound;
};

StatusRule ruleFor(ExternalNotice::Status status)
{
    switch (status) {
    case ExternalNotice::Status::done:
        return { "完成了", ExternalNoticeIsland::Hold::happy, 10, NoticeTone::done, SoundEvent::done };
    case ExternalNotice::Status::error:
        return { "出错了", ExternalNoticeIsland::Hold::error, 15, NoticeTone::error, SoundEvent::error };
    case ExternalNotice::Status::waiting:
        return { "在等你", ExternalNoticeIsland::Hold::externalWaiting, 7, NoticeTone::waiting, SoundEvent::waiting };
    case ExternalNotice::Status::info:
        break;
    }
    return { "提醒", ExternalNoticeIsland::Hold::message, 6, NoticeTone::info, SoundEvent::reminder };
}

}

NoticeIntake::Services NoticeIntake::Services::standard(
    std::function<void(const QStringList&)> setLastDone, std::function<void(const QStringList&)> setLastError)
{
    Services s;
    s.sound = [](SoundEvent event, const QString& note) { return SoundCenter::shared().event(event, note); };
    s.noticesOn = [] { return Prefs::shared().notices(); };
    s.setLastDone = std::move(setLastDone);
    s.setLastError = std::move(setLastError);
    s.shortDuration = ::shortDuration;
    return s;
}

NoticeIntake::NoticeIntake(ExternalNoticeIsland& island, Services services)
    : m_island(island)
    , m_services(std::move(services))
{
}

QString NoticeIntake::cut(const QString& text, int limit)
{
    std::string bytes = text.toStdString();
    if (limit < 1 || utf8::graphemeCount(bytes) <= static_cast<std::size_t>(limit))
        return text;
    return QString::fromStdString(utf8::prefixGraphemes(bytes, static_cast<std::size_t>(limit - 1)))
        + QStringLiteral("…");
}

QString NoticeIntake::label(const ExternalNotice& notice, const std::function<QString(double)>& shortDuration)
{
    QStringList parts { L(QString::fromUtf8(ruleFor(notice.status).labelKey)) };
    if (notice.exitCode && *notice.exitCode != 0)
        parts << L10n::format(QStringLiteral("退出码 %d"), { static_cast<int>(*notice.exitCode) });
    if (notice.elapsed)
        parts << shortDuration(*notice.elapsed);
    if (!notice.detail.empty())
        parts << QString::fromStdString(notice.detail);
    return parts.join(QStringLiteral(" · "));
}

void NoticeIntake::noteExternal(const ExternalNotice& notice)
{
    double now = m_island.islandNow();
    QString app = QString::fromStdString(notice.app);
    QString title = QString::fromStdString(notice.title);

    QStringList parts;
    if (!app.isEmpty())
        parts << app;
    parts << title;
    m_island.setExternalParts(parts);

    StatusRule rule = ruleFor(notice.status);
    m_island.holdUntil(rule.hold, now + rule.holdSeconds);
    // A service left unset is one the application has not wired (yet): the rest of the notice still runs.
    if (notice.status == ExternalNotice::Status::done && m_services.setLastDone)
        m_services.setLastDone(parts);
    else if (notice.status == ExternalNotice::Status::error && m_services.setLastError)
        m_services.setLastError(parts);

    if (m_services.sound)
        m_services.sound(rule.sound, QString::fromStdString(notice.source));

    QString status = label(notice, m_services.shortDuration ? m_services.shortDuration : ::shortDuration);

    std::string_view statusText = text(notice.status);
    m_island.logInput(QStringLiteral("external notice ") + QString::fromStdString(notice.source) + QLatin1Char(' ')
        + QString::fromUtf8(statusText.data(), static_cast<qsizetype>(statusText.size())) + QStringLiteral(" app=")
        + (app.isEmpty() ? QStringLiteral("-") : app));

    if (m_services.noticesOn && !m_services.noticesOn())
        return;
    Notice shown;
    shown.id = QString::fromStdString(notice.id) + QLatin1Char('.')
        + QString::number(static_cast<long long>(std::trunc(now * 10)));
    shown.tone = rule.tone;
    shown.agent = QStringLiteral("notify");
    shown.title = cut(app.isEmpty() ? title : app + QStringLiteral(" · ") + title);
    shown.status = cut(status);
    shown.count = 0;
    m_island.present(shown, now);
}
