#pragma once

#include "cat/CatState.h"
#include "settings/kit/CardSurface.h"

#include <QString>
#include <functional>
#include <optional>

class KitLabel;
class PillButton;

// Makes the animated cat of a given state and point height; the cat preview fills it in, tests use a
// fake. Without one the cat's place stays empty.
using CatPreviewFactory = std::function<QWidget*(CatState state, double height)>;
void setCatPreviewFactory(CatPreviewFactory factory);

// A hint bubble: the animated cat in a state, a text that wraps, and an optional plain pill button.
class CatTip : public CardSurface {
public:
    struct Action {
        QString title;
        std::function<void()> run;
    };

    CatTip(const QString& text, CatState state, std::optional<Action> action, QWidget* parent = nullptr);

    CatState state() const { return m_state; }
    // Shows the cat in another state.
    void setState(CatState state);
    QWidget* catFrame() const { return m_catFrame; }
    QWidget* cat() const { return m_cat; }
    KitLabel* textLabel() const { return m_text; }
    PillButton* button() const { return m_button; }

private:
    void makeCat();

    CatState m_state;
    QWidget* m_catFrame;
    QWidget* m_cat = nullptr;
    KitLabel* m_text;
    PillButton* m_button = nullptr;
};
