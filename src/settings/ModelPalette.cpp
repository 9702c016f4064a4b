/*
 * Gives each model a colour by its place among the models of the same provider, so the order of
 * the input decides the result.
 */
#include "settings/ModelPalette.h"

namespace ModelPalette {

const std::map<ProviderID, std::vector<QColor>>& families()
{
    static const std::map<ProviderID, std::vector<QColor>> table = {
        { ProviderID::codex,
            { QColor(52, 199, 89), QColor(43, 181, 160), QColor(139, 212, 80), QColor(30, 142, 90),
                QColor(111, 214, 201), QColor(181, 227, 107) } },
        { ProviderID::claude,
            { QColor(255, 138, 61), QColor(255, 107, 91), QColor(255, 181, 71), QColor(217, 98, 43),
                QColor(255, 159, 134) } },
        { ProviderID::grok,
            { QColor(76, 141, 255), QColor(155, 107, 255), QColor(64, 200, 224), QColor(94, 92, 230),
                QColor(127, 178, 255) } },
    };
    return table;
}

QColor gray()
{
    return QColor(142, 142, 147);
}

std::map<std::string, QColor> colors(const std::vector<TokenModelTotal>& models)
{
    std::map<std::string, QColor> result;
    std::map<ProviderID, std::size_t> counts;
    for (const TokenModelTotal& total : models) {
        // A provider met for the first time starts at 0. The reference lets the increment below
        // update the map itself.
        std::size_t& count = counts[total.provider];
        auto family = families().find(total.provider);
        // The index wraps around the family: Claude has five colours, so its sixth model has count
        // 5, and 5 % 5 = 0 gives the first colour again.
        if (family == families().end())
            result[total.model] = gray();
        else
            result[total.model] = family->second[count % family->second.size()];
        ++count;
    }
    return result;
}

}
