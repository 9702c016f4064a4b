#include "agents/SessionUI.h"

#include "foundation/Palette.h"

namespace SessionUI {

const QColor& brand()
{
    static const QColor c(248, 134, 42);
    return c;
}

const QColor& addText()
{
    static const QColor c(126, 224, 146);
    return c;
}

const QColor& delText()
{
    static const QColor c(255, 128, 118);
    return c;
}

const QColor& addFill()
{
    static const QColor c = QColor::fromRgbF(48 / 255.f, 209 / 255.f, 88 / 255.f, 0.16f);
    return c;
}

const QColor& delFill()
{
    static const QColor c = QColor::fromRgbF(1.f, 69 / 255.f, 58 / 255.f, 0.16f);
    return c;
}

const QColor& color(SessionState state)
{
    static const QColor running(10, 132, 255);
    static const QColor waiting(255, 159, 10);
    static const QColor done(48, 209, 88);
    static const QColor error(255, 69, 58);
    switch (state) {
    case SessionState::idle:
        return Ink::lightOff();
    case SessionState::running:
        return running;
    case SessionState::waiting:
        return waiting;
    case SessionState::done:
        return done;
    case SessionState::error:
        return error;
    }
    return Ink::lightOff();
}

}
