#include "foundation/SymbolTable.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct Entry {
    std::string_view name;
    std::string_view file; // under resources/symbols, without ".svg"
};

// Symbol names of the island and the settings window, each with the closest icon of the set. Sorted
// by name for the binary search.
constexpr auto entries = std::to_array<Entry>({
    { "airplay.audio", "outline/broadcast" },
    { "app.badge", "outline/app-window" },
    { "applelogo", "filled/brand-apple" },
    { "arrow.clockwise", "outline/rotate-clockwise" },
    { "arrow.counterclockwise", "outline/rotate" },
    { "arrow.down", "outline/arrow-down" },
    { "arrow.down.to.line", "outline/arrow-bar-to-down" },
    { "arrow.triangle.2.circlepath", "outline/refresh" },
    { "arrow.triangle.branch", "outline/git-branch" },
    { "arrow.up", "outline/arrow-up" },
    { "arrow.up.arrow.down", "outline/arrows-sort" },
    { "arrow.up.forward.app", "outline/external-link" },
    { "arrow.up.left.and.arrow.down.right", "outline/arrows-diagonal" },
    { "arrow.uturn.backward.circle.fill", "filled/circle-arrow-left" },
    { "asterisk", "outline/asterisk" },
    { "backward.fill", "filled/player-track-prev" },
    { "battery.25", "filled/battery-1" },
    { "battery.75percent", "filled/battery-3" },
    { "bell", "outline/bell" },
    { "bell.and.waves.left.and.right.fill", "filled/bell-ringing" },
    { "bell.badge.fill", "filled/bell-plus" },
    { "bell.fill", "filled/bell" },
    { "bolt.fill", "filled/bolt" },
    { "bolt.horizontal.circle.fill", "outline/circle-dashed" },
    { "book.fill", "filled/book" },
    { "briefcase", "outline/briefcase" },
    { "bubble.left.and.bubble.right", "outline/messages" },
    { "calendar", "outline/calendar" },
    { "camera.fill", "filled/camera" },
    { "capsule.fill", "filled/capsule-horizontal" },
    { "capsule.portrait", "outline/capsule" },
    { "capsule.portrait.fill", "filled/capsule" },
    { "chart.bar.fill", "outline/chart-bar" },
    { "chart.bar.xaxis", "outline/chart-histogram" },
    { "checklist", "outline/list-check" },
    { "checkmark", "outline/check" },
    { "checkmark.circle", "outline/circle-check" },
    { "checkmark.circle.fill", "filled/circle-check" },
    { "checkmark.shield.fill", "filled/shield-check" },
    { "chevron.left", "outline/chevron-left" },
    { "chevron.left.forwardslash.chevron.right", "outline/code" },
    { "chevron.right", "outline/chevron-right" },
    { "chevron.up.chevron.down", "outline/selector" },
    { "circle", "outline/circle" },
    { "circle.lefthalf.filled", "filled/circle-half-2" },
    { "circle.slash", "outline/ban" },
    { "clock", "outline/clock" },
    { "clock.arrow.circlepath", "outline/history" },
    { "clock.fill", "filled/clock" },
    { "cloud.bolt.rain.fill", "outline/cloud-storm" },
    { "cloud.drizzle.fill", "outline/cloud-rain" },
    { "cloud.fill", "filled/cloud" },
    { "cloud.fog.fill", "outline/cloud-fog" },
    { "cloud.heavyrain.fill", "outline/cloud-rain" },
    { "cloud.moon.fill", "outline/moon" },
    { "cloud.moon.rain.fill", "outline/cloud-rain" },
    { "cloud.rain.fill", "outline/cloud-rain" },
    { "cloud.sleet.fill", "outline/cloud-snow" },
    { "cloud.snow.fill", "outline/cloud-snow" },
    { "cloud.sun", "outline/sun-wind" },
    { "cloud.sun.fill", "outline/sun-wind" },
    { "cloud.sun.rain.fill", "outline/cloud-rain" },
    { "cup.and.saucer.fill", "filled/mug" },
    { "cursorarrow.motionlines", "outline/pointer" },
    { "dial.medium", "outline/gauge" },
    { "display.2", "outline/devices-pc" },
    { "doc", "outline/file" },
    { "doc.fill", "filled/file" },
    { "doc.on.doc", "outline/copy" },
    { "doc.text", "outline/file-text" },
    { "ellipsis", "outline/dots" },
    { "exclamationmark.triangle", "outline/alert-triangle" },
    { "exclamationmark.triangle.fill", "filled/alert-triangle" },
    { "figure.run", "outline/run" },
    { "film", "outline/movie" },
    { "folder.fill", "filled/folder" },
    { "forward.end.fill", "filled/player-skip-forward" },
    { "forward.fill", "filled/player-track-next" },
    { "gauge.medium", "outline/gauge" },
    { "gauge.with.dots.needle.33percent", "outline/dashboard" },
    { "gauge.with.dots.needle.67percent", "outline/brand-speedtest" },
    { "gearshape.fill", "filled/settings" },
    { "graduationcap.fill", "outline/school" },
    { "hand.raised", "outline/hand-stop" },
    { "hand.raised.fill", "outline/hand-stop" },
    { "hand.tap", "outline/hand-finger" },
    { "hand.tap.fill", "outline/hand-finger" },
    { "hifispeaker.2.fill", "filled/device-speaker" },
    { "house.fill", "filled/home" },
    { "info.circle", "outline/info-circle" },
    { "info.circle.fill", "filled/info-circle" },
    { "laptopcomputer", "outline/device-laptop" },
    { "laptopcomputer.and.arrow.down", "outline/device-laptop" },
    { "link", "outline/link" },
    { "list.bullet", "outline/list" },
    { "location.fill", "filled/navigation" },
    { "location.north.line", "outline/navigation-north" },
    { "lock.shield.fill", "filled/shield-lock" },
    { "macwindow.on.rectangle", "outline/app-window" },
    { "mappin.circle.fill", "filled/map-pin" },
    { "message.badge", "outline/message-dots" },
    { "message.fill", "filled/message" },
    { "minus", "outline/minus" },
    { "minus.circle", "outline/circle-minus" },
    { "moon.stars.fill", "outline/moon-stars" },
    { "music.note", "outline/music" },
    { "music.note.list", "outline/playlist" },
    { "note.text", "outline/notes" },
    { "paintbrush.pointed.fill", "outline/brush" },
    { "paintpalette", "outline/palette" },
    { "paperplane.fill", "filled/send" },
    { "pause.fill", "filled/player-pause" },
    { "pawprint", "outline/paw" },
    { "pawprint.circle.fill", "filled/paw" },
    { "pawprint.fill", "filled/paw" },
    { "pencil.line", "outline/pencil" },
    { "person.2.fill", "outline/users" },
    { "person.crop.circle", "outline/user-circle" },
    { "person.crop.square", "outline/user-square" },
    { "phone.bubble.left.fill", "filled/phone-call" },
    { "photo", "outline/photo" },
    { "photo.on.rectangle.angled", "outline/photo" },
    { "pin", "outline/pin" },
    { "pin.fill", "filled/pin" },
    { "play.fill", "filled/player-play" },
    { "plus", "outline/plus" },
    { "plus.app", "outline/square-plus" },
    { "plus.circle.fill", "filled/circle-plus" },
    { "powerplug", "outline/plug" },
    { "rectangle.compress.vertical", "outline/arrows-minimize" },
    { "rectangle.expand.vertical", "outline/arrows-maximize" },
    { "rectangle.lefthalf.inset.filled", "outline/layout-sidebar" },
    { "rectangle.righthalf.inset.filled", "outline/layout-sidebar-right" },
    { "rectangle.split.3x1", "outline/layout-columns" },
    { "rectangle.split.3x1.fill", "filled/layout-columns" },
    { "rectangle.topthird.inset.filled", "outline/layout-navbar" },
    { "scope", "outline/focus-2" },
    { "slider.horizontal.3", "outline/adjustments-horizontal" },
    { "sparkle", "filled/sparkle" },
    { "sparkles", "filled/sparkles" },
    { "sparkles.rectangle.stack", "outline/sparkles" },
    { "speaker.fill", "filled/volume-4" },
    { "speaker.slash.fill", "outline/volume-off" },
    { "speaker.wave.1.fill", "outline/volume-2" },
    { "speaker.wave.2.fill", "outline/volume" },
    { "speaker.wave.3.fill", "outline/volume" },
    { "speedometer", "outline/gauge" },
    { "square.and.pencil", "outline/edit" },
    { "square.grid.2x2", "outline/layout-grid" },
    { "square.grid.2x2.fill", "filled/layout-grid" },
    { "square.grid.3x2", "outline/layout-grid" },
    { "square.grid.3x3", "outline/grid-dots" },
    { "square.grid.3x3.fill", "outline/grid-dots" },
    { "square.resize", "outline/resize" },
    { "square.stack.3d.up", "outline/stack-2" },
    { "square.stack.3d.up.fill", "filled/stack-2" },
    { "star.fill", "filled/star" },
    { "sum", "outline/sum" },
    { "sun.max", "outline/sun" },
    { "sun.max.fill", "filled/sun" },
    { "sun.min.fill", "filled/sun-low" },
    { "terminal", "outline/terminal-2" },
    { "terminal.fill", "filled/terminal-2" },
    { "text.bubble", "outline/message-2" },
    { "text.quote", "outline/quote" },
    { "textformat.size", "outline/text-size" },
    { "thermometer.medium", "outline/temperature" },
    { "thermometer.sun", "outline/temperature-sun" },
    { "thermometer.variable", "outline/temperature" },
    { "timer", "outline/alarm" },
    { "trash", "outline/trash" },
    { "tray", "outline/inbox" },
    { "tray.fill", "filled/inbox" },
    { "tray.full.fill", "filled/inbox" },
    { "water.waves", "outline/ripple" },
    { "waveform.path", "outline/wave-sine" },
    { "wifi", "outline/wifi" },
    { "wrench.and.screwdriver", "outline/tool" },
    { "xmark", "outline/x" },
    { "xmark.circle.fill", "filled/circle-x" },
});

static_assert(
    std::is_sorted(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; }));

}

std::optional<QString> symbolResource(QStringView name)
{
    QByteArray key = name.toUtf8();
    std::string_view wanted(key.constData(), size_t(key.size()));
    auto it = std::lower_bound(
        entries.begin(), entries.end(), wanted, [](const Entry& e, std::string_view n) { return e.name < n; });
    if (it == entries.end() || it->name != wanted)
        return std::nullopt;
    return QStringLiteral(":/symbols/") + QLatin1String(it->file.data(), qsizetype(it->file.size()))
        + QStringLiteral(".svg");
}

bool symbolIsOutline(QStringView name)
{
    auto path = symbolResource(name);
    return path && path->startsWith(QStringLiteral(":/symbols/outline/"));
}

std::vector<QString> knownSymbols()
{
    std::vector<QString> names;
    names.reserve(entries.size());
    for (const auto& e : entries)
        names.push_back(QString::fromLatin1(e.name.data(), qsizetype(e.name.size())));
    return names;
}
