#pragma once

#include <QWidget>
#include <functional>

class SymbolButton;

// The ‹ › pair of an ordered list's row: each moves the row one place. The left one is off on the first
// row, the right one on the last, so a single row has both off; an off arrow is drawn faint.
class OrderArrows : public QWidget {
public:
    explicit OrderArrows(std::function<void(int step)> move, QWidget* parent = nullptr);

    // Where the row stands now, of how many.
    void place(int index, int count);

    SymbolButton* left() const { return m_left; }
    SymbolButton* right() const { return m_right; }

private:
    SymbolButton* m_left;
    SymbolButton* m_right;
};
