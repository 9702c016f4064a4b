/*
 * Builds the weather settings page and keeps it in step with the weather centre. The controls
 * write to the centre or to a small search model, whose callback runs refresh() after a search
 * step, a bump or a notice from the centre. refresh() reads everything again and decides which
 * rows are visible. The search model keeps the query, the matches and a token that lets just the
 * latest answer through. Picking a match stores the place, empties the search and refreshes the
 * page.
 */
#include "settings/WeatherSettingsPane.h"

#include "cat/CatState.h"
#include "foundation/DateFormatter.h"
#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "platform/NotificationCenter.h"
#include "settings/CardRows.h"
#include "settings/SettingsModel.h"
#include "settings/StatusDotLine.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/LayoutCheck.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "settings/kit/Spinner.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/weather/WeatherCenter.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The condition's symbol in its own colour, swapped as the reading changes.
class WeatherGlyph : public QWidget {
public:
    WeatherGlyph() { setFixedSize(40, 40); }

    void set(const QString& symbol, const QColor& color)
    {
        // Page refreshes call this whether or not the weather changed; an equal glyph asks for no
        // repaint.
        if (symbol == m_symbol && color == m_color)
            return;
        m_symbol = symbol;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        auto image = SymbolCache::image(m_symbol, 34, FontWeight::regular, m_color);
        // Without an image for the symbol the square stays blank but keeps its place in the row.
        if (!image)
            return;
        QPainter painter(this);
        // The image's size is in device pixels: 68 at a ratio of 2 is 34 points, which leaves 3 on
        // each side of the 40-point square.
        QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
        painter.drawImage(QRectF(QPointF(width() - s.width(), height() - s.height()) / 2, s), *image);
    }

private:
    QString m_symbol;
    QColor m_color;
};

// Wraps a layout in a widget of its own, so that a whole line can be added to a card and shown or
// hidden in one call. The widget takes ownership of the layout.
QWidget* row(QBoxLayout* layout)
{
    auto* widget = new QWidget;
    widget->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// The search field's text without the spaces and tabs the search trims.
bool blank(const QString& text)
{
    // An empty text passes the loop and counts as blank too; other white space, such as a no-break
    // space, does not.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

// A one-line label that gives up its width to the row: a very long name must not widen the page.
KitLabel* shrinkingLabel(const QString& text, const QFont& font, TextRole role)
{
    auto* label = new KitLabel(text, font, role);
    // Any width above 0 replaces the text's own minimum; 0 would leave it in force.
    label->setMinimumWidth(1);
    return label;
}

} // namespace

// MARK: model

WeatherSettingsModel::WeatherSettingsModel(WeatherCenter& center, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_center(center)
    , m_changed(std::move(changed))
{
    // Turns each change the weather centre posts into a bump, and so into a refresh of the page.
    NotificationCenter::defaultCenter().addObserver(WeatherCenter::didChange, this, [this](const Notification&) {
        bump();
    });
}

void WeatherSettingsModel::bump()
{
    // Also called directly by controls that have just written a setting, so the page follows
    // without waiting for a notice.
    ++m_tick;
    if (m_changed)
        m_changed();
}

void WeatherSettingsModel::clearResults()
{
    // Does not run the callback; the caller refreshes once it has made all its changes, as pick()
    // does.
    m_results.clear();
}

void WeatherSettingsModel::search()
{
    // Every search takes a new number, and an answer counts only while its number is the latest.
    // If search 1 answers after search 2 has begun, 1 no longer matches and its places are
    // dropped, so a slow early answer cannot replace a newer one.
    const std::uint64_t token = ++m_searchToken;
    // Set before the centre is asked, because the answer can arrive inside that call; setting it
    // afterwards would leave the spinner running for good.
    m_searching = true;
    m_searchFailed = false;
    // The answer may come after the page and this model are gone; the guarded pointer is null
    // then.
    QPointer<WeatherSettingsModel> self(this);
    m_center.search(m_query, [self, token](WeatherCenter::SearchAnswer answer) {
        // The pointer has to be tested first, since the token is read through it.
        if (!self || token != self->m_searchToken)
            return;
        self->m_results = std::move(answer.places);
        self->m_searchFailed = answer.failed;
        self->m_searching = false;
        if (self->m_changed)
            self->m_changed();
    });
    // Tells the page that a search is under way. When the answer already came inside the call, its
    // callback has run with the final state and a second one is not needed.
    if (m_searching && m_changed)
        m_changed();
}

// MARK: result row

WeatherResultRow::WeatherResultRow(const WeatherPlace& place, QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row, but a click does not pull the keyboard focus out of the search field.
    setFocusPolicy(Qt::TabFocus);
    // The button has no text of its own, the name being in a child label, so assistive tools need
    // it here.
    setAccessibleName(place.name);
    // A button keeps its preferred width by default; this one gives way to the card, cutting its texts.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(8);
    auto* pin = new SymbolView(QStringLiteral("mappin.circle.fill"), 14, int(FontWeight::regular), Brand::orange());
    // The pin and both labels let the mouse through; a click on any of them has to reach the
    // button.
    pin->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(pin, 0, Qt::AlignVCenter);
    QFont nameFont = TextStyle::callout();
    nameFont.setWeight(QFont::Medium);
    m_name = shrinkingLabel(place.name, nameFont, TextRole::primary);
    m_detail = shrinkingLabel(place.detail, TextStyle::caption(), TextRole::secondary);
    // A hidden label also gives up its spacing, so a place without a detail leaves no gap.
    m_detail->setVisible(!place.detail.isEmpty());
    for (KitLabel* label : { m_name, m_detail }) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The service's names, cut where the row is narrow.
        label->setProperty(LayoutCheck::mayElide, true);
    }
    line->addWidget(m_name, 0, Qt::AlignVCenter);
    line->addWidget(m_detail, 0, Qt::AlignVCenter);
    // Takes the spare width, which keeps the pin and the texts together at the left.
    line->addStretch(1);
}

void WeatherResultRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void WeatherResultRow::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void WeatherResultRow::paintEvent(QPaintEvent*)
{
    // An idle row paints nothing of its own and leaves the card's background as it is. A pressed
    // row gets the stronger tint of the two, hovered or not.
    if (!m_hover && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Foreground::primary(settingsContext(this).scheme), isDown() ? 0.08 : 0.05));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// MARK: page

QString WeatherSettingsPane::cityText(const std::optional<WeatherPlace>& place)
{
    if (!place)
        return L(QStringLiteral("未设置"));
    // A place "Berlin" with the detail "Germany" reads "Berlin · Germany"; without a detail the
    // separator is left out.
    if (place->detail.isEmpty())
        return place->name;
    return place->name + QStringLiteral(" · ") + place->detail;
}

WeatherSettingsPane::WeatherSettingsPane(SettingsModel& model, WeatherCenter& center, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_center(center)
{
    setObjectName(QStringLiteral("weatherSettingsPane"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. Where the widget sits.
    column->addWidget(new WidgetPlacementCard(model, WidgetKind::weather));

    // 2. The reading now, or why there is none.
    auto* now = new SettingsCard({ L(QStringLiteral("现在")), QStringLiteral("cloud.sun.fill"), std::nullopt, nullptr });
    auto* readingLine = new QHBoxLayout;
    readingLine->setSpacing(14);
    m_symbol = new WeatherGlyph;
    readingLine->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_temperature = new KitLabel(QString(), systemFont(20, FontWeight::semibold), TextRole::primary);
    // The place's name is the service's: cut at its end rather than widen the card.
    m_range = shrinkingLabel(QString(), TextStyle::callout(), TextRole::secondary);
    m_range->setProperty(LayoutCheck::mayElide, true);
    m_updated = new KitLabel(QString(), TextStyle::caption(), TextRole::tertiary);
    for (KitLabel* label : { m_temperature, m_range, m_updated })
        texts->addWidget(label);
    readingLine->addLayout(texts, 1);
    m_refresh = new PillButton(L(QStringLiteral("现在刷新")), PillButton::Form::plain);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_center.refresh(true); });
    readingLine->addWidget(m_refresh, 0, Qt::AlignVCenter);
    // The reading, the missing-city tip and the status line share this card, and refresh() shows
    // one of the three at a time.
    m_reading = row(readingLine);
    now->addRow(m_reading);
    m_noCity = new CatTip(L(QStringLiteral("还没设置城市：在下面搜一个城市就能看到天气。")), CatState::sleeping, std::nullopt);
    now->addRow(m_noCity);
    m_status = new StatusDotLine(QString(), false, nullptr, StatusDotLine::Lines::wrap);
    now->addRow(m_status);
    column->addWidget(now);

    // 3. The condition glyph's slide-in.
    m_reset = new PillButton(L(QStringLiteral("恢复默认")), PillButton::Form::plain);
    // The default is off, so resetting means turning the animation off; refresh() enables the
    // button only while it is on.
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_center.setAnimateCloud(false); });
    auto* motion = new SettingsCard({ L(QStringLiteral("天气动效")), QStringLiteral("cloud.fill"), std::nullopt, m_reset });
    m_animate = CardRows::toggle(QStringLiteral("天气小云动画"), QStringLiteral("天气图标出现或天气变化时轻轻滑入。"),
        { [this] { return m_center.animateCloud(); }, [this](bool on) { m_center.setAnimateCloud(on); } });
    motion->addRow(m_animate);
    column->addWidget(motion);

    // 4. Where the weather is for.
    auto* position = new SettingsCard({ L(QStringLiteral("位置")), QStringLiteral("location.fill"),
        L(QStringLiteral("默认用你输入的城市，不会弹定位权限。打开「使用当前位置」时 macOS 才会问一次定位权限；只把大概的经纬度发给 Open-Meteo。")),
        nullptr });
    // One line, cut at its end: a place name is the service's, of any length.
    m_city = shrinkingLabel(QString(), TextStyle::body(), TextRole::secondary);
    m_city->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_city->setProperty(LayoutCheck::mayElide, true);
    auto* cityRow = new QHBoxLayout;
    cityRow->setSpacing(12);
    auto* cityTitle = new KitLabel(L(QStringLiteral("城市")), TextStyle::body(), TextRole::primary);
    // Pins the title to its full width, so that a long city name beside it is what gets cut.
    cityTitle->setMinimumWidth(cityTitle->sizeHint().width());
    cityRow->addWidget(cityTitle, 0, Qt::AlignVCenter);
    cityRow->addWidget(m_city, 1, Qt::AlignVCenter);
    position->addRow(row(cityRow));

    auto* searchLine = new QHBoxLayout;
    searchLine->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(L(QStringLiteral("搜索城市，比如 杭州 / Berlin")));
    // The handlers on the field and its button use m_vm, which is made at the end of this
    // constructor. Nothing may put text into the field before then.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_vm->setQuery(text);
        m_searchButton->setEnabled(!blank(text));
    });
    // Return searches whatever the field holds: a blank one clears the matches.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_vm->search(); });
    searchLine->addWidget(m_field, 1, Qt::AlignVCenter);
    // Its own key: the same Chinese word is the agents' "Searching" step elsewhere.
    m_searchButton = new PillButton(L(QStringLiteral("搜索（按钮）")), PillButton::Form::prominent);
    connect(m_searchButton, &QAbstractButton::clicked, this, [this] { m_vm->search(); });
    searchLine->addWidget(m_searchButton, 0, Qt::AlignVCenter);
    position->addRow(row(searchLine));

    m_spinner = new Spinner(16);
    auto* spinnerLine = new QHBoxLayout;
    spinnerLine->addWidget(m_spinner);
    spinnerLine->addStretch(1);
    m_spinnerRow = row(spinnerLine);
    position->addRow(m_spinnerRow);
    // Offline the search fails at once; without this line nothing would tell it from no search at all.
    m_searchFailure = new StatusDotLine(
        L(QStringLiteral("没能搜索：天气服务没有回应。检查网络后再试。")), false, nullptr, StatusDotLine::Lines::wrap);
    m_searchFailure->setVisible(false);
    position->addRow(m_searchFailure);

    m_results = new QWidget;
    m_resultLayout = new QVBoxLayout(m_results);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    m_resultLayout->setSpacing(2);
    // Hidden by hand, because showResults() returns early while there are no matches and none were
    // shown before, so the first refresh would leave an empty block visible.
    m_results->setVisible(false);
    position->addRow(m_results);
    position->addRow(new RowDivider);
    m_location = CardRows::toggle(QStringLiteral("使用当前位置"), QStringLiteral("打开后用定位代替上面的城市（第一次会弹系统权限）。"),
        { [this] { return m_center.useLocation(); },
            [this](bool on) {
                m_center.setUseLocation(on);
                // Refreshes the page right after the write, since this setting decides between the
                // missing-city tip and the status line.
                m_vm->bump();
            } });
    position->addRow(m_location);
    column->addWidget(position);

    // 5. Units.
    auto* show = new SettingsCard({ L(QStringLiteral("显示")), QStringLiteral("thermometer.medium"),
        L(QStringLiteral("每 30 分钟最多读一次（只在你展开灵动岛看到它时）。农历只在中文界面显示。Open-Meteo 免费接口没有官方预警，所以这里不显示预警。")),
        nullptr });
    // The choices carry false and true as their values, so the picked value is the Fahrenheit
    // setting itself. The wind picker below works the same way with mph.
    m_temperatureUnit = new PillPicker({ { false, QStringLiteral("°C") }, { true, QStringLiteral("°F") } },
        m_center.fahrenheit(), [this](const QVariant& value) {
            m_center.setFahrenheit(value.toBool());
            m_vm->bump();
        });
    show->addRow(CardRows::labeled(QStringLiteral("温度单位"), m_temperatureUnit));
    show->addRow(new RowDivider);
    m_windUnit = new PillPicker({ { false, QStringLiteral("km/h") }, { true, QStringLiteral("mph") } }, m_center.mph(),
        [this](const QVariant& value) {
            m_center.storeMph(value.toBool());
            m_vm->bump();
        });
    show->addRow(CardRows::labeled(QStringLiteral("风速单位"), m_windUnit));
    column->addWidget(show);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPage(SettingsPane::weather, nullptr, content, this));

    // Made after all widgets, because its callback runs refresh(), which touches nearly every one
    // of them. The first refresh in turn reads the query and the matches, so it has to come after
    // this line.
    m_vm = new WeatherSettingsModel(m_center, [this] { refresh(); }, this);
    refresh();
}

QWidget* WeatherSettingsPane::make(SettingsModel& model)
{
    // Pages read the embedded flag from their parent when they are made; the page table parents the
    // page only afterwards, so it is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* pane = new WeatherSettingsPane(model, WeatherCenter::shared(), &staging);
    pane->setParent(nullptr);
    return pane;
}

void WeatherSettingsPane::pick(const WeatherPlace& place)
{
    m_center.setPlace(place);
    m_vm->clearResults();
    // Empties the query in the model alone; the refresh below finds the field differing from it
    // and clears the field.
    m_vm->setQuery(QString());
    m_model.cheer();
    refresh();
}

void WeatherSettingsPane::showResults()
{
    // Refreshes come for many reasons, and rebuilding equal rows each time would lose their hover
    // and keyboard focus.
    if (m_vm->results() == m_shownResults)
        return;
    m_shownResults = m_vm->results();
    // Later: the row being clicked is still in its signal.
    for (WeatherResultRow* old : m_rows) {
        // Hidden at once, since deletion waits for the event loop and the old rows would stand
        // among the new ones until then.
        old->hide();
        old->deleteLater();
    }
    m_rows.clear();
    for (const WeatherPlace& place : m_shownResults) {
        auto* result = new WeatherResultRow(place);
        // The handler keeps its own copy of the place, because pick() leads back here and replaces
        // m_shownResults while the click is still being handled.
        connect(result, &QAbstractButton::clicked, this, [this, place] { pick(place); });
        m_resultLayout->addWidget(result);
        m_rows.push_back(result);
    }
    m_results->setVisible(!m_rows.empty());
}

void WeatherSettingsPane::refresh()
{
    const std::optional<WeatherNow>& now = m_center.now();
    const std::optional<WeatherPlace> place = m_center.place();
    // A missing place counts as unset only while the current location is off; with it on, the page
    // waits for a reading and shows the status line.
    const bool unset = !m_center.useLocation() && !place;
    // The three conditions exclude each other: any reading wins, even an older one with no city
    // set now, then the tip, then the status.
    m_reading->setVisible(now.has_value());
    m_noCity->setVisible(!now && unset);
    m_status->setVisible(!now && !unset);
    if (now) {
        // The glyph's class is local to this source, so the member has a more general type and is
        // cast back; the constructor puts nothing else in it.
        static_cast<WeatherGlyph*>(m_symbol)->set(
            WeatherCode::symbol(now->code, now->isDay), WeatherCode::color(now->code, now->isDay));
        m_temperature->setText(m_center.degrees(now->temperature) + QStringLiteral("  ") + WeatherCode::text(now->code));
        m_range->setText(now->place + QStringLiteral(" · ↑") + m_center.degrees(now->high) + QStringLiteral(" ↓")
            + m_center.degrees(now->low));
        auto formatter = L10n::formatter(QStringLiteral("jmm"), L10n::DayPeriod::keep);
        // Multiplied before the cut to a whole number, which keeps the fraction: 12.5 becomes
        // 12500, not 12000.
        m_updated->setText(L10n::format(QStringLiteral("更新于 %@"), { formatter->format(qint64(now->fetched * 1000)) }));
    } else if (!unset) {
        const bool loading = m_center.loading();
        // Loading comes first, so an error left from an earlier try is not shown while a new one
        // runs. The general text is for a missing reading without an error message.
        m_status->set(loading ? L(QStringLiteral("正在读天气…"))
                : m_center.error() ? *m_center.error()
                                   : L(QStringLiteral("读不到天气")),
            loading);
    }

    const bool animate = m_center.animateCloud();
    m_reset->setEnabled(animate);
    m_animate->toggle()->refresh();
    m_city->setText(cityText(place));

    // The field only where the model changed it (a pick empties it): typing keeps its caret.
    if (m_field->text() != m_vm->query()) {
        // Setting the text emits textChanged, which would write the query straight back to the
        // model. With that blocked, the search button is not updated by the handler either, so it
        // is set separately below.
        QSignalBlocker blocker(m_field);
        m_field->setText(m_vm->query());
    }
    m_searchButton->setEnabled(!blank(m_vm->query()));
    const bool searching = m_vm->searching();
    m_spinnerRow->setVisible(searching);
    // Held back while a search runs, so the spinner and the failure line are not shown together.
    m_searchFailure->setVisible(!searching && m_vm->searchFailed());
    showResults();
    m_location->toggle()->refresh();

    // Both pickers are set from the centre's stored units, so they also follow a change made
    // outside this page.
    m_temperatureUnit->setSelection(m_center.fahrenheit());
    m_windUnit->setSelection(m_center.mph());
}
