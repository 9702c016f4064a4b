#include "settings/AITab.h"

#include "settings/ProvidersPane.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/StatsPane.h"
#include "settings/TerminalPane.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/PillPicker.h"

#include <QVBoxLayout>

namespace {

class AIColumn : public WideContent {
public:
    using WideContent::WideContent;
    // The tab keeps one column at every width.
    void setWide(bool) override { }
};

constexpr SettingsPane pages[] = { SettingsPane::providers, SettingsPane::stats, SettingsPane::terminal };

} // namespace

AITab::AITab(SettingsModel& model, QWidget* parent)
    : TabScroll(maxWidth, splitWidth, new AIColumn(parent), parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("aiTab"));
    QWidget* column = content();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    std::vector<PillPicker::Option> options;
    for (SettingsPane pane : pages)
        options.push_back({ int(pane), SettingsPanes::info(pane).title });
    m_picker = new PillPicker(
        std::move(options), int(shownPane(model.pane())),
        [this](const QVariant& value) { m_model.setPane(SettingsPane(value.toInt())); }, column);
    m_picker->setObjectName(QStringLiteral("aiPicker"));
    layout->addWidget(m_picker, 0, Qt::AlignLeft);

    m_pages = new QWidget(column);
    // Only the shown page is visible, so the column is as tall as that page and no taller.
    m_stack = new QVBoxLayout(m_pages);
    m_stack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    layout->addStretch(1);

    connect(&m_model, &SettingsModel::paneChanged, this, &AITab::follow);
    follow();
}

SettingsPane AITab::shownPane(const std::optional<SettingsPane>& pane)
{
    if (pane == SettingsPane::stats || pane == SettingsPane::terminal)
        return *pane;
    return SettingsPane::providers;
}

QWidget* AITab::page(SettingsPane pane) const
{
    auto found = m_made.find(pane);
    return found != m_made.end() ? found->second : nullptr;
}

// The one place the tab's pages are made.
QWidget* AITab::makePage(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::terminal:
        return new TerminalPane(m_model, m_pages);
    case SettingsPane::stats:
        return new StatsPane(m_model, m_pages);
    default:
        return new ProvidersPane(m_model, m_pages);
    }
}

void AITab::follow()
{
    // Other tabs' panes leave the picker where it was: the tab is not on screen then.
    if (m_model.tab() != SettingsTab::ai && m_made.size() > 0)
        return;
    m_current = shownPane(m_model.pane());
    QWidget*& shown = m_made[m_current];
    if (!shown) {
        shown = makePage(m_current);
        m_stack->addWidget(shown);
    }
    // Hide before showing, so a page that goes away is told so before the next one comes.
    for (auto& [pane, made] : m_made) {
        if (made != shown)
            made->hide();
    }
    shown->show();
    m_picker->setSelection(int(m_current));
}

AITab* AITab::make(SettingsModel& model)
{
    // The kit reads the embedded flag and the model from a view's parent when the view is made; the
    // tab content parents its tabs only after making them, so the tab is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* tab = new AITab(model, &staging);
    tab->setParent(nullptr);
    return tab;
}

void AITab::install()
{
    SettingsTabContent::setFactory(SettingsTab::ai, [](SettingsModel& model) -> QWidget* { return make(model); });
}
