#pragma once

#include <QWidget>

class QTimer;

// The kit's small busy indicator: twelve spokes fading round a circle, turning one spoke every 80 ms
// while shown. With motion reduced it stands still. It takes no focus; its accessible name says busy.
class Spinner : public QWidget {
public:
    explicit Spinner(double size = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The spoke drawn darkest, 0 to 11.
    int phase() const { return m_phase; }
    bool turning() const;

    static constexpr int spokes = 12;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double m_size;
    int m_phase = 0;
    QTimer* m_timer;
};
