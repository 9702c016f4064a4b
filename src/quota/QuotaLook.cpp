#include "quota/QuotaLook.h"

#include "foundation/AgentID.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/QuotaRecords.h"
#include "foundation/SystemFont.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>

namespace QuotaLook {

QColor accent()
{
    return QColor::fromRgbF(1.0f, 0.62f, 0.27f, 1.0f);
}

double pad(double width)
{
    return width < 120 ? 12 : 14;
}

Board board(double width, double height)
{
    if (height > 136)
        return Board::large;
    if (width > 136)
        return Board::medium;
    return Board::small;
}

QFont numberFont(double size)
{
    return systemFont(std::isfinite(size) ? std::max(size, 4.0) : 4.0, FontWeight::semibold);
}

QColor levelColor(double used)
{
    if (used >= 95)
        return DS::error();
    if (used >= 80)
        return DS::waiting();
    return DS::ink1();
}

double left(double used)
{
    const double l = 100 - used;
    if (std::isnan(l))
        return l;
    return std::max(0.0, l);
}

double fillWidth(double inner, double left)
{
    if (!(left > 0) || !(inner > 0))
        return 0;
    const double fraction = left / 100;
    const double width = fraction >= 1 ? inner : inner * fraction;
    // The floor keeps a nearly spent window visible.
    return std::max(width, 4.0);
}

double ascender(const QFont& font)
{
    // Point sizes are view points: a 72-dpi device makes one point one pixel, as the text measures do.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return QFontMetricsF(font, &device).ascent();
}

QString date(const QDateTime& moment, QString dateTemplate)
{
    dateTemplate.replace(QStringLiteral("HH"), QStringLiteral("j"));
    return L10n::formatter(dateTemplate, L10n::DayPeriod::keep)->format(moment);
}

bool isShown(ProviderID provider, const std::function<bool(AgentID)>& isOn)
{
    const std::optional<AgentID> agent = AgentIDs::fromRawValue(ProviderIDs::rawValue(provider).toLower());
    return !agent || !isOn || isOn(*agent);
}

QString missingNote(const QuotaReading& reading)
{
    switch (reading.state.kind()) {
    case QuotaState::Kind::loading:
        return L(QStringLiteral("读取中…"));
    case QuotaState::Kind::ok:
        return L(QStringLiteral("暂无额度"));
    case QuotaState::Kind::unsupported:
        return L(QStringLiteral("不支持读取"));
    case QuotaState::Kind::notInstalled:
        return L(QStringLiteral("未安装"));
    case QuotaState::Kind::needsSetup:
        return L(QStringLiteral("未接入额度"));
    case QuotaState::Kind::failed:
        return reading.provider == ProviderID::claude ? L(QStringLiteral("终端里用过才有")) : L(QStringLiteral("读取失败"));
    }
    return {};
}

}
