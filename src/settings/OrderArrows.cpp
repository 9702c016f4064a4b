/*
 * Builds the two arrow buttons and turns a click into a step of -1 or 1 for the `move` callback.
 * Moving the row is left to the callback, so the owner calls place() afterwards to bring the
 * arrows up to date.
 */
#include "settings/OrderArrows.h"

#include "settings/NotesSettingsPane.h"
#include "settings/kit/Brand.h"

#include <QHBoxLayout>

namespace {

void showArrow(SymbolButton* button, bool enabled, ColorScheme scheme)
{
    button->setEnabled(enabled);
    button->setSymbol(button->symbol(), enabled ? Foreground::primary(scheme) : Foreground::tertiary(scheme));
}

}

OrderArrows::OrderArrows(std::function<void(int step)> move, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    ColorScheme scheme = settingsContext(parent).scheme;
    m_left = new SymbolButton(QStringLiteral("chevron.left"), Foreground::primary(scheme));
    m_right = new SymbolButton(QStringLiteral("chevron.right"), Foreground::primary(scheme));
    connect(m_left, &QAbstractButton::clicked, this, [move] { move(-1); });
    connect(m_right, &QAbstractButton::clicked, this, [move] { move(1); });
    row->addWidget(m_left);
    row->addWidget(m_right);
}

// Works from a zero-based index: with three rows, index 2 gives 3 < 3, so the right arrow goes
// off.
void OrderArrows::place(int index, int count)
{
    ColorScheme scheme = settingsContext(this).scheme;
    showArrow(m_left, index > 0, scheme);
    showArrow(m_right, index + 1 < count, scheme);
}
