/*
 * Draws the token usage card: a range picker with a summary above one of three bodies, namely a
 * reading spinner, a legend with chart and totals, or an empty state with one line per provider.
 * The constructor builds all three bodies once, then connects the model's range and revision
 * signals to reload. Reload asks the injected sources for the series and the scan time, picks the
 * state from them and fills only the body that shows. The picker writes its choice to the model,
 * so a new range comes back to the card through the same signal as a change made elsewhere.
 */
#include "settings/TokenChartCard.h"

#include "foundation/L10n.h"
#include "quota/QuotaLook.h"
#include "quota/TokenStats.h"
#include "settings/ModelPalette.h"
#include "settings/ProviderBadgeIcon.h"
#include "settings/StatsModel.h"
#include "settings/TokenChartView.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

// The legend's adaptive grid: as many columns of at least 170 points as the width holds, 8 apart,
// rows 6 apart, every column as wide as the room allows.
class LegendGrid : public QWidget {
public:
    // Entries can still end up narrower than this: on a grid 100 wide the count is held at one
    // column, which then gets the full 100.
    static constexpr double minimumColumn = 170;
    static constexpr double columnGap = 8;
    static constexpr double rowGap = 6;

    explicit LegendGrid(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("tokenLegend"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Takes ownership: the previous entries are deleted here, so a pointer to one must not be kept
    // across calls. The model names are only stored for reading back and play no part in the
    // layout.
    void setEntries(std::vector<QWidget*> entries, std::vector<std::string> models)
    {
        for (QWidget* old : m_entries)
            delete old;
        m_entries = std::move(entries);
        m_models = std::move(models);
        for (QWidget* entry : m_entries) {
            entry->setParent(this);
            // Setting a parent hides a widget, so each entry has to be shown again explicitly.
            entry->show();
        }
        // Placed at once because no resize event comes when the grid keeps its size;
        // updateGeometry then makes the parent layout ask for the new height.
        place();
        updateGeometry();
    }
    const std::vector<std::string>& models() const { return m_models; }

    static int columns(double width)
    {
        // Adding one gap to the width lets each column count as 170 + 8 = 178. A width of 348
        // gives 356 / 178 = 2 columns, 347 gives just under 2 and so 1; the floor of one keeps
        // later divisions from dividing by zero.
        return std::max(1, int(std::floor((width + columnGap) / (minimumColumn + columnGap))));
    }
    // The tallest entry sets the height of every row, so rows stay evenly spaced.
    double rowHeight() const
    {
        double h = 0;
        for (QWidget* entry : m_entries)
            h = std::max(h, double(entry->sizeHint().height()));
        return h;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Without this, zero rows would give a height of minus one row gap.
        if (m_entries.empty())
            return 0;
        // Division rounded up: 5 entries in 2 columns give (5 + 1) / 2 = 3 rows, with two gaps
        // between them.
        int rows = (int(m_entries.size()) + columns(width) - 1) / columns(width);
        return int(std::ceil(rows * rowHeight() + (rows - 1) * rowGap));
    }
    // The hint assumes a single column, the tallest arrangement; the real height comes from
    // heightForWidth.
    QSize sizeHint() const override { return QSize(int(minimumColumn), heightForWidth(int(minimumColumn))); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        const int count = columns(width());
        // At width 500 there are 2 columns of (500 - 8) / 2 = 246. The entry at index 3 goes to
        // row 1, column 1, and starts at x = 254.
        const double columnWidth = (width() - columnGap * (count - 1)) / count;
        const double h = rowHeight();
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            int row = int(i) / count;
            int column = int(i) % count;
            // The aligned rectangle grows outward to whole pixels, so a fractional column width
            // never cuts an entry short.
            m_entries[i]->setGeometry(
                QRectF(column * (columnWidth + columnGap), row * (h + rowGap), columnWidth, h).toAlignedRect());
        }
    }

    std::vector<QWidget*> m_entries;
    std::vector<std::string> m_models;
};

namespace {

class ColorDot : public QWidget {
public:
    explicit ColorDot(QColor color)
        : m_color(color)
    {
        setFixedSize(7, 7);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(0, 0, 7, 7));
    }

private:
    QColor m_color;
};

// Returns an entry without a parent; the caller must hand it to the legend grid, which then owns
// it.
QWidget* legendEntry(const TokenModelTotal& total, const QColor& color)
{
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new ProviderBadgeIcon(total.provider, 13), 0, Qt::AlignVCenter);
    row->addWidget(new ColorDot(color), 0, Qt::AlignVCenter);
    // One line whatever the log wrote: breaks become spaces, and a long name is cut at its end.
    QString name = QString::fromStdString(total.model).simplified();
    auto* label = new KitLabel(name, TextStyle::caption(), TextRole::primary);
    label->setObjectName(QStringLiteral("legendName"));
    label->setMinimumWidth(0);
    // Ignoring the name's own width gives it just the room left by the badge, dot and count, so a
    // long model name can't widen the column.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(new KitLabel(TokenStats::shortForm(total.tokens), TextStyle::caption(), TextRole::secondary), 0,
        Qt::AlignVCenter);
    return entry;
}

QFont numberFont(QFont font, QFont::Weight weight = QFont::Normal)
{
    font.setWeight(weight);
    return font;
}

}

// Each function looks up the shared statistics or the clock when called, so every reload sees
// current values.
TokenChartCard::Sources TokenChartCard::Sources::standard()
{
    Sources s;
    s.series = [](TokenRange range, const QDateTime& now) { return TokenStats::shared().series(range, now); };
    s.scannedAt = [] { return TokenStats::shared().scannedAt(); };
    s.sources = [] { return TokenStats::shared().sources(); };
    s.now = [] { return QDateTime::currentDateTime(); };
    return s;
}

TokenChartCard::TokenChartCard(StatsModel& stats, std::optional<int> hoverIndex, Sources sources, QWidget* parent)
    : QWidget(parent)
    , m_stats(stats)
    , m_sources(std::move(sources))
{
    // Sources are filled in one by one, so a caller may replace only the clock, say, and keep the
    // rest. An empty std::function would throw when reload calls it.
    Sources fallback = Sources::standard();
    if (!m_sources.series)
        m_sources.series = fallback.series;
    if (!m_sources.scannedAt)
        m_sources.scannedAt = fallback.scannedAt;
    if (!m_sources.sources)
        m_sources.sources = fallback.sources;
    if (!m_sources.now)
        m_sources.now = fallback.now;

    setObjectName(QStringLiteral("tokenChartCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);

    // The header: the range picker, then the summary at the far end.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    std::vector<PillPicker::Option> options;
    for (TokenRange range : TokenRanges::allCases)
        options.push_back({ int(range), pickerLabel(range) });
    // The callback only changes the model; the redraw follows from the rangeChanged connection
    // below.
    m_picker = new PillPicker(std::move(options), int(m_stats.range()),
        [this](const QVariant& value) { m_stats.setRange(TokenRange(value.toInt())); });
    m_picker->setObjectName(QStringLiteral("tokenRange"));
    header->addWidget(m_picker, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_summary = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary);
    m_summary->setObjectName(QStringLiteral("tokenSummary"));
    header->addWidget(m_summary, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Reading: a spinner and its word, centred, at least 120 high.
    m_reading = new QWidget;
    m_reading->setObjectName(QStringLiteral("tokenReading"));
    m_reading->setMinimumHeight(120);
    auto* reading = new QHBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(8);
    reading->addStretch(1);
    reading->addWidget(new Spinner(16), 0, Qt::AlignVCenter);
    reading->addWidget(
        new KitLabel(L(QStringLiteral("读取中…")), TextStyle::body(), TextRole::secondary), 0, Qt::AlignVCenter);
    reading->addStretch(1);
    column->addWidget(m_reading);

    // Data: legend, chart, totals.
    m_data = new QWidget;
    m_data->setObjectName(QStringLiteral("tokenData"));
    auto* data = new QVBoxLayout(m_data);
    data->setContentsMargins(0, 0, 0, 0);
    data->setSpacing(12);
    m_legend = new LegendGrid;
    data->addWidget(m_legend);
    m_chart = new TokenChartView;
    m_chart->setFixedHeight(int(TokenChartView::chartHeight));
    m_chart->setHoverIndex(hoverIndex);
    data->addWidget(m_chart);
    m_totals = new QWidget;
    data->addWidget(m_totals);
    // Parented to the totals widget from the start, and spared when reload clears that widget, so
    // this one label lives as long as the card.
    m_updated = new KitLabel(QString(), TextStyle::caption(), TextRole::tertiary, KitLabel::Lines::one, m_totals);
    m_updated->setObjectName(QStringLiteral("tokenUpdated"));
    column->addWidget(m_data);

    // Must run before the first reload, which sets the visibility of the empty body and may write
    // to its source labels.
    buildEmptyState();
    column->addWidget(m_empty);

    connect(&m_stats, &StatsModel::revisionChanged, this, &TokenChartCard::reload);
    connect(&m_stats, &StatsModel::rangeChanged, this, &TokenChartCard::reload);
    reload();
}

void TokenChartCard::buildEmptyState()
{
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("tokenEmpty"));
    m_empty->setMinimumHeight(120);
    auto* column = new QVBoxLayout(m_empty);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new CatTip(L(QStringLiteral("这段时间没有用量记录")), CatState::sleeping, std::nullopt));
    for (ProviderID provider : TokenStats::providers()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new ProviderBadgeIcon(provider, 13), 0, Qt::AlignVCenter);
        auto* line = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary);
        line->setObjectName(QStringLiteral("sourceLine.") + ProviderIDs::rawValue(provider));
        // Labels are kept in the order of the provider list, and reload relies on walking that
        // same list to match them by index.
        m_sourceLabels.push_back(line);
        row->addWidget(line, 1, Qt::AlignVCenter);
        column->addLayout(row);
    }
    column->addStretch(1);
}

QWidget* TokenChartCard::legend() const
{
    return m_legend;
}

std::vector<std::string> TokenChartCard::legendModels() const
{
    return m_legend->models();
}

// The texts are written only when a reload ends in the empty state. Before that they are blank,
// and in other states they keep what was last written.
QStringList TokenChartCard::sourceLines() const
{
    QStringList out;
    for (KitLabel* label : m_sourceLabels)
        out << label->text();
    return out;
}

void TokenChartCard::reload()
{
    const TokenRange range = m_stats.range();
    // Set from the model so that the picker also follows a range changed elsewhere.
    m_picker->setSelection(int(range));
    TokenSeries series = m_sources.series(range, m_sources.now());
    // Cached tokens are not added, as the totals row labels them as a part of the input. The sum
    // saturates instead of overflowing.
    const std::int64_t total = TokenCounts::saturatingAdd(series.total.input, series.total.output);
    m_summary->setText(
        bucketLabel(range) + QStringLiteral(" · ") + TokenStats::shortForm(total) + QStringLiteral(" tok"));

    const std::optional<double> scannedAt = m_sources.scannedAt();
    // A missing scan time wins over the total, so the card says it is reading rather than empty
    // until a first scan is done. After that, a total of zero means empty.
    m_state = !scannedAt ? State::reading : total != 0 ? State::data : State::empty;
    m_reading->setVisible(m_state == State::reading);
    m_data->setVisible(m_state == State::data);
    m_empty->setVisible(m_state == State::empty);

    if (m_state == State::data) {
        // Colours are worked out for all models, not just those in the legend, and the same map
        // goes to the chart, so both agree.
        const std::map<std::string, QColor> colors = ModelPalette::colors(series.models);
        std::vector<QWidget*> entries;
        std::vector<std::string> names;
        // Models past the limit get no legend entry but stay in the series given to the chart.
        for (std::size_t i = 0; i < series.models.size() && int(i) < legendLimit; ++i) {
            const TokenModelTotal& model = series.models[i];
            auto color = colors.find(model.model);
            entries.push_back(legendEntry(model, color == colors.end() ? ModelPalette::gray() : color->second));
            // The stored name is the raw one, while the entry shows it with its whitespace
            // simplified.
            names.push_back(model.model);
        }
        m_legend->setEntries(std::move(entries), std::move(names));

        // The totals row, made anew: its numbers change with every scan.
        delete m_totals->layout();
        for (QWidget* child : m_totals->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != m_updated)
                delete child;
        }
        auto* totals = new QHBoxLayout(m_totals);
        totals->setContentsMargins(0, 0, 0, 0);
        totals->setSpacing(16);
        for (QWidget* box : { stat(L(QStringLiteral("输入")), series.total.input),
                 stat(L(QStringLiteral("其中缓存命中")), series.total.cached),
                 stat(L(QStringLiteral("输出")), series.total.output) }) {
            totals->addWidget(box, 0, Qt::AlignVCenter);
            // A layout shows a new child of a visible parent only on a later turn of the loop.
            box->show();
        }
        totals->addStretch(1);
        // Dereferencing is sound here because the data state requires a scan time. It is in
        // seconds, so 12.5 becomes 12500 milliseconds.
        QDateTime scanned = QDateTime::fromMSecsSinceEpoch(std::llround(*scannedAt * 1000));
        m_updated->setText(
            L10n::format(QStringLiteral("更新于 %@"), { QuotaLook::date(scanned, QStringLiteral("HHmmss")) }));
        totals->addWidget(m_updated, 0, Qt::AlignVCenter);

        // Comes last because the move empties the series, whose models and totals are read above.
        m_chart->setSeries(std::move(series), colors, range);
    } else if (m_state == State::empty) {
        const std::map<ProviderID, TokenSourceStatus> found = m_sources.sources();
        std::size_t i = 0;
        for (ProviderID provider : TokenStats::providers()) {
            auto it = found.find(provider);
            // A provider absent from the map gets the same line as one with no files.
            m_sourceLabels[i++]->setText(
                sourceLine(provider, it == found.end() ? std::nullopt : std::optional(it->second)));
        }
    }
}

QWidget* TokenChartCard::stat(const QString& label, std::int64_t value)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tokenStat"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new KitLabel(label, TextStyle::caption(), TextRole::secondary));
    column->addWidget(
        new KitLabel(TokenStats::shortForm(value), numberFont(TextStyle::callout(), QFont::Medium), TextRole::primary));
    return box;
}

QString TokenChartCard::sourceLine(ProviderID provider, const std::optional<TokenSourceStatus>& status)
{
    if (status && status->files > 0) {
        // A missing, infinite or NaN time shows as a dash; rounding a non-finite value to an
        // integer has no defined result.
        QString newest = status->newest && std::isfinite(*status->newest)
            ? QuotaLook::date(
                QDateTime::fromMSecsSinceEpoch(std::llround(*status->newest * 1000)), QStringLiteral("MMMdHHmm"))
            : QStringLiteral("—");
        // Clamped before narrowing, so 3,000,000,000 files would show as 2,147,483,647 rather than
        // wrap to a negative number.
        int files = int(std::min<std::int64_t>(status->files, std::numeric_limits<int>::max()));
        return L10n::format(QStringLiteral("%@：%d 个文件，最后一条 %@"), { shortName(provider), files, newest });
    }
    // The text names 30 days whatever range is picked, so with the day range a provider can list
    // files here although the card is empty.
    return L10n::format(QStringLiteral("%@：最近 30 天没有记录"), { shortName(provider) });
}

QString TokenChartCard::shortName(ProviderID provider)
{
    switch (provider) {
    case ProviderID::grok:
        return QStringLiteral("Grok");
    case ProviderID::codex:
        return QStringLiteral("Codex");
    case ProviderID::claude:
        return QStringLiteral("Claude");
    case ProviderID::gemini:
        return QStringLiteral("Gemini");
    case ProviderID::copilot:
        return QStringLiteral("Copilot");
    case ProviderID::cursor:
        return QStringLiteral("Cursor");
    case ProviderID::qwen:
        return QStringLiteral("Qwen");
    case ProviderID::kimi:
        return QStringLiteral("Kimi");
    }
    // Reached only by a value outside the enumerators, which then gives a blank name. With no
    // default case, compilers can warn when a new provider is not handled.
    return {};
}

QString TokenChartCard::pickerLabel(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return L(QStringLiteral("24 小时"));
    case TokenRange::week:
        return L(QStringLiteral("7 天"));
    case TokenRange::month:
        return L(QStringLiteral("30 天"));
    }
    return {};
}

// Describes the bucket width in words and does not set it, so a change to the bucketing of the
// series needs a matching change here.
QString TokenChartCard::bucketLabel(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return L(QStringLiteral("每 1 小时"));
    case TokenRange::week:
        return L(QStringLiteral("每 6 小时"));
    case TokenRange::month:
        return L(QStringLiteral("每天"));
    }
    return {};
}
