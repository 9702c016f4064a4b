// Rows of a card that is narrower than its texts on one line: a picker puts its titles on two lines
// and grows in height, a row puts its trailing button or control under its neighbour, and a wrapped
// title with a long word sets itself smaller; in each width every text stays whole.

#include "kit/KitFixture.h"
#include "settings/CardRows.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/LayoutCheck.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <optional>

using namespace kittest;

namespace {

// A card column of one row at a given width, laid out as a page lays out its cards.
class NarrowRowsTest : public KitTest {
protected:
    QWidget root;
    QVBoxLayout* column = new QVBoxLayout(&root);

    void SetUp() override
    {
        KitTest::SetUp();
        column->setContentsMargins(0, 0, 0, 0);
        // As a card in a column: as wide as the column, whatever its rows would rather have.
        root.setMinimumSize(1, 1);
    }

    // The rows at the top, as high as their width asks, the rest of the height empty below them.
    void layOut(int width)
    {
        if (!m_stretched)
            column->addStretch(1);
        m_stretched = true;
        root.resize(width, 400);
        root.show();
        column->activate();
        QCoreApplication::processEvents();
    }

    QString faults() const { return LayoutCheck::faults(&root).join(QLatin1Char('\n')); }

private:
    bool m_stretched = false;
};

std::vector<PillPicker::Option> placementOptions()
{
    return { { 0, QStringLiteral("Below the notch") }, { 1, QStringLiteral("Left of the notch") },
        { 2, QStringLiteral("Right of the notch") } };
}

// From roomy to its narrowest: one line while the titles fit with tight padding, then two; never
// outside the row, never a title cut.
TEST_F(NarrowRowsTest, APickerPutsItsTitlesOnTwoLinesBelowItsOneLineWidth)
{
    auto* picker = new PillPicker(placementOptions(), 0, {});
    column->addWidget(picker, 0, Qt::AlignLeft);
    const int roomy = picker->sizeHint().width();
    const int narrowest = picker->minimumSizeHint().width();
    const int oneLine = picker->heightForWidth(roomy);
    ASSERT_LT(narrowest, roomy * 3 / 4) << "three titles of three words each should wrap to well under their width";
    for (int width : { roomy + 40, roomy, roomy - 30, (roomy + narrowest) / 2, narrowest }) {
        SCOPED_TRACE(width);
        layOut(width);
        EXPECT_EQ(picker->width(), std::min(width, roomy));
        EXPECT_EQ(picker->height(), picker->heightForWidth(picker->width()));
        const bool twoLines = picker->height() > oneLine;
        EXPECT_EQ(twoLines, width < roomy - 30) << "one line while the tight padding still fits";
        EXPECT_TRUE(faults().isEmpty()) << faults().toStdString();
        // Each segment keeps its share of the picker and can be pressed.
        for (int i = 0; i < picker->count(); ++i)
            EXPECT_TRUE(QRect(QPoint(), picker->size()).contains(picker->segment(i)->geometry()));
    }
}

// A single word cannot go onto two lines: the picker of single words keeps them on one.
TEST_F(NarrowRowsTest, APickerOfSingleWordsStaysOnOneLine)
{
    auto* picker = new PillPicker({ { 0, QStringLiteral("Dezent") }, { 1, QStringLiteral("Normal") },
                                      { 2, QStringLiteral("Federnd") } },
        0, {});
    column->addWidget(picker, 0, Qt::AlignLeft);
    layOut(picker->minimumSizeHint().width());
    EXPECT_EQ(picker->height(), picker->heightForWidth(picker->sizeHint().width()));
    EXPECT_TRUE(faults().isEmpty()) << faults().toStdString();
}

// How much wider than both buttons side by side the row is; none: only as wide as the longer button
// and a little.
struct RowCase {
    const char* name;
    std::optional<int> extra;
    bool together;
};

class NarrowRowsSpreadTest : public NarrowRowsTest, public ::testing::WithParamInterface<RowCase> {};

// Two buttons side by side while both fit, the second under the first at the right end when not.
TEST_P(NarrowRowsSpreadTest, TheTrailingButtonGoesUnderItsNeighbourAtTheRightEnd)
{
    auto* leading = new PillButton(QStringLiteral("Centre the island"), PillButton::Form::plain);
    auto* trailing = new PillButton(QStringLiteral("Reset display & movement to how they came"), PillButton::Form::plain);
    const int both = leading->sizeHint().width() + 8 + trailing->sizeHint().width();
    column->addWidget(CardRows::spread(leading, trailing));
    const int width = GetParam().extra ? both + *GetParam().extra : trailing->sizeHint().width() + 10;
    layOut(width);
    EXPECT_EQ(trailing->width(), trailing->sizeHint().width());
    EXPECT_EQ(trailing->geometry().right(), width - 1);
    EXPECT_EQ(trailing->y() > leading->geometry().bottom(), !GetParam().together);
    EXPECT_TRUE(faults().isEmpty()) << faults().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowRowsSpreadTest,
    ::testing::Values(RowCase { "Roomy", 60, true }, RowCase { "Exact", 0, true },
        RowCase { "TooShort", std::nullopt, false }),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// A labelled control beside its title while the control's minimum fits, under it when not; the
// title is never cut.
TEST_F(NarrowRowsTest, ALabelledControlGoesUnderItsTitleWhenTheRowIsTooShort)
{
    auto* picker = new PillPicker({ { 0, QStringLiteral("Dezent") }, { 1, QStringLiteral("Normal") },
                                      { 2, QStringLiteral("Federnd") } },
        0, {});
    QWidget* row = CardRows::labeled(QStringLiteral("Maximale Breite der Insel"), picker);
    column->addWidget(row);
    const int control = picker->minimumSizeHint().width();
    const int wide = picker->sizeHint().width() + 400;
    for (int width : { wide, control + 10 }) {
        SCOPED_TRACE(width);
        layOut(width);
        auto* title = row->findChild<KitLabel*>();
        ASSERT_TRUE(title);
        EXPECT_FALSE(title->isCut());
        const bool under = picker->y() > title->geometry().bottom();
        EXPECT_EQ(under, width != wide);
        EXPECT_EQ(picker->x(), under ? 0 : width - picker->width());
        EXPECT_TRUE(faults().isEmpty()) << faults().toStdString();
    }
}

// A title whose one word is wider than its card sets itself smaller until the word fits, and back to
// its size when the card is wide again.
TEST_F(NarrowRowsTest, AWrappedTitleShrinksUntilItsLongestWordFits)
{
    QFont font = root.font();
    font.setPointSizeF(13);
    auto* title = new KitLabel(QStringLiteral("Wochennutzung"), font, TextRole::primary, KitLabel::Lines::wrap);
    title->setMinimumScale(0.75);
    column->addWidget(title);
    const int full = title->minimumSizeHint().width();
    layOut(full * 4 / 5);
    EXPECT_LT(title->font().pointSizeF(), 13);
    EXPECT_GE(title->font().pointSizeF(), 13 * 0.75);
    EXPECT_TRUE(faults().isEmpty()) << faults().toStdString();
    layOut(full + 20);
    EXPECT_EQ(title->font().pointSizeF(), 13);
}

}
