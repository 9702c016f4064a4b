#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Short texts the island and the settings window show for values: plain one-line snippets, time left
// until and moment of a quota reset, model names, compact numbers. Words go through L(), dates and numbers
// through L10n.
namespace DS {

// A Markdown snippet as one line of plain text: link labels without their address, no emphasis or code
// marks, no leading heading, quote or list mark, single spaces.
QString plain(const QString& markdown);

// Time left until a reset: "—" without a date, minutes, hours and minutes, then the weekday or the date.
QString shortLeft(const std::optional<QDateTime>& date, const QDateTime& now);

// When a reset happens: today or tomorrow with the time, the weekday with the time within a week, else
// the month and day.
QString resetWhen(const std::optional<QDateTime>& date, const QDateTime& now);

// "claude-sonnet-4-5-20250929" → "Sonnet 4.5", "gpt-5-codex" → "GPT-5 Codex".
QString modelName(const QString& identifier);

// 1234 → "1.2k", 12345678 → "12M". Never depends on the locale.
QString compact(double value);

}

// Seconds as "m:ss" or "h:mm:ss"; negative counts as 0. Never depends on the locale.
QString formatDuration(double seconds);
// The whole seconds formatDuration shows: equal counts give equal texts.
long long durationSeconds(double seconds);

// 42 → "42%", 42.54 → "42.5%", not finite → "—". Never depends on the locale.
QString quotaPercentText(double percent);
