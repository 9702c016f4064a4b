/*
 * Checks that a menu item runs the action whose index it carries as its tag. MenuTarget holds the
 * list of actions; attach ties an item to an index, and triggering the item leads to run, which
 * the table test calls directly. The remaining tests cover lifetimes, where either the item or the
 * running action outlasts the target.
 */
#include "foundation/MenuTarget.h"

#include <QAction>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct TagCase {
    const char* name;
    std::optional<int> tag; // nothing: an item that never got one
    int expectedRun; // index of the action that runs, −1 for none
};

void PrintTo(const TagCase& c, std::ostream* os)
{
    *os << c.name;
}

class MenuTargetRun : public ::testing::TestWithParam<TagCase> { };

TEST_P(MenuTargetRun, RunsTheActionOfTheItemsTag)
{
    const TagCase& c = GetParam();
    MenuTarget target;
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i)
        target.actions.push_back([&ran, i] { ran.push_back(i); });
    QAction item;
    // An item left untagged must not pass for tag 0, or it would run the first action.
    if (c.tag)
        MenuTarget::setTag(&item, *c.tag);
    target.run(&item);
    if (c.expectedRun < 0)
        EXPECT_TRUE(ran.empty());
    else
        EXPECT_EQ(ran, std::vector<int> { c.expectedRun });
}

// With three actions only 0 to 2 are valid; 3 is the first index past the end.
INSTANTIATE_TEST_SUITE_P(MenuTarget, MenuTargetRun,
    ::testing::Values(TagCase { "first", 0, 0 }, TagCase { "last", 2, 2 }, TagCase { "minusOne", -1, -1 },
        TagCase { "equalToTheCount", 3, -1 }, TagCase { "farOut", 1 << 30, -1 },
        TagCase { "itemWithoutTag", std::nullopt, -1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuTargetItems, ChoosingAnAttachedItemRunsItsAction)
{
    MenuTarget target;
    int opened = 0, quit = 0;
    QAction open, leave;
    target.actions.push_back([&] { ++opened; });
    target.attach(&open, 0);
    target.actions.push_back([&] { ++quit; });
    target.attach(&leave, 1);
    leave.trigger();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(MenuTarget::tag(&open), 0);
    EXPECT_EQ(MenuTarget::tag(&leave), 1);
}

TEST(MenuTargetItems, ItemOutlivingItsTargetDoesNothing)
{
    // Declared outside the block so that it is still there to be triggered once the target is
    // gone.
    QAction item;
    int ran = 0;
    {
        MenuTarget target;
        target.actions.push_back([&] { ++ran; });
        target.attach(&item, 0);
    }
    item.trigger();
    EXPECT_EQ(ran, 0);
}

// Regression: an action that drops the menu (and with it the target and its list) must finish safely.
TEST(MenuTargetItems, ActionMayDestroyItsTarget)
{
    auto target = std::make_unique<MenuTarget>();
    QAction item;
    std::string seen;
    const std::string label(64, 'x'); // on the heap, so a freed closure would be noticed
    // Resetting the target destroys the list that holds this closure, and label, captured by
    // value, lives inside the closure. Reading it afterwards works only if run keeps the action
    // alive until it returns.
    target->actions.push_back([&, label] {
        target.reset();
        seen = label;
    });
    target->attach(&item, 0);
    item.trigger();
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(seen, label);
}

}
