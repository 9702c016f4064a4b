#include "widgets/music/MusicCatalog.h"

#include "foundation/L10n.h"

namespace {

struct PlayerText {
    const char16_t* raw;
    const char16_t* name;
    bool localised;
};

// In catalog order.
constexpr std::array<PlayerText, 11> playerTexts = { {
    { u"appleMusic", u"Apple 音乐", true },
    { u"spotify", u"Spotify", false },
    { u"netease", u"网易云音乐", true },
    { u"qqmusic", u"QQ 音乐", true },
    { u"kugou", u"酷狗音乐", true },
    { u"kuwo", u"酷我音乐", true },
    { u"soda", u"汽水音乐", true },
    { u"youtubeMusic", u"YouTube Music", false },
    { u"tidal", u"TIDAL", false },
    { u"amazon", u"Amazon Music", false },
    { u"deezer", u"Deezer", false },
} };

constexpr std::array<QRgb, 11> brandColours = {
    0xFA2D48,
    0x1ED760,
    0xDD001B,
    0x31C27C,
    0x2091F5,
    0xFFB000,
    0x7C5CFF,
    0xFF0000,
    0x56565C,
    0x25D1DA,
    0xA238FF,
};

std::size_t indexOf(MusicPlayerID id)
{
    return static_cast<std::size_t>(id);
}

template <typename Enum, std::size_t N>
std::optional<Enum> parse(const QString& raw, const std::array<const char16_t*, N>& names)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QStringView(names[i]))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

constexpr std::array<const char16_t*, 4> playStateNames = { u"playing", u"paused", u"stopped", u"unknown" };
constexpr std::array<const char16_t*, 3> commandNames = { u"previous", u"playPause", u"next" };
constexpr std::array<const char16_t*, 5> automationNames
    = { u"allowed", u"denied", u"notAsked", u"notRunning", u"unknown" };

// Moves a moving playhead forward; a clock read before the stored moment adds nothing.
double advanced(const NowPlaying& record, double now)
{
    double value = *record.position;
    if (record.state == PlayState::playing && now - record.positionAt >= 0)
        value += now - record.positionAt;
    return value;
}

}

QString MusicPlayerIDs::rawValue(MusicPlayerID id)
{
    return QString::fromUtf16(playerTexts[indexOf(id)].raw);
}

std::optional<MusicPlayerID> MusicPlayerIDs::fromRawValue(const QString& raw)
{
    for (MusicPlayerID id : allCases) {
        if (raw == QStringView(playerTexts[indexOf(id)].raw))
            return id;
    }
    return std::nullopt;
}

QColor MusicPlayerIDs::brand(MusicPlayerID id)
{
    return QColor::fromRgb(brandColours[indexOf(id)]);
}

QColor MusicPlayerIDs::accent(MusicPlayerID id)
{
    const double fraction = id == MusicPlayerID::tidal ? 0.7 : 0.22;
    const QColor from = brand(id);
    auto towardsWhite = [fraction](double component) { return component + (1.0 - component) * fraction; };
    return QColor::fromRgbF(static_cast<float>(towardsWhite(from.redF())),
        static_cast<float>(towardsWhite(from.greenF())), static_cast<float>(towardsWhite(from.blueF())), 1.0f);
}

QString MusicPlayer::name() const
{
    const PlayerText& text = playerTexts[indexOf(id)];
    const QString name = QString::fromUtf16(text.name);
    return text.localised ? L(name) : name;
}

QString PlayStates::rawValue(PlayState state)
{
    return QString::fromUtf16(playStateNames[static_cast<std::size_t>(state)]);
}

std::optional<PlayState> PlayStates::fromRawValue(const QString& raw)
{
    return parse<PlayState>(raw, playStateNames);
}

QString MusicCommands::rawValue(MusicCommand command)
{
    return QString::fromUtf16(commandNames[static_cast<std::size_t>(command)]);
}

std::optional<MusicCommand> MusicCommands::fromRawValue(const QString& raw)
{
    return parse<MusicCommand>(raw, commandNames);
}

QString AutomationStatuses::rawValue(AutomationStatus status)
{
    return QString::fromUtf16(automationNames[static_cast<std::size_t>(status)]);
}

std::optional<AutomationStatus> AutomationStatuses::fromRawValue(const QString& raw)
{
    return parse<AutomationStatus>(raw, automationNames);
}

std::optional<double> NowPlaying::elapsed(double now) const
{
    if (!(duration > 0) || !position)
        return std::nullopt;
    double value = advanced(*this, now);
    if (value < 0)
        value = 0;
    if (value > duration)
        value = duration;
    return value;
}

std::optional<double> NowPlaying::playhead(double now) const
{
    if (!position)
        return std::nullopt;
    double value = advanced(*this, now);
    if (value < 0)
        value = 0;
    if (duration > 0 && value > duration)
        value = duration;
    return value;
}

MusicWatcher& MusicWatcher::shared()
{
    static MusicWatcher watcher;
    return watcher;
}
