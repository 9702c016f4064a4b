/*
 * Checks the colours ModelPalette gives to a list of models. Each provider's models take that
 * provider's colours in list order, and the result is a map from model name to colour, which the
 * tests read by name.
 */
#include "settings/ModelPalette.h"

#include <gtest/gtest.h>

namespace {

// The total is the same 1000 for each model, so only name, provider and place in the list differ.
TokenModelTotal total(const std::string& model, ProviderID provider)
{
    return { model, provider, 1000 };
}

TEST(ModelPalette, EightCodexModelsTakeTheSixColoursThenStartAgain)
{
    std::vector<TokenModelTotal> models;
    for (int i = 0; i < 8; ++i)
        models.push_back(total("codex-" + std::to_string(i), ProviderID::codex));
    auto colors = ModelPalette::colors(models);
    // Entries 6 and 7 repeat entries 0 and 1, since 6 % 6 = 0 and 7 % 6 = 1.
    const std::vector<QColor> expected = { QColor(52, 199, 89), QColor(43, 181, 160), QColor(139, 212, 80),
        QColor(30, 142, 90), QColor(111, 214, 201), QColor(181, 227, 107), QColor(52, 199, 89), QColor(43, 181, 160) };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(colors.at("codex-" + std::to_string(i)), expected[i]) << i;
}

TEST(ModelPalette, CountsRunPerProviderAndGeminiIsGray)
{
    auto colors = ModelPalette::colors({ total("gpt-5", ProviderID::codex), total("gpt-5-mini", ProviderID::codex),
        total("o3", ProviderID::codex), total("claude-opus", ProviderID::claude), total("grok-4", ProviderID::grok),
        total("gemini-2.5-pro", ProviderID::gemini), total("gemini-flash", ProviderID::gemini) });
    // Fourth in the list but the first Claude model, so the three Codex models before it don't
    // move its colour.
    EXPECT_EQ(colors.at("claude-opus"), QColor(255, 138, 61));
    EXPECT_EQ(colors.at("grok-4"), QColor(76, 141, 255));
    EXPECT_EQ(colors.at("gemini-2.5-pro"), QColor(142, 142, 147));
    EXPECT_EQ(colors.at("gemini-flash"), QColor(142, 142, 147));
    EXPECT_EQ(colors.size(), 7u);
}

TEST(ModelPalette, RepeatedNameTakesTheLaterColour)
{
    // "other" uses up the first Claude colour; the second "shared" then replaces the Codex entry.
    auto colors = ModelPalette::colors({ total("shared", ProviderID::codex), total("other", ProviderID::claude),
        total("shared", ProviderID::claude) });
    EXPECT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors.at("shared"), QColor(255, 107, 91)); // the second Claude colour
}

TEST(ModelPalette, EveryFamilyColourIsOpaque)
{
    // Gemini has no family here.
    EXPECT_EQ(ModelPalette::families().size(), 3u);
    EXPECT_EQ(ModelPalette::families().at(ProviderID::codex).size(), 6u);
    EXPECT_EQ(ModelPalette::families().at(ProviderID::claude).size(), 5u);
    EXPECT_EQ(ModelPalette::families().at(ProviderID::grok).size(), 5u);
    for (const auto& [provider, family] : ModelPalette::families())
        for (const QColor& c : family)
            EXPECT_EQ(c.alpha(), 255);
}

}
