#include "island/IslandPreferences.h"

#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "foundation/RuntimePrefs.h"
#include "foundation/TextMeasure.h"
#include "island/DevToolsPort.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/IslandGeometry.h"
#include "island/IslandHorizontalOffset.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "platform/NotificationCenter.h"
#include "platform/NumberText.h"
#include "platform/ScreenState.h"
#include "platform/UserDefaults.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}

IslandPreferences::IslandPreferences(const ScreenState* screen)
    : m_screen(screen)
{
}

const ScreenState& IslandPreferences::screen() const
{
    return m_screen ? *m_screen : ScreenState::shared();
}

void IslandPreferences::load(IslandController& c)
{
    m_state.signature = QString::fromStdString(IslandPrefs::signature(c.defaults()));
    m_state.behavior = IslandBehavior::load(c.defaults());
    askBehaviorFrames(c);
}

bool IslandPreferences::adoptSignature(const QString& signature)
{
    if (signature == m_state.signature)
        return false;
    m_state.signature = signature;
    return true;
}

void IslandPreferences::useBehavior(IslandController& c, const IslandBehavior& behavior)
{
    m_state.behavior = behavior;
    askBehaviorFrames(c);
}

void IslandPreferences::capWidth(IslandController& c, std::optional<double> width)
{
    m_state.debugMaxWidth = width;
    c.requests().request(Need::layout);
}

void IslandPreferences::askBehaviorFrames(IslandController& c)
{
    c.requests().request(Need::open);
    c.requests().request(Need::layout);
}

QString IslandPreferences::behaviorLine(const IslandBehavior& b)
{
    // A width that is not a finite number is no limit at all: written like an unset one.
    QString maxWidth = b.maxWidth && std::isfinite(*b.maxWidth)
        ? QString::number(static_cast<qint64>(std::trunc(*b.maxWidth)))
        : QStringLiteral("auto");
    return QStringLiteral("island behavior hover=") + (b.hoverExpand ? u'1' : u'0') + u'/' + decimalQText(b.hoverDelay)
        + QStringLiteral(" click=") + (b.clickExpand ? u'1' : u'0') + QStringLiteral(" speed=")
        + ExpandSpeeds::rawValue(b.speed) + QStringLiteral(" maxW=") + maxWidth + QStringLiteral(" maxH=")
        + decimalQText(b.maxHeightRatio);
}

void IslandPreferences::prefsChanged(IslandController& c, const QString& change)
{
    Prefs& prefs = c.prefs();

    if (change == QStringLiteral("language")) {
        TextCaches::clear();
        c.logInput(QStringLiteral("language -> ") + AppLanguages::rawValue(L10n::resolved())
            + QStringLiteral(" (choice ") + AppLanguages::rawValue(L10n::choice()) + u')');
        c.notices().applyChatSlot(c);
    } else if (change == QStringLiteral("provider")) {
        // The shared quota board follows the list once, from the primary's own observer.
        QStringList names;
        for (ProviderID provider : prefs.quotaProviders())
            names << ProviderIDs::rawValue(provider);
        c.logInput(QStringLiteral("quota providers -> ") + names.join(u','));
    } else if (change == QStringLiteral("background")) {
        c.chrome().applyBackground(c, prefs.background());
    } else if (change == QStringLiteral("style") || change == QStringLiteral("pet")) {
        applyChromePrefs(c);
    } else if (change == QStringLiteral("notices")) {
        // Switching notices on changes nothing shown; switching them off clears the one showing.
        if (!prefs.notices())
            c.notices().dismiss(c, c.now());
    } else if (change == QStringLiteral("wechat")) {
        c.notices().applyChatSlot(c);
    } else if (change == QStringLiteral("island")) {
        useBehavior(c, IslandBehavior::load(c.defaults()));
        reconcileBandScroll(c, true);
        c.logInput(behaviorLine(m_state.behavior));
    }

    c.layout().refreshLayout(c);
    c.repaintInFull();
    c.canvas()->setNeedsDisplay();
    c.clearOnNextRepaint(c.canvas()->bounds());
    c.devtools().publishGeometry(c);
}

void IslandPreferences::refreshRuntimeSettings(IslandController& c)
{
    useBehavior(c, IslandBehavior::load(c.prefs().defaults()));
    c.input().placeAt(c, storedHorizontalOffset(c.defaults(), c.notch()));
    c.band().refreshActivitySettings(c);
    c.layout().refreshLayout(c);
    reconcileBandScroll(c, true);
    c.layout().snapShownFrames(c);
    c.widgetSnapshot().dropCache(c);
    c.repaintInFull();
    c.canvas()->setNeedsDisplay();
    // Posted even when nothing changed: listeners re-read rather than compare.
    if (NotificationCenter* center = c.center())
        center->post(RuntimePrefs::didChange, &c);
}

void IslandPreferences::applyChromePrefs(IslandController& c)
{
    Prefs& prefs = c.prefs();
    c.cat().setCatOn(c, prefs.catOn());
    IslandStyle style = prefs.style();
    bool border = prefs.border();
    bool hoverGlow = prefs.hoverGlow();
    c.chrome().apply(c, style, border, hoverGlow, c.cat().catOn(), c.window()->devicePixelRatioF());
    c.chrome().setCatState(c, c.cat().catState(), ReduceMotion::on());
    c.cat().refreshCatLabel(c);
    c.logInput(QStringLiteral("chrome style=") + IslandStyles::rawValue(style) + QStringLiteral(" border=")
        + yesNo(border) + QStringLiteral(" hoverGlow=") + yesNo(hoverGlow) + QStringLiteral(" cat=")
        + yesNo(c.cat().catOn()));
}

void IslandPreferences::reconcileBandScroll(IslandController& c, bool reset)
{
    IslandBand& band = c.band();
    const bool fitContent = IslandPrefs::widthMode(c.defaults()) == IslandPrefs::WidthMode::fitContent;

    double maximum = 0;
    if (!fitContent) {
        double scale = band.bandScale(c);
        if (!std::isfinite(scale))
            scale = 1;
        double content = std::max(IslandLayout::bandWidth(band.bandItems(c), scale), c.input().contentWidth());
        double limit = IslandGeometry::panelSize(c).width - 20;
        if (m_state.behavior.maxWidth && *m_state.behavior.maxWidth < limit)
            limit = *m_state.behavior.maxWidth;
        limit = std::min(limit, 640.0);
        maximum = std::max(content - limit, 0.0);
    }
    if (!band.fitScroll(c, maximum, reset, fitContent))
        return;
    c.widgetSnapshot().dropCache(c);
    c.repaintInFull();
}

void IslandPreferences::musicChanged(IslandController& c)
{
    c.band().syncMusicEar(c);
    c.layout().refreshLayout(c);
    c.repaintInFull();
    c.canvas()->setNeedsDisplay();
    c.input().refreshSettings(c);
    c.devtools().publishGeometry(c);
}

void IslandPreferences::updateWidgetVisibility(IslandController& c)
{
    const ScreenState& state = screen();
    bool shows = c.window()->isVisible() && !c.motion().hiddenByRuntime() && c.open().wantsOpen()
        && c.open().progress() >= 1 && !c.editor().editing() && !state.unavailable();
    std::set<WidgetKind> kinds;
    if (shows) {
        for (const auto& [kind, placement] : c.layout().result().placements)
            kinds.insert(kind);
    }
    c.layout().showWidgets(c.requests(), std::move(kinds));
    // Visibility is global: a widget stays visible while any island shows it fully open.
    c.publishWidgetVisibility();
}
