#pragma once

#include "settings/kit/KitContext.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class KitTween;
class QAbstractButton;
class PillSegment;

// A segmented picker of capsule segments. It never changes its selection itself: a press reports the
// segment's value through `onSelect`, and the caller passes the stored value back with setSelection(),
// which slides the white capsule to it. Segments are told apart by position, so equal titles are fine.
// Left and Right press the neighbouring segment. In a row too narrow for its titles on one line, the
// titles go onto two lines and the picker grows in height.
class PillPicker : public QWidget {
public:
    struct Option {
        QVariant value;
        QString title;
    };

    PillPicker(std::vector<Option> options, QVariant selection, std::function<void(const QVariant&)> onSelect,
        QWidget* parent = nullptr);

    const QVariant& selection() const { return m_selection; }
    void setSelection(const QVariant& selection);
    // The first segment showing the selection; none when no option has that value.
    std::optional<int> selectedIndex() const;
    int count() const { return int(m_segments.size()); }
    QAbstractButton* segment(int index) const;
    // Where the white capsule is drawn now, between its old and new segment while it slides.
    QRectF capsuleRect() const;
    QSize sizeHint() const override;
    // The titles with tight padding, those of more than one word on two lines: a narrow row squeezes
    // the segments down to this, never further.
    QSize minimumSizeHint() const override;
    // Two lines high below the width its titles take on one line with tight padding.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class PillSegment;
    void press(int index);
    void syncChecked();
    void layoutSegments();
    int oneLineWidth() const;
    QRectF segmentRect(std::optional<int> index) const;

    std::vector<Option> m_options;
    QVariant m_selection;
    std::function<void(const QVariant&)> m_onSelect;
    std::vector<PillSegment*> m_segments;
    QRectF m_capsuleFrom;
    KitTween* m_slide;
};
