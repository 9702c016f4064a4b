#pragma once

#include "foundation/ProviderID.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <functional>

enum class AgentID;
struct QuotaReading;

// What the usage, reset and token-use widgets share: their accent, paddings, figure font, level colours
// and the switched-off test.
namespace QuotaLook {

// The quota widgets' orange.
QColor accent();
// 12 below 120 points of width, else 14.
double pad(double width);
// Large above 136 points of height, otherwise medium above 136 of width, otherwise small.
enum class Board { small, medium, large };
Board board(double width, double height);

// Figures: the system font, semibold. Noto Sans digits already share one advance, so figures do not
// jitter; there is no rounded design here. A size that is no number or below 4 becomes 4.
QFont numberFont(double size);
// By used percent: 95 or more error, 80 or more waiting, else the primary ink (also for no number).
QColor levelColor(double used);
// What is left of a used percent, never below 0; not-a-number stays so (its text is "—").
double left(double used);
// The width a bar shows of `inner` for `left` percent: none for 0 or less, else at least 4 points.
double fillWidth(double inner, double left);

// The font's ascent in view points.
double ascender(const QFont& font);
// A date in a template whose "HH" becomes "j", so the hour follows the locale's 12- or 24-hour style.
QString date(const QDateTime& moment, QString dateTemplate);

// False when the provider is also an agent the user switched off; providers that name no agent are
// always kept.
bool isShown(ProviderID provider, const std::function<bool(AgentID)>& isOn);

// What a provider's line says while it has no window to show. The usage widget and the band both say
// it, so one provider never reads "Reading…" in one place and "No limits yet" in the other: reading
// only until the first read ends; a read that found nothing says so.
QString missingNote(const QuotaReading& reading);

}
