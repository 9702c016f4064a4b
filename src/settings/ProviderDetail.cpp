/*
 * Keeps a stack of quota blocks in step with the model's readings. The constructor builds the
 * fixed frame, connects two model signals to update and runs it once. From then on update compares
 * the new readings with those stored in m_blocks, reuses the widgets of equal ones, builds the
 * rest through lineBlock, deletes what is left over and finally corrects the order in the layout.
 */
#include "settings/ProviderDetail.h"

#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "quota/QuotaLook.h"
#include "settings/ClaudeBridgeRows.h"
#include "settings/ProviderRow.h"
#include "settings/QuotaRing.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A labelled value on one line: the label leading, the value trailing in the secondary colour. The
// kit's wrapping row would break a short date across two lines.
QWidget* labeled(const QString& label, const QString& value, const QString& name)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* title = new KitLabel(label, TextStyle::body(), TextRole::primary);
    title->setObjectName(QStringLiteral("label"));
    layout->addWidget(title, 0);
    auto* shown = new KitLabel(value, TextStyle::body(), TextRole::secondary);
    shown->setObjectName(QStringLiteral("value"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the value all the width the label leaves, so its right alignment reaches
    // the row's trailing edge.
    layout->addWidget(shown, 1);
    return row;
}

} // namespace

ProviderDetail::ProviderDetail(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("providerDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    // The blocks get a container of their own, so layout positions in update start at 0 and the
    // whole group can be hidden at once.
    auto* blocks = new QWidget;
    m_blockLayout = new QVBoxLayout(blocks);
    m_blockLayout->setContentsMargins(0, 0, 0, 0);
    m_blockLayout->setSpacing(11);
    column->addWidget(blocks);

    m_bridge = new ClaudeBridgeRows(model);
    column->addWidget(m_bridge);

    auto* refreshRow = new QWidget;
    auto* row = new QHBoxLayout(refreshRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_refresh = new PillButton(L(QStringLiteral("立即刷新")), PillButton::Form::prominent);
    m_refresh->setObjectName(QStringLiteral("refreshQuota"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_model.refreshQuota(); });
    row->addWidget(m_refresh);
    column->addWidget(refreshRow);

    // The name update hides QWidget::update in this class, so this connects the rebuilding method
    // and not a repaint.
    connect(&m_model, &SettingsModel::quotaLinesChanged, this, &ProviderDetail::update);
    connect(&m_model, &SettingsModel::quotaProvidersChanged, this, &ProviderDetail::update);
    // The first fill comes last because update uses m_blockLayout and m_bridge.
    update();
}

QString ProviderDetail::mainPercent(const QuotaSnapshot& snapshot)
{
    // A negative percentExact means it is unknown: -1 with a percent of 40 shows 40, while an
    // exact 0 is a real value and is shown as such.
    return quotaPercentText(snapshot.percentExact >= 0 ? snapshot.percentExact : double(snapshot.percent));
}

QString ProviderDetail::longDate(const QDateTime& moment)
{
    return QuotaLook::date(moment, QStringLiteral("yMMMdHHmm"));
}

QString ProviderDetail::shortDate(const QDateTime& moment)
{
    return QuotaLook::date(moment, QStringLiteral("MMMdHHmm"));
}

QString ProviderDetail::windowValue(const QuotaWindow& window)
{
    QString value = quotaPercentText(window.usedPercent);
    if (window.resetsAt)
        value += QStringLiteral(" · ") + L10n::format(QStringLiteral("%@ 重置"), { shortDate(*window.resetsAt) });
    return value;
}

QWidget* ProviderDetail::lineBlock(const QuotaReading& reading)
{
    // update filters such readings out first, so a stored block starts out non-null. It depends on
    // that, since a null block there marks one already taken over.
    if (!reading.snapshot)
        return nullptr;
    const QuotaSnapshot& s = *reading.snapshot;
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("quotaBlock.") + ProviderIDs::rawValue(reading.provider));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new KitLabel(
        ProviderRow::displayName(reading.provider), systemFont(13, FontWeight::semibold), TextRole::primary));

    auto* ringRow = new QWidget;
    auto* ring = new QHBoxLayout(ringRow);
    ring->setContentsMargins(0, 0, 0, 0);
    ring->setSpacing(14);
    // The ring takes the whole-number percent, even when the row beside it shows the exact one.
    ring->addWidget(new QuotaRing(s.percent, 56), 0, Qt::AlignVCenter);
    auto* values = new QVBoxLayout;
    values->setSpacing(6);
    values->addWidget(labeled(L10n::windowCaption(s.windowMinutes), mainPercent(s), QStringLiteral("mainWindow")));
    // An unknown reset time keeps its row and shows a dash, while an unknown subscription end
    // leaves its row out.
    values->addWidget(labeled(L(QStringLiteral("重置时间")), s.resetDate ? longDate(*s.resetDate) : QStringLiteral("—"),
        QStringLiteral("resetTime")));
    if (s.subscriptionEnds)
        values->addWidget(
            labeled(L(QStringLiteral("订阅到期")), longDate(*s.subscriptionEnds), QStringLiteral("subscriptionEnds")));
    ring->addLayout(values, 1);
    column->addWidget(ringRow);

    if (reading.stale) {
        auto* note = new KitLabel(L(QStringLiteral("读到了，但是数据有点旧")), TextStyle::caption(), TextRole::fixed);
        // The constructor names the fixed role without a colour; this call supplies it.
        note->setRole(TextRole::fixed, QColor(255, 149, 0));
        note->setObjectName(QStringLiteral("staleNote"));
        column->addWidget(note);
    }
    column->addWidget(labeled(L(QStringLiteral("套餐")), s.planName, QStringLiteral("plan")));
    for (const QuotaWindow& window : s.others) {
        column->addWidget(labeled(L10n::format(QStringLiteral("%@ 窗口"), { L10n::windowName(window.minutes) }),
            windowValue(window), QStringLiteral("furtherWindow")));
    }
    return block;
}

std::vector<QWidget*> ProviderDetail::blocks() const
{
    std::vector<QWidget*> list;
    for (const Block& b : m_blocks)
        list.push_back(b.block);
    return list;
}

std::vector<QWidget*> ProviderDetail::dividers() const
{
    std::vector<QWidget*> list;
    for (const Block& b : m_blocks) {
        // isHidden looks at the divider's own flag. isVisible would also be false whenever the
        // page around it is not on screen.
        if (!b.divider->isHidden())
            list.push_back(b.divider);
    }
    return list;
}

void ProviderDetail::update()
{
    std::vector<const QuotaReading*> shown;
    for (const QuotaReading& reading : m_model.quotaLines()) {
        if (reading.snapshot)
            shown.push_back(&reading);
    }

    // Keep every block whose reading is unchanged, wherever it stood; build the others.
    std::vector<Block> old = std::move(m_blocks);
    // A moved-from vector has unspecified contents, so it is emptied explicitly before being
    // refilled.
    m_blocks.clear();
    for (const QuotaReading* reading : shown) {
        // The whole reading must be equal, not just the provider. With A and B on show and new
        // readings B' and A, block A is reused, B' is built, and the old B is deleted below.
        // Skipping null blocks stops two equal readings from sharing one widget.
        auto same
            = std::find_if(old.begin(), old.end(), [&](const Block& b) { return b.block && b.reading == *reading; });
        if (same != old.end()) {
            m_blocks.push_back(*same);
            // The null marks this entry as taken over, which spares its widgets from the deletion
            // loop.
            same->block = nullptr;
            continue;
        }
        auto* divider = new RowDivider;
        divider->setObjectName(QStringLiteral("quotaDivider"));
        m_blocks.push_back({ *reading, divider, lineBlock(*reading) });
        ++m_built;
    }
    // Deleting at once, not later, also takes these widgets out of the layout, so the positions
    // counted next cover only live ones.
    for (Block& b : old) {
        if (b.block) {
            delete b.divider;
            delete b.block;
        }
    }
    // Put them in order; a widget already at its place is not moved.
    int at = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        // Divider and block alternate, so entry i belongs at positions 2i and 2i + 1. A newly
        // built widget has index -1 and is therefore always inserted.
        for (QWidget* w : { m_blocks[i].divider, m_blocks[i].block }) {
            if (m_blockLayout->indexOf(w) != at) {
                m_blockLayout->removeWidget(w);
                m_blockLayout->insertWidget(at, w);
            }
            ++at;
        }
        // Every entry owns a divider, and only the one now on top hides it, so a change of order
        // needs no new dividers.
        m_blocks[i].divider->setVisible(i > 0);
    }
    // Hiding the empty container also removes the column's spacing after it.
    m_blockLayout->parentWidget()->setVisible(!m_blocks.empty());

    const std::vector<ProviderID>& chosen = m_model.quotaProviders();
    // This depends on the chosen providers and not on the readings, so the rows appear even before
    // Claude has a snapshot.
    m_bridge->setVisible(std::find(chosen.begin(), chosen.end(), ProviderID::claude) != chosen.end());
}
