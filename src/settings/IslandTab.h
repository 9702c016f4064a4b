#pragma once

#include "settings/IslandCards.h"
#include "settings/kit/TabScroll.h"

#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class PillPicker;
class QBoxLayout;
class QVBoxLayout;
class SettingsModel;
class UserDefaults;
enum class IslandPreviewState;
enum class SettingsPane;

// The sections of the Island tab's settings column; raw values are the case names.
enum class IslandSection { look, interact, link };

namespace IslandSections {
inline constexpr std::array<IslandSection, 3> allCases = { IslandSection::look, IslandSection::interact,
    IslandSection::link };
inline const std::string key = "settings.islandSection";
QString rawValue(IslandSection section);
// Localised now.
QString title(IslandSection section);
// The stored section: exactly "interact" or "link", else the look.
IslandSection stored(const UserDefaults& defaults);
// The section a requested page selects; nothing leaves the section as it is.
std::optional<IslandSection> forPane(std::optional<SettingsPane> pane);
// The cards under the picker, top to bottom; the last one follows the preview state.
std::vector<IslandCard> cards(IslandSection section, IslandPreviewState state);
// The library column's card for a preview state.
IslandCard libraryCard(IslandPreviewState state);
QString stateTitle(IslandPreviewState state);
}

// The body of the Island tab: the settings column (a section picker and the section's cards) and the
// library column (a preview-state picker and the card of that state), side by side from 800 points of
// width, else stacked with the library first. Only the chosen section is stored. Cards come from their
// registered factories; a card without one leaves its place empty. A change of section or preview state
// replaces only the cards that change, on the next turn of the event loop, since the click that asked for
// it often comes from a card being replaced.
class IslandTab : public QWidget {
public:
    static constexpr double maxWidth = 1100;
    static constexpr double splitAt = 800;
    static constexpr int spacing = 16;

    explicit IslandTab(SettingsModel& model, QWidget* parent = nullptr);

    IslandSection section() const { return m_section; }
    // A press of the section picker: stores the section and shows its cards.
    void setSection(IslandSection section);
    // Runs the page-to-section rule for a requested page.
    void followPane(std::optional<SettingsPane> pane);

    TabScroll* scroll() const { return m_scroll; }
    bool wide() const;
    PillPicker* sectionPicker() const { return m_sectionPicker; }
    PillPicker* statePicker() const { return m_statePicker; }
    QWidget* settingsColumn() const { return m_settingsColumn; }
    QWidget* libraryColumn() const { return m_libraryColumn; }
    // The cards placed now, in order; the library column's card last.
    std::vector<IslandCard> placed() const;
    // A placed card's view; null when it is not placed or has no factory.
    QWidget* card(IslandCard card) const;
    // Replaces the cards now rather than on the next turn (what the deferred step runs).
    void settle();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Columns;
    struct Placed {
        IslandCard card;
        QWidget* view;
    };

    void scheduleSettle();
    void place(std::vector<Placed>& placed, const std::vector<IslandCard>& wanted, QVBoxLayout* column, int first);
    void orderFocus();

    SettingsModel& m_model;
    IslandSection m_section;
    TabScroll* m_scroll;
    Columns* m_columns;
    QWidget* m_settingsColumn;
    QWidget* m_libraryColumn;
    QVBoxLayout* m_settingsLayout;
    QVBoxLayout* m_libraryLayout;
    PillPicker* m_sectionPicker;
    PillPicker* m_statePicker;
    std::vector<Placed> m_settingsCards;
    std::vector<Placed> m_libraryCards;
    bool m_settlePending = false;
};
