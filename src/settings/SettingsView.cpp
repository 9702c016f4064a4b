#include "settings/SettingsView.h"

#include "settings/SettingsAppearance.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsRail.h"
#include "settings/SettingsTabContent.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/KitContext.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

SettingsView::PreviewFactory& previewFactory()
{
    static SettingsView::PreviewFactory factory;
    return factory;
}

} // namespace

void SettingsView::setPreviewFactory(PreviewFactory factory)
{
    previewFactory() = std::move(factory);
}

SettingsView::SettingsView(SettingsModel& model, SettingsAppearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_appearance(appearance)
{
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(880, 600);
    setFocusPolicy(Qt::NoFocus);
    // The context first, so every view made below finds the model and the scheme.
    applyContext();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new SettingsRail(model, this);
    row->addWidget(m_rail);

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("settingsColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (const PreviewFactory& make = previewFactory()) {
        m_preview = make(model);
        if (m_preview)
            column->addWidget(m_preview);
    }
    m_content = new SettingsTabContent(model, m_column);
    // Pages below the tabs take the embedded layout.
    SettingsContext embedded = settingsContext(this);
    embedded.embedded = true;
    setSettingsContext(m_content, embedded);
    column->addWidget(m_content, 1);
    row->addWidget(m_column, 1);
    HoverPanelHost::install(m_column);

    connect(&m_appearance, &SettingsAppearance::schemeChanged, this, [this] { applyContext(); });
    connect(&m_model, &SettingsModel::paneChanged, this, [this] { follow(); });
    follow();
}

void SettingsView::applyContext()
{
    SettingsContext context { m_appearance.scheme(), false, &m_model };
    setSettingsContext(this, context);
    if (m_content) {
        context.embedded = true;
        setSettingsContext(m_content, context);
    }
}

void SettingsView::follow()
{
    if (m_preview)
        m_preview->setVisible(SettingsTabs::showsPreview(m_model.tab()));
}
