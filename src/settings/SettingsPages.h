#pragma once

#include "widgets/SettingsPane.h"

#include <QColor>
#include <QString>
#include <array>
#include <optional>

// The groups the pages belong to.
enum class SettingsSection {
    overview,
    island,
    widgets,
    ai,
    system,
};

// The five tabs of the window's left rail; raw values are the case names.
enum class SettingsTab {
    island,
    widgets,
    ai,
    notify,
    general,
};

namespace SettingsTabs {
inline constexpr std::array<SettingsTab, 5> allCases = {
    SettingsTab::island,
    SettingsTab::widgets,
    SettingsTab::ai,
    SettingsTab::notify,
    SettingsTab::general,
};
QString rawValue(SettingsTab tab);
std::optional<SettingsTab> fromRawValue(const QString& raw);
// Only the island and widgets tabs show the live island preview above their content.
bool showsPreview(SettingsTab tab);
// The tab that holds a page; no page is the island tab.
SettingsTab of(std::optional<SettingsPane> pane);
// The rail's columns: the page a press of the tab's button opens, its symbol, its localised title.
SettingsPane firstPage(SettingsTab tab);
QString railSymbol(SettingsTab tab);
QString railTitle(SettingsTab tab);
}

// What a page's header shows.
struct PageSpec {
    QString title;
    QString subtitle;
    QString symbol;
    QColor tint;
    SettingsSection section = SettingsSection::overview;

    bool operator==(const PageSpec&) const = default;
};

namespace SettingsPanes {
// Built on every call: the texts are localised now, so they follow a language switch at once.
PageSpec info(SettingsPane pane);
}

// The platform's standard purple and blue, in sRGB.
namespace SystemColor {
QColor purple();
QColor blue();
}
