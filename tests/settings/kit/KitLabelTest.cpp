#include "settings/kit/KitLabel.h"

#include "KitFixture.h"
#include "settings/kit/Brand.h"
#include "settings/kit/TextMeasure.h"

#include <QFontMetricsF>
#include <QImage>
#include <functional>

using namespace kittest;

namespace {

// A change made to a label after it, and a twin showing the same text, were measured.
struct MeasureCase {
    const char* name;
    KitLabel::Lines lines;
    std::function<void(QLabel&)> change;
};

// What QLabel itself says for a label set up like `label`.
struct Measures {
    QSize hint;
    QSize minimum;
    std::vector<int> heights;
    bool operator==(const Measures&) const = default;
};

const std::vector<int> widths = { 0, 40, 90, 180, 400 };

Measures measured(const QLabel& label, bool own)
{
    Measures m;
    m.hint = own ? label.sizeHint() : label.QLabel::sizeHint();
    m.minimum = own ? label.minimumSizeHint() : label.QLabel::minimumSizeHint();
    for (int w : widths)
        m.heights.push_back(own ? label.heightForWidth(w) : label.QLabel::heightForWidth(w));
    return m;
}

const QString longText = QStringLiteral("鼠标悬停在灵动岛上时展开，移开后收起 and some latin words to wrap");

}

class KitLabelTest : public KitTest { };

// The kept measures are QLabel's own, and follow every change that QLabel's measure reads; a label
// never answers with what a twin measured before the change.
TEST_F(KitLabelTest, KeptMeasuresAreQLabelsOwnAndFollowEachChange)
{
    QFont bold = TextStyle::body();
    bold.setBold(true);
    const std::vector<MeasureCase> cases = {
        { "unchanged wrapping", KitLabel::Lines::wrap, [](QLabel&) {} },
        { "unchanged one line", KitLabel::Lines::one, [](QLabel&) {} },
        { "text", KitLabel::Lines::wrap, [](QLabel& l) { l.setText(QStringLiteral("短")); } },
        { "font", KitLabel::Lines::wrap, [&bold](QLabel& l) { l.setFont(bold); } },
        { "point size", KitLabel::Lines::one,
            [](QLabel& l) {
                QFont f = l.font();
                f.setPointSizeF(f.pointSizeF() * 1.5);
                l.setFont(f);
            } },
        { "wrapping turned off", KitLabel::Lines::wrap, [](QLabel& l) { l.setWordWrap(false); } },
        { "contents margins", KitLabel::Lines::wrap, [](QLabel& l) { l.setContentsMargins(6, 2, 9, 4); } },
        { "margin", KitLabel::Lines::one, [](QLabel& l) { l.setMargin(5); } },
        { "indent", KitLabel::Lines::wrap, [](QLabel& l) { l.setIndent(12); } },
        { "minimum width", KitLabel::Lines::wrap, [](QLabel& l) { l.setMinimumWidth(150); } },
        { "minimum height", KitLabel::Lines::one, [](QLabel& l) { l.setMinimumHeight(60); } },
        { "maximum width (the wrapping hint tries it)", KitLabel::Lines::wrap,
            [](QLabel& l) { l.setMaximumWidth(120); } },
        { "alignment", KitLabel::Lines::wrap, [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignTop); } },
        { "selectable (measured by a text control)", KitLabel::Lines::wrap,
            [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); } },
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        KitLabel twin(longText, TextStyle::body(), TextRole::primary, c.lines);
        KitLabel label(longText, TextStyle::body(), TextRole::primary, c.lines);
        // Both measured before the change, so the kept measures of the old set-up exist.
        measured(twin, true);
        measured(label, true);
        c.change(label);
        EXPECT_EQ(measured(label, true), measured(label, false));
        EXPECT_EQ(measured(twin, true), measured(twin, false));
        // A plain QLabel set up the same way agrees too: nothing of the kit's own leaks in.
        QLabel plain(longText);
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(TextStyle::body());
        plain.setWordWrap(c.lines == KitLabel::Lines::wrap);
        plain.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (c.lines == KitLabel::Lines::one)
            plain.setMinimumWidth(1);
        c.change(plain);
        EXPECT_EQ(measured(label, true), measured(plain, false));
    }
}

// Kept text measures are the font metrics' own for every font, resolution, text, width and elide mode
// asked in turn, the same font at another resolution included.
TEST_F(KitLabelTest, KeptTextMeasuresAreTheFontMetricsOwn)
{
    QFont bold = TextStyle::body();
    bold.setBold(true);
    const QFont body = TextStyle::body();
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterY(int(192 / 0.0254));
    image.setDotsPerMeterX(int(192 / 0.0254));
    const QFont at192(body, &image);
    for (const QFont& font : { body, bold, TextStyle::caption(), at192 }) {
        const QFontMetricsF metrics(font);
        for (const QString& text : { longText, QStringLiteral("短"), QString() }) {
            SCOPED_TRACE(qPrintable(font.toString() + " @" + QString::number(metrics.fontDpi()) + " " + text));
            EXPECT_EQ(TextMeasure::advance(font, text), metrics.horizontalAdvance(text));
            for (double width : { 0.0, 30.5, 120.0, 900.0 }) {
                for (Qt::TextElideMode mode : { Qt::ElideRight, Qt::ElideMiddle }) {
                    EXPECT_EQ(TextMeasure::elided(font, text, mode, width), metrics.elidedText(text, mode, width));
                }
            }
        }
    }
}
