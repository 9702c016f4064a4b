/*
 * Builds the page for the selected widget kind and swaps it when the selection moves to another
 * kind. One shared table maps kinds to pane factories: setPane fills it, pane reads it with a
 * placement card as fallback, and rebuild asks pane for the last section of the page. A provider
 * change takes a shorter path and rewrites only the summary text. Registering a factory redraws
 * nothing, so it has to happen before the page that needs it is built.
 */
#include "settings/WidgetDetail.h"

#include "foundation/L10n.h"
#include "settings/SettingsModel.h"
#include "settings/SkinThumbnailCache.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/WidgetSettings.h"
#include "settings/WidgetSkinPicker.h"
#include "settings/kit/Brand.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/SettingsCard.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <exception>

namespace {

// The function-local static is built on the first call, so setPane can run during another file's
// static initialisation whatever the order. A kind's numeric value is its index here, so the
// values must stay within 0 and the size of allCases minus one.
std::array<WidgetDetail::PaneFactory, WidgetKinds::allCases.size()>& panes()
{
    static std::array<WidgetDetail::PaneFactory, WidgetKinds::allCases.size()> table;
    return table;
}

}

void WidgetDetail::setPane(WidgetKind kind, PaneFactory factory)
{
    panes()[std::size_t(kind)] = std::move(factory);
}

QWidget* WidgetDetail::pane(WidgetKind kind, SettingsModel& model)
{
    // A kind with nothing registered holds an empty std::function, which tests false and goes
    // straight to the placement card. A null result or an exception is logged and ends there too.
    if (const PaneFactory& make = panes()[std::size_t(kind)]) {
        try {
            if (QWidget* made = make(model))
                return made;
            qWarning().noquote() << "settings: no pane made for" << WidgetKinds::rawValue(kind)
                                 << "- showing its placement card";
        } catch (const std::exception& error) {
            qWarning().noquote() << "settings: the pane of" << WidgetKinds::rawValue(kind)
                                 << "failed:" << error.what() << "- showing its placement card";
        } catch (...) {
            qWarning().noquote() << "settings: the pane of" << WidgetKinds::rawValue(kind)
                                 << "failed - showing its placement card";
        }
    }
    return new WidgetPlacementCard(model, kind);
}

WidgetDetail::WidgetDetail(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(model.selectedWidget())
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // A signal for the kind already shown is ignored, which keeps the current page and the state
    // of its controls.
    connect(&m_model, &SettingsModel::selectedWidgetChanged, this, [this] {
        if (m_model.selectedWidget() != m_kind)
            rebuild();
    });
    connect(&m_model, &SettingsModel::providerChanged, this, [this] {
        if (m_summary)
            m_summary->setText(WidgetSettings::summary(m_kind, WidgetSettings::followedProviders(m_model)));
    });
    rebuild();
}

void WidgetDetail::rebuild()
{
    m_kind = m_model.selectedWidget();
    if (m_page) {
        // The old page may be the sender of the change that got us here; it goes at the next turn.
        m_column->removeWidget(m_page);
        // Leaving the layout does not hide a widget: the old page stays a child of this one until
        // deleteLater takes effect, and would remain visible along with the new page.
        m_page->hide();
        m_page->deleteLater();
    }
    // These two sections are optional, so their pointers are cleared first; a kind without them
    // would otherwise hand out widgets of the page being deleted. Title, summary and pane are
    // assigned on every rebuild.
    m_picker = nullptr;
    m_options = nullptr;

    m_page = new QWidget;
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);

    // 1. The header.
    const IslandWidget& widget = WidgetRegistry::widget(m_kind);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(widget.symbol(), WidgetTint::color(m_kind), 40, true), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new KitLabel(widget.title(), Brand::heading(), TextRole::primary);
    m_summary = new KitLabel(WidgetSettings::summary(m_kind, WidgetSettings::followedProviders(m_model)), TextStyle::callout(),
        TextRole::secondary, KitLabel::Lines::wrap);
    // At most two lines; a longer summary is cut rather than pushing the page down. Two lines as they are
    // laid out: a line of Chinese or Japanese, drawn in a fallback font, stands taller than one of Latin.
    m_summary->setMaximumHeight(int(std::ceil(QFontMetricsF(TextStyle::callout())
                                                  .boundingRect(QRectF(0, 0, 10000, 10000), Qt::TextWordWrap,
                                                      QStringLiteral("Hg\u56fd\u3042\uae00\nHg\u56fd\u3042\uae00"))
                                                  .height())));
    texts->addWidget(m_title);
    texts->addWidget(m_summary);
    header->addLayout(texts, 1);
    page->addLayout(header);

    // 2. The skin picker.
    const auto& skinnable = WidgetSkinCatalog::kinds();
    if (std::find(skinnable.begin(), skinnable.end(), m_kind) != skinnable.end()) {
        m_picker = new WidgetSkinPicker(m_kind, m_model.defaults(), SkinThumbnailCache::shared());
        page->addWidget(m_picker);
    }

    // 3. The options card.
    if (QWidget* options = WidgetSettings::detail(m_kind, m_model)) {
        auto* card = new SettingsCard({ L(QStringLiteral("选项")), QStringLiteral("slider.horizontal.3"), std::nullopt,
            nullptr });
        card->addRow(options);
        m_options = card;
        page->addWidget(card);
    }

    // 4. The pane.
    m_pane = pane(m_kind, m_model);
    page->addWidget(m_pane);

    // The page has no parent until this call, which makes it a child of this widget and so ties
    // its lifetime to it.
    m_column->addWidget(m_page);
}
