#include "KitFixture.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/Chip.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/StatTile.h"
#include "settings/kit/ValueSlider.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QSlider>
#include <functional>
#include <memory>

using namespace kittest;

namespace {

void key(QWidget* w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

}

class KitKeyboard : public KitTest { };

// Every control of the kit: a Tab stop with a name, acting on its keys. Buttons act on Space and
// Return; pickers and sliders on the arrows.
TEST_F(KitKeyboard, EveryControlTakesTabFocusHasANameAndActsOnItsKeys)
{
    struct Made {
        std::unique_ptr<QWidget> owner;
        // The widget that takes focus and the keys.
        QWidget* focus;
    };
    struct Row {
        const char* name;
        std::function<Made(int& acts)> make;
        std::vector<int> keys;
        int acts;
    };
    const Row rows[] = {
        { "pill button",
            [](int& acts) {
                auto* b = new PillButton("保存", PillButton::Form::prominent);
                QObject::connect(b, &QAbstractButton::clicked, [&acts] { ++acts; });
                return Made { std::unique_ptr<QWidget>(b), b };
            },
            { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }, 3 },
        { "reset button",
            [](int& acts) {
                PillButton* b = resetButton("恢复默认", [&acts] { ++acts; });
                return Made { std::unique_ptr<QWidget>(b), b };
            },
            { Qt::Key_Space, Qt::Key_Return }, 2 },
        { "switch",
            [](int& acts) {
                auto on = std::make_shared<bool>(false);
                auto* s = new BrandSwitch({ [on] { return *on; },
                    [on, &acts](bool v) {
                        *on = v;
                        ++acts;
                    } });
                return Made { std::unique_ptr<QWidget>(s), s };
            },
            { Qt::Key_Space, Qt::Key_Return }, 2 },
        { "chip",
            [](int& acts) {
                auto* c = new Chip("全部", std::nullopt, false, true, [&acts] { ++acts; });
                return Made { std::unique_ptr<QWidget>(c), c };
            },
            { Qt::Key_Space, Qt::Key_Return }, 2 },
        { "stat tile with an action",
            [](int& acts) {
                auto* t = new StatTile("会话", "3", "运行中", "bolt.fill", Qt::blue, [&acts] { ++acts; });
                return Made { std::unique_ptr<QWidget>(t), t };
            },
            { Qt::Key_Space, Qt::Key_Return }, 2 },
        { "cat tip's button",
            [](int& acts) {
                auto* tip = new CatTip("试试看", CatState::working, CatTip::Action { "好", [&acts] { ++acts; } });
                return Made { std::unique_ptr<QWidget>(tip), tip->button() };
            },
            { Qt::Key_Space }, 1 },
        { "picker segment",
            [](int& acts) {
                auto* p = new PillPicker({ { 1, "一" }, { 2, "二" } }, 1, [&acts](const QVariant&) { ++acts; });
                return Made { std::unique_ptr<QWidget>(p), p->segment(0) };
            },
            { Qt::Key_Space, Qt::Key_Right }, 2 },
        { "slider",
            [](int& acts) {
                ValueSlider::Fields f;
                f.value = 0.5;
                f.range = { 0, 1 };
                f.step = 0.1;
                f.text = "50%";
                f.label = "音量";
                f.onChange = [&acts](double) { ++acts; };
                auto* s = new ValueSlider(f);
                return Made { std::unique_ptr<QWidget>(s), s->slider() };
            },
            { Qt::Key_Right, Qt::Key_Left, Qt::Key_Space }, 2 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int acts = 0;
        Made made = row.make(acts);
        EXPECT_TRUE(made.focus->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(made.focus->accessibleName().isEmpty());
        for (int k : row.keys)
            key(made.focus, k);
        EXPECT_EQ(acts, row.acts);
    }
}

TEST_F(KitKeyboard, StatesAreToldToAssistiveTechnology)
{
    bool on = false;
    BrandSwitch toggle({ [&] { return on; }, [&](bool v) { on = v; } });
    QString off = toggle.accessibleDescription();
    key(&toggle, Qt::Key_Space);
    EXPECT_NE(toggle.accessibleDescription(), off) << "the switch's value follows it";

    PillPicker picker({ { 1, "一" }, { 2, "二" } }, 1, {});
    EXPECT_TRUE(picker.segment(0)->isChecked());
    EXPECT_FALSE(picker.segment(1)->isChecked());
    // A press reports but moves nothing until the owner stores the value.
    picker.segment(1)->click();
    EXPECT_TRUE(picker.segment(0)->isChecked());
    EXPECT_FALSE(picker.segment(1)->isChecked());
    picker.setSelection(2);
    EXPECT_TRUE(picker.segment(1)->isChecked());
    picker.setSelection(3);
    EXPECT_FALSE(picker.segment(0)->isChecked() || picker.segment(1)->isChecked()) << "an unknown value: none";

    ValueSlider::Fields f;
    f.text = "0.25 s";
    f.label = "停多久才展开";
    ValueSlider slider(f);
    EXPECT_EQ(slider.slider()->accessibleName(), "停多久才展开");
    EXPECT_EQ(slider.slider()->accessibleDescription(), "0.25 s");
    slider.setText("0.30 s");
    EXPECT_EQ(slider.slider()->accessibleName(), "停多久才展开");
    EXPECT_EQ(slider.slider()->accessibleDescription(), "0.30 s");
}
