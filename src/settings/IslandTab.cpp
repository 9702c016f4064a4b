#include "settings/IslandTab.h"

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "settings/kit/PillPicker.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPointer>
#include <QTimer>
#include <algorithm>

// MARK: - Sections

namespace IslandSections {

QString rawValue(IslandSection section)
{
    switch (section) {
    case IslandSection::look:
        return QStringLiteral("look");
    case IslandSection::interact:
        return QStringLiteral("interact");
    case IslandSection::link:
        return QStringLiteral("link");
    }
    return {};
}

QString title(IslandSection section)
{
    switch (section) {
    case IslandSection::look:
        return L(QStringLiteral("外形"));
    case IslandSection::interact:
        return L(QStringLiteral("交互"));
    case IslandSection::link:
        return L(QStringLiteral("联动"));
    }
    return {};
}

IslandSection stored(const UserDefaults& defaults)
{
    // A wrong-typed value reads as nothing; neither is rewritten.
    const std::optional<std::string> value = defaults.string(key);
    if (value == "interact")
        return IslandSection::interact;
    if (value == "link")
        return IslandSection::link;
    return IslandSection::look;
}

std::optional<IslandSection> forPane(std::optional<SettingsPane> pane)
{
    if (!pane)
        return std::nullopt;
    switch (*pane) {
    case SettingsPane::island:
        return IslandSection::interact;
    case SettingsPane::compact:
    case SettingsPane::appearance:
        return IslandSection::look;
    case SettingsPane::activity:
    case SettingsPane::fileShelf:
    case SettingsPane::cat:
        return IslandSection::link;
    default:
        return std::nullopt;
    }
}

std::vector<IslandCard> cards(IslandSection section, IslandPreviewState state)
{
    const bool hover = state == IslandPreviewState::hover;
    switch (section) {
    case IslandSection::look:
        return { IslandCard::islandLook, IslandCard::islandStyle, IslandCard::background,
            hover ? IslandCard::bandSize : IslandCard::compactSize };
    case IslandSection::interact:
        return { IslandCard::expandMethod, IslandCard::animation, IslandCard::runtimeSettings,
            hover ? IslandCard::bandSize : IslandCard::size };
    case IslandSection::link:
        return { IslandCard::activitySettings, IslandCard::fileShelf, IslandCard::catPane };
    }
    return {};
}

IslandCard libraryCard(IslandPreviewState state)
{
    switch (state) {
    case IslandPreviewState::collapsed:
        return IslandCard::compactIcons;
    case IslandPreviewState::hover:
        return IslandCard::bandSettings;
    case IslandPreviewState::expanded:
        return IslandCard::expandedLibrary;
    }
    return IslandCard::expandedLibrary;
}

QString stateTitle(IslandPreviewState state)
{
    switch (state) {
    case IslandPreviewState::collapsed:
        return L(QStringLiteral("紧凑态"));
    case IslandPreviewState::hover:
        return L(QStringLiteral("悬停带"));
    case IslandPreviewState::expanded:
        return L(QStringLiteral("展开态"));
    }
    return {};
}

}

// MARK: - Columns

// The two columns side by side with equal shares of the width, or stacked with the library first. The
// columns move between layouts; they are never rebuilt.
class IslandTab::Columns final : public WideContent {
public:
    Columns(QWidget* settings, QWidget* library)
        : m_settings(settings)
        , m_library(library)
    {
        setObjectName(QStringLiteral("islandColumns"));
        settings->setParent(this);
        library->setParent(this);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        arrange();
    }

    bool wide() const { return m_wide; }
    std::function<void()> onArranged;

    void setWide(bool wide) override
    {
        if (wide == m_wide && layout())
            return;
        m_wide = wide;
        arrange();
    }

private:
    void arrange()
    {
        delete layout();
        // Side by side the columns share the width equally whatever their cards would like.
        for (QWidget* column : { m_settings, m_library }) {
            QSizePolicy policy = column->sizePolicy();
            policy.setHorizontalPolicy(m_wide ? QSizePolicy::Ignored : QSizePolicy::Preferred);
            column->setSizePolicy(policy);
        }
        QBoxLayout* box;
        if (m_wide) {
            box = new QHBoxLayout(this);
            box->addWidget(m_settings, 1, Qt::AlignTop);
            box->addWidget(m_library, 1, Qt::AlignTop);
        } else {
            box = new QVBoxLayout(this);
            box->addWidget(m_library);
            box->addWidget(m_settings);
        }
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(IslandTab::spacing);
        updateGeometry();
        if (onArranged)
            onArranged();
    }

    QWidget* m_settings;
    QWidget* m_library;
    bool m_wide = false;
};

// MARK: - Tab

namespace {

QVBoxLayout* columnLayout(QWidget* column)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(IslandTab::spacing);
    return layout;
}

}

IslandTab::IslandTab(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_section(IslandSections::stored(model.defaults()))
{
    setObjectName(QStringLiteral("islandTabBody"));

    m_settingsColumn = new QWidget;
    m_settingsColumn->setObjectName(QStringLiteral("settingsColumn"));
    m_settingsLayout = columnLayout(m_settingsColumn);
    std::vector<PillPicker::Option> sections;
    for (IslandSection s : IslandSections::allCases)
        sections.push_back({ IslandSections::rawValue(s), IslandSections::title(s) });
    m_sectionPicker = new PillPicker(sections, IslandSections::rawValue(m_section), [this](const QVariant& value) {
        for (IslandSection s : IslandSections::allCases) {
            if (IslandSections::rawValue(s) == value.toString())
                setSection(s);
        }
    });
    m_sectionPicker->setObjectName(QStringLiteral("sectionPicker"));
    m_settingsLayout->addWidget(m_sectionPicker, 0, Qt::AlignLeft);

    m_libraryColumn = new QWidget;
    m_libraryColumn->setObjectName(QStringLiteral("libraryColumn"));
    m_libraryLayout = columnLayout(m_libraryColumn);
    std::vector<PillPicker::Option> states;
    for (IslandPreviewState s :
        { IslandPreviewState::collapsed, IslandPreviewState::hover, IslandPreviewState::expanded })
        states.push_back({ IslandPreviewStates::rawValue(s), IslandSections::stateTitle(s) });
    m_statePicker
        = new PillPicker(states, IslandPreviewStates::rawValue(m_model.previewState()), [this](const QVariant& value) {
              for (IslandPreviewState s :
                  { IslandPreviewState::collapsed, IslandPreviewState::hover, IslandPreviewState::expanded }) {
                  if (IslandPreviewStates::rawValue(s) == value.toString())
                      m_model.setPreviewState(s);
              }
          });
    m_statePicker->setObjectName(QStringLiteral("statePicker"));
    m_libraryLayout->addWidget(m_statePicker, 0, Qt::AlignLeft);

    m_columns = new Columns(m_settingsColumn, m_libraryColumn);
    m_columns->onArranged = [this] { orderFocus(); };
    m_scroll = new TabScroll(maxWidth, splitAt, m_columns, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_scroll);

    connect(&m_model, &SettingsModel::paneChanged, this, [this] { followPane(m_model.pane()); });
    connect(&m_model, &SettingsModel::previewStateChanged, this, [this] {
        m_statePicker->setSelection(IslandPreviewStates::rawValue(m_model.previewState()));
        scheduleSettle();
    });
    // The cards are made once the tab stands in the window, so that they find its settings context.
    scheduleSettle();
}

bool IslandTab::wide() const
{
    return m_columns->wide();
}

void IslandTab::setSection(IslandSection section)
{
    m_model.defaults().setString(IslandSections::key, IslandSections::rawValue(section).toStdString());
    m_sectionPicker->setSelection(IslandSections::rawValue(section));
    if (section == m_section)
        return;
    m_section = section;
    scheduleSettle();
}

void IslandTab::followPane(std::optional<SettingsPane> pane)
{
    if (std::optional<IslandSection> section = IslandSections::forPane(pane))
        setSection(*section);
}

void IslandTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming on screen is when the requested page picks the section.
    followPane(m_model.pane());
    if (m_settlePending)
        settle();
}

void IslandTab::scheduleSettle()
{
    if (m_settlePending)
        return;
    m_settlePending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_settlePending)
            settle();
    });
}

std::vector<IslandCard> IslandTab::placed() const
{
    std::vector<IslandCard> list;
    for (const Placed& p : m_settingsCards)
        list.push_back(p.card);
    for (const Placed& p : m_libraryCards)
        list.push_back(p.card);
    return list;
}

QWidget* IslandTab::card(IslandCard card) const
{
    for (const auto* list : { &m_settingsCards, &m_libraryCards }) {
        for (const Placed& p : *list) {
            if (p.card == card)
                return p.view;
        }
    }
    return nullptr;
}

void IslandTab::settle()
{
    m_settlePending = false;
    const IslandPreviewState state = m_model.previewState();
    std::vector<IslandCard> wanted = IslandSections::cards(m_section, state);
    place(m_settingsCards, wanted, m_settingsLayout, 1);
    place(m_libraryCards, { IslandSections::libraryCard(state) }, m_libraryLayout, 1);
    orderFocus();
}

// Keeps the views of cards that stay, makes the new ones and lets the others go, then lays them out in
// the wanted order after the column's first `first` items.
void IslandTab::place(
    std::vector<Placed>& placed, const std::vector<IslandCard>& wanted, QVBoxLayout* column, int first)
{
    std::vector<Placed> next;
    QWidget* host = column->parentWidget();
    for (IslandCard card : wanted) {
        auto kept = std::find_if(placed.begin(), placed.end(), [card](const Placed& p) { return p.card == card; });
        if (kept != placed.end()) {
            next.push_back(*kept);
            placed.erase(kept);
            continue;
        }
        if (QWidget* view = IslandCards::make(card, m_model, host)) {
            view->setParent(host);
            next.push_back({ card, view });
        }
    }
    // Each card shown in a shown column would lay out the column and every layout above it again: the
    // column is laid out once, when all its cards stand in it.
    column->setEnabled(false);
    for (const Placed& gone : placed) {
        column->removeWidget(gone.view);
        gone.view->hide();
        gone.view->deleteLater();
    }
    for (const Placed& p : next)
        column->removeWidget(p.view);
    int index = first;
    const int width = host->contentsRect().width();
    for (const Placed& placed : next) {
        QWidget* view = placed.view;
        column->insertWidget(index++, view);
        // A new card lays itself out as it is shown: at the column's width, that work is the one the
        // column's layout then asks for, not one at a child's first size thrown away.
        if (view->isHidden() && width > 0)
            view->resize(width, view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height());
        view->show();
    }
    column->setEnabled(true);
    column->invalidate();
    placed = std::move(next);
}

// Tab goes through the columns in the order they stand: the settings column first when side by side,
// the library first when stacked; inside a column, its picker, then each card's controls.
void IslandTab::orderFocus()
{
    if (!m_settingsLayout)
        return;
    auto focusable = [](QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->isWindow(); };
    // Items in the column's order (cards come and go, so the order of children is not theirs), each
    // item's controls in its own order.
    auto chain = [&focusable](QWidget* column, std::vector<QWidget*>& out) {
        QLayout* layout = column->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* item = layout->itemAt(i)->widget();
            if (!item)
                continue;
            if (focusable(item))
                out.push_back(item);
            for (QWidget* w : item->findChildren<QWidget*>()) {
                if (focusable(w))
                    out.push_back(w);
            }
        }
    };
    std::vector<QWidget*> order;
    const bool side = m_columns->wide();
    chain(side ? m_settingsColumn : m_libraryColumn, order);
    chain(side ? m_libraryColumn : m_settingsColumn, order);
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
