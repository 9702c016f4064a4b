/*
 * Turns the music centre's change announcements into a counter and a signal, and answers the
 * settings views' questions by reading the centre and the user defaults afresh on each call. A
 * view connects to revisionChanged and calls the const readers again when it fires. A choice is
 * written through the centre, while selection() reads the stored value straight from the defaults.
 */
#include "settings/MusicSettings.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicWidget.h"

#include <QPointer>

MusicSettings& MusicSettings::shared()
{
    // Allocated once and never deleted, so the destructor does not run for this instance when the
    // program exits.
    static MusicSettings* instance
        = new MusicSettings(MusicCenter::shared(), NotificationCenter::defaultCenter(), UserDefaults::standard());
    return *instance;
}

MusicSettings::MusicSettings(
    MusicCenter& center, NotificationCenter& notifications, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_center(center)
    , m_notifications(notifications)
    , m_defaults(defaults)
{
    // The guarded pointer turns null when this object dies, so a notification that arrives late
    // does nothing.
    QPointer<MusicSettings> self(this);
    m_notifications.addObserver(MusicCenter::didChange, this, [self](const Notification&) {
        if (self)
            self->bump();
    });
}

MusicSettings::~MusicSettings()
{
    m_notifications.removeObservers(this);
}

void MusicSettings::bump()
{
    ++m_revision;
    emit revisionChanged();
}

std::vector<std::pair<QString, QString>> MusicSettings::pickerItems() const
{
    std::vector<std::pair<QString, QString>> items { { automatic, L(QStringLiteral("自动（正在放的那个）")) } };
    for (const MusicPlayer& player : MusicCenter::players()) {
        if (m_center.installed().count(player.id) || player.id == MusicPlayerID::youtubeMusic)
            items.push_back({ MusicPlayerIDs::rawValue(player.id), player.name() });
    }
    return items;
}

QString MusicSettings::selection() const
{
    std::optional<std::string> stored = m_defaults.string(MusicCenter::preferredKey.toStdString());
    // A stored string that names no player counts as nothing stored.
    if (stored && MusicPlayerIDs::fromRawValue(QString::fromStdString(*stored)))
        return QString::fromStdString(*stored);
    return automatic;
}

void MusicSettings::choose(const QString& tag)
{
    m_center.setPreferred(MusicPlayerIDs::fromRawValue(tag));
}

void MusicSettings::appeared()
{
    for (const MusicPlayer& player : MusicCenter::players()) {
        if (player.scripted())
            m_center.checkAutomation(player.id, false);
    }
    // A player that is not running is marked at once, and that path announces nothing.
    bump();
}

bool MusicSettings::hasCurrent() const
{
    return MusicWidget::lines(m_center).has_value();
}

QString MusicSettings::nowLine() const
{
    std::optional<MusicWidget::Lines> lines = MusicWidget::lines(m_center);
    if (!lines)
        return L(QStringLiteral("没有在放音乐"));
    // Only the parts that exist are joined. A title "A" with an empty sub while paused gives "A ·
    // 已暂停"; a state other than playing or paused adds no word.
    QStringList parts;
    if (!lines->title.isEmpty())
        parts << lines->title;
    if (!lines->sub.isEmpty())
        parts << lines->sub;
    if (lines->state == PlayState::playing)
        parts << L(QStringLiteral("正在播放"));
    else if (lines->state == PlayState::paused)
        parts << L(QStringLiteral("已暂停"));
    // Lines can be present with nothing in them; the text is then the same as with no player.
    if (parts.isEmpty())
        return L(QStringLiteral("没有在放音乐"));
    return parts.join(QStringLiteral(" · "));
}

QString MusicSettings::optionsLine() const
{
    std::optional<MusicWidget::Lines> lines = MusicWidget::lines(m_center);
    if (!lines)
        return L(QStringLiteral("没有在放音乐"));
    return lines->title + QStringLiteral(" · ") + lines->sub;
}
