#include "KitFixture.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/SettingsPage.h"
#include "widgets/SettingsPane.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace kittest;

namespace {

class FakePageModel : public PageModel {
public:
    PageSpec pageSpec(SettingsPane) const override { return { "外观", "岛的样子", "gearshape.fill", Qt::red }; }
    std::optional<QString> scrollRequest() const override { return m_request; }
    void setScrollRequest(std::optional<QString> request) override
    {
        if (request == m_request)
            return;
        m_request = std::move(request);
        emit scrollRequestChanged();
    }

private:
    std::optional<QString> m_request;
};

QWidget* tallContent(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

const SettingsPane somePane = SettingsPane(0);

} // namespace

class SettingsPageTest : public KitTest {
protected:
    FakePageModel model;
    QWidget window;

    void settle(int width, int height)
    {
        window.resize(width, height);
        window.show();
        QCoreApplication::processEvents();
    }
};

TEST_F(SettingsPageTest, EmbeddedPageHasNoHeaderAndShowsTrailingOnlyWhenGiven)
{
    setSettingsContext(&window, { ColorScheme::light, true, &model });
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bare = new SettingsPage(somePane, nullptr, tallContent(50), &window);
    layout->addWidget(bare);
    auto* trailing = new QWidget;
    trailing->setFixedSize(40, 20);
    auto* withTrailing = new SettingsPage(somePane, trailing, tallContent(50), &window);
    layout->addWidget(withTrailing);
    settle(500, 300);

    EXPECT_TRUE(bare->embedded());
    EXPECT_EQ(bare->header(), nullptr);
    EXPECT_EQ(bare->scrollArea(), nullptr);
    EXPECT_EQ(bare->trailingRow(), nullptr);
    EXPECT_EQ(withTrailing->header(), nullptr);
    ASSERT_NE(withTrailing->trailingRow(), nullptr);
    EXPECT_EQ(trailing->mapTo(withTrailing, QPoint(trailing->width(), 0)).x(), withTrailing->width());
}

TEST_F(SettingsPageTest, StandaloneColumnIsAtMost900WideAndCentred)
{
    struct Row {
        int width;
        int columnX;
        int columnWidth;
    };
    for (Row row : { Row { 1300, 200, 900 }, Row { 900, 0, 900 }, Row { 600, 0, 600 } }) {
        SCOPED_TRACE(row.width);
        QWidget host;
        setSettingsContext(&host, { ColorScheme::light, false, &model });
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new SettingsPage(somePane, nullptr, tallContent(100), &host);
        layout->addWidget(page);
        host.resize(row.width, 400);
        host.show();
        QCoreApplication::processEvents();
        ASSERT_NE(page->header(), nullptr);
        EXPECT_EQ(page->header()->title()->text(), "外观");
        QRect column = page->column()->geometry();
        int viewport = page->scrollArea()->viewport()->width();
        EXPECT_EQ(column.width(), std::min(row.columnWidth, viewport));
        EXPECT_EQ(column.x(), (viewport - column.width()) / 2);
    }
}

TEST_F(SettingsPageTest, ScrollRequestsScrollAtOnceAndAreConsumed)
{
    setSettingsContext(&window, { ColorScheme::light, false, &model });
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage(somePane, nullptr, tallContent(2000), &window);
    layout->addWidget(page);
    settle(600, 400);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    for (int round = 0; round < 2; ++round) {
        model.setScrollRequest("bottom");
        EXPECT_FALSE(model.scrollRequest());
        QWidget* bottom = page->bottomMarker();
        int markerBottom = bottom->mapTo(page->scrollArea()->viewport(), QPoint(0, bottom->height())).y();
        EXPECT_EQ(markerBottom, page->scrollArea()->viewport()->height());

        model.setScrollRequest("top");
        EXPECT_EQ(bar->value(), 0);
        EXPECT_FALSE(model.scrollRequest());

        bar->setValue(300);
        model.setScrollRequest("x");
        EXPECT_EQ(bar->value(), 0);
        EXPECT_FALSE(model.scrollRequest());
    }
}

TEST_F(SettingsPageTest, CardWithoutTitleShowsNoSymbolOrTrailingAndFootersWrap)
{
    auto* trailing = new QWidget;
    SettingsCard untitled({ std::nullopt, QString("star.fill"), std::nullopt, trailing });
    EXPECT_EQ(untitled.header(), nullptr);
    EXPECT_EQ(untitled.footer(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    SettingsCard titled({ QString("通知"), QString("star.fill"),
        QString("一段很长的说明文字，一段很长的说明文字，一段很长的说明文字，一段很长的说明文字。"), nullptr });
    ASSERT_NE(titled.header(), nullptr);
    ASSERT_NE(titled.footer(), nullptr);
    titled.addRow(new RowText("声音", QString("提示音")));
    KitLabel* footer = titled.footer();
    int oneLine = footer->heightForWidth(2000);
    EXPECT_GT(footer->heightForWidth(120), oneLine);
}

TEST_F(SettingsPageTest, RowTextAndDividerFollowTheScheme)
{
    RowText single("标题", std::nullopt);
    EXPECT_EQ(single.detailLabel(), nullptr);
    RowText detailed("标题", QString("说明"));
    ASSERT_NE(detailed.detailLabel(), nullptr);
    EXPECT_TRUE(detailed.detailLabel()->wordWrap());

    QWidget host;
    auto* divider = new RowDivider(&host);
    setSettingsContext(&host, { ColorScheme::dark });
    EXPECT_EQ(divider->color(), QColor::fromRgbF(1, 1, 1, 0.07f));
    setSettingsContext(&host, { ColorScheme::light });
    EXPECT_EQ(divider->color().alphaF(), QColor::fromRgbF(0, 0, 0, 0.08f).alphaF());
}
