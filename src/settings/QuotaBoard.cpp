/*
 * Fills a column with one block for each tool that is on the board's list, chosen by the user and
 * has a snapshot. The constructor builds it once, and each quota revision then throws all blocks
 * away and builds them anew from the clients' current snapshots. The lists of shown tools and of
 * their blocks are filled in step, and looking up a block relies on their matching positions.
 */
#include "settings/QuotaBoard.h"

#include "foundation/L10n.h"
#include "quota/QuotaClient.h"
#include "settings/ProviderBadgeIcon.h"
#include "settings/QuotaLine.h"
#include "settings/StatsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/HoverLift.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/Rows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

// Besides the order, this list limits the board: a chosen provider that is not in it, such as
// gemini, gets no block.
constexpr std::array<ProviderID, 3> boardOrder = { ProviderID::grok, ProviderID::codex, ProviderID::claude };

// The row is returned without a parent; the layout it is added to in rebuild() takes it over.
QWidget* header(ProviderID provider, const QuotaSnapshot& snapshot, bool stale)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ProviderBadgeIcon(provider, 16), 0, Qt::AlignVCenter);
    layout->addWidget(
        new KitLabel(QuotaBoard::fullName(provider), TextStyle::headline(), TextRole::primary), 0, Qt::AlignVCenter);
    if (QuotaBoard::showsPlan(snapshot.planName)) {
        auto* plan = new KitLabel(snapshot.planName, TextStyle::caption(), TextRole::secondary);
        plan->setObjectName(QStringLiteral("plan"));
        layout->addWidget(plan, 0, Qt::AlignVCenter);
    }
    if (stale) {
        auto* note = new KitLabel(L(QStringLiteral("数据有点旧")), TextStyle::caption(), TextRole::fixed);
        note->setRole(TextRole::fixed, QColor(255, 149, 0));
        note->setObjectName(QStringLiteral("staleNote"));
        layout->addWidget(note, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the badge and texts stay together at the left.
    layout->addStretch(1);
    return row;
}

}

QuotaBoard::QuotaBoard(StatsModel& stats, Providers providers, QWidget* parent)
    : QWidget(parent)
    , m_stats(stats)
    , m_providers(std::move(providers))
{
    setObjectName(QStringLiteral("quotaBoard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    connect(&m_stats, &StatsModel::quotaRevisionChanged, this, &QuotaBoard::rebuild);
    rebuild();
}

QString QuotaBoard::fullName(ProviderID provider)
{
    // Without a default case, compilers that check switches can warn when a new provider has no
    // name here.
    switch (provider) {
    case ProviderID::grok:
        return QStringLiteral("Grok CLI");
    case ProviderID::codex:
        return QStringLiteral("Codex");
    case ProviderID::claude:
        return QStringLiteral("Claude Code");
    case ProviderID::gemini:
        return QStringLiteral("Gemini CLI");
    case ProviderID::copilot:
        return QStringLiteral("GitHub Copilot CLI");
    case ProviderID::cursor:
        return QStringLiteral("Cursor CLI");
    case ProviderID::qwen:
        return QStringLiteral("Qwen Code");
    case ProviderID::kimi:
        return QStringLiteral("Kimi CLI");
    }
    return {};
}

bool QuotaBoard::showsPlan(const QString& plan)
{
    // The comparison is exact, including case.
    return !plan.isEmpty() && plan != QStringLiteral("—") && plan != QStringLiteral("GrokBuild");
}

QWidget* QuotaBoard::block(ProviderID provider) const
{
    auto it = std::find(m_shown.begin(), m_shown.end(), provider);
    // The position in m_shown is also the position in m_blocks: with codex and claude shown,
    // claude is at 1 in both.
    return it == m_shown.end() ? nullptr : m_blocks[it - m_shown.begin()];
}

void QuotaBoard::rebuild()
{
    // Rebuilt on the model's signals, never from inside a block, so the old ones can go at once.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // takeAt() only detaches the item, so the widget and the item must both be deleted here.
        // Pointers that block() returned earlier are invalid from now on.
        delete item->widget();
        delete item;
    }
    m_shown.clear();
    m_blocks.clear();

    // Calling an empty std::function throws, so an unset callback counts as nothing chosen.
    const std::vector<ProviderID> chosen = m_providers ? m_providers() : std::vector<ProviderID> {};
    for (ProviderID provider : boardOrder) {
        if (std::find(chosen.begin(), chosen.end(), provider) == chosen.end())
            continue;
        // Asking makes the page's own client for a chosen tool the island does not read.
        QuotaClient& client = m_stats.client(provider);
        // A tool skipped here can still appear later, since the next quota revision runs rebuild()
        // again.
        if (!client.snapshot())
            continue;
        const QuotaSnapshot& s = *client.snapshot();
        // Checked before this tool is added to m_shown, so a divider goes between blocks but not
        // above the first.
        if (!m_shown.empty())
            m_layout->addWidget(new RowDivider);

        auto* card = new QWidget;
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 2, 0, 2);
        rows->setSpacing(8);
        rows->addWidget(header(provider, s, client.stale()));
        // A negative percentExact means there is no exact value: -1 with a percent of 42 draws 42,
        // while an exact 0 is used as it is.
        rows->addWidget(new QuotaLine(L10n::windowCaption(s.windowMinutes),
            s.percentExact >= 0 ? s.percentExact : double(s.percent), s.resetDate));
        for (const QuotaWindow& w : s.others)
            rows->addWidget(new QuotaLine(L10n::windowName(w.minutes), w.usedPercent, w.resetsAt));
        auto* lift = new HoverLift(card, 10);
        lift->setObjectName(QStringLiteral("quotaBlock.") + ProviderIDs::rawValue(provider));
        m_layout->addWidget(lift);
        // The wrapper is stored, not the card inside it, and both lists must grow together for
        // block() to work.
        m_shown.push_back(provider);
        m_blocks.push_back(lift);
    }
}
