/*
 * Places a TabScroll in a shown window with a stub page model and two-column content, then checks
 * where the content turns wide, how the column is padded and centred, and how scroll requests move
 * the bar. The fixture sets the window's settings context before it builds the scroll. Each test
 * calls sized() first, because geometry and the bar's range are read only after the resize and its
 * events have been handled.
 */
#include "settings/kit/TabScroll.h"

#include "settings/kit/KitContext.h"
#include "widgets/SettingsPane.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

class RequestModel : public PageModel {
public:
    PageSpec pageSpec(SettingsPane) const override { return {}; }
    std::optional<QString> scrollRequest() const override { return m_request; }
    void setScrollRequest(std::optional<QString> request) override
    {
        // An equal request returns before the signal, so setting nullopt over nullopt emits
        // nothing.
        if (request == m_request)
            return;
        m_request = std::move(request);
        emit scrollRequestChanged();
    }

private:
    std::optional<QString> m_request;
};

// Two tall columns, side by side when wide and stacked otherwise; they move between layouts.
class TwoColumns final : public WideContent {
public:
    QWidget* left = new QWidget(this);
    QWidget* right = new QWidget(this);
    int flips = 0;

    TwoColumns()
    {
        left->setMinimumHeight(600);
        right->setMinimumHeight(600);
        setWide(false);
        // Building the first layout through setWide() counted one flip; the reset leaves only
        // later calls in the counter.
        flips = 0;
    }
    void setWide(bool wide) override
    {
        ++flips;
        // A widget holds one layout at a time, so the old one must go before the new one is
        // installed. Deleting a layout does not delete its widgets, so both columns survive the
        // switch.
        delete layout();
        QBoxLayout* box = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(left);
        box->addWidget(right);
    }
};

class TabScrollTest : public ::testing::Test {
protected:
    RequestModel model;
    QWidget window;
    TwoColumns* content = new TwoColumns();
    TabScroll* scroll = nullptr;

    void SetUp() override
    {
        setSettingsContext(&window, { ColorScheme::light, true, &model });
        scroll = new TabScroll(1100, 800, content, &window);
        window.show();
    }
    void sized(int width, int height = 500)
    {
        window.resize(width, height);
        scroll->setGeometry(0, 0, width, height);
        QCoreApplication::processEvents();
    }
};

TEST_F(TabScrollTest, TheContentIsWideFromSplitAtOnAndKeepsItsColumns)
{
    QWidget* left = content->left;
    QWidget* right = content->right;
    sized(799);
    EXPECT_FALSE(scroll->wide());
    sized(800);
    EXPECT_TRUE(scroll->wide());
    EXPECT_EQ(content->left, left);
    EXPECT_EQ(content->right, right);
    EXPECT_EQ(left->parentWidget(), content);
    // Side by side: both columns start at the same height.
    EXPECT_EQ(left->geometry().top(), right->geometry().top());
    // 800 and 900 are both on the wide side, so the second resize must not rebuild the layout.
    int flips = content->flips;
    sized(900);
    EXPECT_EQ(content->flips, flips);
    sized(700);
    EXPECT_FALSE(scroll->wide());
    EXPECT_GT(right->geometry().top(), left->geometry().top());
}

TEST_F(TabScrollTest, TheColumnIsPaddedCentredAndAtMostMaxWidth)
{
    sized(1400);
    QRect r = content->geometry();
    // The 1400 window exceeds the 1100 limit, so the content gets 1100 - 28 - 28 = 1044.
    EXPECT_EQ(r.width(), 1100 - 56);
    EXPECT_EQ(r.top(), 14);
    // Centred in the viewport.
    const int viewport = scroll->scrollArea()->viewport()->width();
    EXPECT_NEAR(r.left() - 28, (viewport - 1100) / 2, 1);
    // QRect::bottom() is top + height - 1, so the + 1 gives the true lower edge before the gap of
    // 24.
    EXPECT_EQ(scroll->bottomMarker()->geometry().top(), r.bottom() + 1 + 24);
}

TEST_F(TabScrollTest, ScrollRequestsMoveToTheEndsAndAreConsumed)
{
    // Stacked, the columns need at least 1200 in a height of 400, which gives the bar a range.
    sized(700, 400);
    QScrollBar* bar = scroll->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    struct Step {
        std::optional<QString> request;
        int position; // -1: the end
    };
    // The unknown "x" ends at the top; it follows "bottom" so that reaching 0 takes a move.
    const Step steps[] = {
        { QStringLiteral("bottom"), -1 },
        { QStringLiteral("top"), 0 },
        { QStringLiteral("bottom"), -1 },
        { QStringLiteral("x"), 0 },
    };
    for (const Step& s : steps) {
        model.setScrollRequest(s.request);
        EXPECT_EQ(bar->value(), s.position < 0 ? bar->maximum() : s.position) << s.request->toStdString();
        EXPECT_FALSE(model.scrollRequest());
    }
    // 37 is neither end, so a jump caused by the empty request would show.
    bar->setValue(37);
    model.setScrollRequest(std::nullopt);
    EXPECT_EQ(bar->value(), 37);
}

} // namespace
