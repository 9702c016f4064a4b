#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

// Which adaptive colour a kit text takes; it follows the colour scheme of the widget tree.
enum class TextRole { primary, secondary, tertiary, fixed };

// A plain-text label of the settings kit. One line cuts at its end when narrow; wrapping grows in
// height. `minimumScale` lets a one-line text shrink (down to that fraction of its size) before it is
// cut, and a wrapping text shrink until its longest word fits its width, so no word is broken.
class KitLabel : public QLabel {
public:
    enum class Lines { one, wrap };

    KitLabel(
        const QString& text, const QFont& font, TextRole role, Lines lines = Lines::one, QWidget* parent = nullptr);

    void setRole(TextRole role, std::optional<QColor> fixed = {});
    void setOpacity(double opacity);
    void setMinimumScale(double scale);
    QColor color() const;
    // The font scale the text is drawn at in the current width (1 unless it had to shrink).
    double drawnScale() const;
    // Whether the one-line text is cut in the current width, or the wrapped text in the current height.
    bool isCut() const;

    // QLabel's own measures, kept for every label showing the same text the same way: cards are made
    // anew each time a page shows them, and QLabel shapes its text again for each new label and each
    // layout pass.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TextRole m_role;
    QColor m_fixed;
    double m_opacity = 1;
    void fitLongestWord();

    double m_minimumScale = 1;
    Lines m_lines;
    // A wrapping text's font at its full size, while it may shrink.
    QFont m_fullFont;
};
