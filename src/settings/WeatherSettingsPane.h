#pragma once

#include "widgets/weather/WeatherRecords.h"

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class CatTip;
class KitLabel;
class PillButton;
class PillPicker;
class QLineEdit;
class QVBoxLayout;
class RowToggle;
class SettingsModel;
class Spinner;
class StatusDotLine;
class WeatherCenter;

// The weather page's own state: the city search, and a count of the centre's "WeatherDidChange" that
// calls `changed` each time. The observer is owned by the model, so it goes with it.
class WeatherSettingsModel : public QObject {
public:
    WeatherSettingsModel(WeatherCenter& center, std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }
    // Counts a change the page made itself and shows it.
    void bump();

    const QString& query() const { return m_query; }
    void setQuery(const QString& query) { m_query = query; }
    const std::vector<WeatherPlace>& results() const { return m_results; }
    void clearResults();
    bool searching() const { return m_searching; }
    // The last search could not reach the service (not: found nothing).
    bool searchFailed() const { return m_searchFailed; }

    // Searches for the query as typed (the centre trims it). Answers may arrive in any order; only the
    // newest search's answer is taken, so an older city's matches never replace a newer one's.
    void search();

private:
    WeatherCenter& m_center;
    std::function<void()> m_changed;
    int m_tick = 0;
    QString m_query;
    std::vector<WeatherPlace> m_results;
    bool m_searching = false;
    bool m_searchFailed = false;
    std::uint64_t m_searchToken = 0;
};

// One match of the search: pin, name and detail across the whole row, which takes the click. Both
// texts are plain and cut at their end where the row is narrow.
class WeatherResultRow : public QAbstractButton {
public:
    WeatherResultRow(const WeatherPlace& place, QWidget* parent = nullptr);

    KitLabel* nameLabel() const { return m_name; }
    KitLabel* detailLabel() const { return m_detail; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    KitLabel* m_name;
    KitLabel* m_detail;
    bool m_hover = false;
};

// The weather widget's settings page. Built once; each change of the weather centre updates it in
// place, controls filled without firing their handlers, so the search field keeps its text, caret and
// focus while readings come and go.
class WeatherSettingsPane : public QWidget {
public:
    WeatherSettingsPane(SettingsModel& model, WeatherCenter& center, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared centre.
    static QWidget* make(SettingsModel& model);

    // The City row's value: name and detail, the name alone without detail, "Not set" without a place.
    static QString cityText(const std::optional<WeatherPlace>& place);

    // Reads the centre and the search again into every control.
    void refresh();

    WeatherSettingsModel* vm() const { return m_vm; }
    // The "Now" card's three forms; one shows at a time.
    QWidget* readingRow() const { return m_reading; }
    KitLabel* temperatureLabel() const { return m_temperature; }
    KitLabel* rangeLabel() const { return m_range; }
    KitLabel* updatedLabel() const { return m_updated; }
    PillButton* refreshButton() const { return m_refresh; }
    CatTip* noCityTip() const { return m_noCity; }
    StatusDotLine* statusLine() const { return m_status; }
    PillButton* resetButton() const { return m_reset; }
    RowToggle* animationToggle() const { return m_animate; }
    KitLabel* cityLabel() const { return m_city; }
    QLineEdit* searchField() const { return m_field; }
    PillButton* searchButton() const { return m_searchButton; }
    Spinner* spinner() const { return m_spinner; }
    // Says that the last search failed; shown only then.
    StatusDotLine* searchFailure() const { return m_searchFailure; }
    const std::vector<WeatherResultRow*>& resultRows() const { return m_rows; }
    RowToggle* locationToggle() const { return m_location; }
    PillPicker* temperaturePicker() const { return m_temperatureUnit; }
    PillPicker* windPicker() const { return m_windUnit; }

private:
    void pick(const WeatherPlace& place);
    void showResults();

    SettingsModel& m_model;
    WeatherCenter& m_center;
    WeatherSettingsModel* m_vm;
    QWidget* m_reading;
    QWidget* m_symbol;
    KitLabel* m_temperature;
    KitLabel* m_range;
    KitLabel* m_updated;
    PillButton* m_refresh;
    CatTip* m_noCity;
    StatusDotLine* m_status;
    PillButton* m_reset;
    RowToggle* m_animate;
    KitLabel* m_city;
    QLineEdit* m_field;
    PillButton* m_searchButton;
    Spinner* m_spinner;
    QWidget* m_spinnerRow;
    StatusDotLine* m_searchFailure;
    QWidget* m_results;
    QVBoxLayout* m_resultLayout;
    std::vector<WeatherResultRow*> m_rows;
    std::vector<WeatherPlace> m_shownResults;
    RowToggle* m_location;
    PillPicker* m_temperatureUnit;
    PillPicker* m_windUnit;
};
