#pragma once

#include <QColor>
#include <QWidget>

enum class ColorScheme;

// The fake desktop menu bar along the top of the settings preview, so the island hangs from something
// the user recognises: a launcher symbol, the file manager's menus, and battery, network and a fixed
// clock on the right. Its texts are shown as written, never translated. It follows the settings window's
// colour scheme and is hidden from accessibility.
class PreviewMenuBar : public QWidget {
public:
    explicit PreviewMenuBar(QWidget* parent = nullptr);

    static QColor foreground(ColorScheme scheme);
    static QColor background(ColorScheme scheme);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
