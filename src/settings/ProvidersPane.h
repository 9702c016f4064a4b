#pragma once

#include <QWidget>
#include <vector>

class ProviderDetail;
class ProviderRow;
class SettingsModel;

// The eight provider tiles in as many columns of at least 220 points as fit, 10 apart, every tile of a
// row as tall as the tallest of that row.
class ProviderGrid : public QWidget {
public:
    static constexpr double minimumColumn = 220;
    static constexpr double spacing = 10;

    explicit ProviderGrid(SettingsModel& model, QWidget* parent = nullptr);

    const std::vector<ProviderRow*>& tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    static double cellWidth(int width);
    std::vector<int> rowHeights(int width) const;

    std::vector<ProviderRow*> m_tiles;
};

// The AI tools page: which tools' quotas the island shows, and the details of the chosen ones.
class ProvidersPane : public QWidget {
public:
    explicit ProvidersPane(SettingsModel& model, QWidget* parent = nullptr);

    ProviderGrid* grid() const { return m_grid; }
    ProviderDetail* detail() const { return m_detail; }

private:
    ProviderGrid* m_grid;
    ProviderDetail* m_detail;
};
