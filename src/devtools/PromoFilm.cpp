#include "devtools/PromoFilm.h"

const std::vector<PromoFilm::Shot>& PromoFilm::shotScript()
{
    using C = CatState;
    // t, open, layout, cat, cam, hard, swell, level, approval, approve
    static const std::vector<Shot> shots {
        { 0.00, false, 0, C::fishing, 0, true, false, 0, false, false },
        { 0.70, false, 0, C::fishing, 0, false, true, 0, false, false },
        { 1.60, false, 0, C::fishing, 0, false, false, 0, false, false },
        { 2.00, true, 0, C::working, 1, false, false, 0, false, false },
        { 4.60, false, 0, C::working, 0, true, false, 0, false, false },
        { 7.10, true, 1, C::working, 1, false, false, 0, false, false },
        { 12.80, false, 1, C::working, 1, false, false, 0, false, false },
        { 13.65, true, 2, C::fishing, 1, false, false, 0, false, false },
        { 16.20, false, 2, C::waiting, 1, false, false, 0, false, false },
        { 17.05, true, 1, C::waiting, 1, false, false, 0, true, false },
        { 19.60, true, 1, C::happy, 1, false, false, 0, true, true },
        { 20.50, false, 1, C::happy, 0, false, false, 0, true, true },
        { 21.25, false, 1, C::happy, 0, false, false, 1, true, true },
        { 22.75, false, 1, C::happy, 0, false, false, 2, true, true },
        { 24.30, false, 1, C::fishing, 0, false, false, 3, true, true },
        { 26.40, false, 1, C::fishing, 2, true, false, 0, true, true },
    };
    return shots;
}

const std::vector<PromoFilm::Cap>& PromoFilm::captionScript()
{
    // Drawn as they stand in every interface language: the film is one cut.
    static const std::vector<Cap> caps {
        { 4.70, 7.00, QStringLiteral("每个 Agent 的额度，"), QStringLiteral("一眼看清。"), 0 },
        { 7.25, 9.40, QStringLiteral("demo-app"), QStringLiteral("Refactor auth module"), 1 },
        { 9.55, 12.70, QStringLiteral("运行中  ·  已完成  ·  等你批准"), {}, 2 },
        { 13.80, 16.10, QStringLiteral("时间，就在岛上"), {}, 2 },
        { 17.20, 19.50, QStringLiteral("在灵动岛上，直接批准"), {}, 2 },
        { 19.70, 21.15, QStringLiteral("任务完成"), {}, 2 },
        { 21.35, 24.20, QStringLiteral("音量  ·  亮度"), {}, 2 },
    };
    return caps;
}

PromoFilm::PromoFilm() = default;
PromoFilm::~PromoFilm() = default;
