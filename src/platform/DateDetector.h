#pragma once

#include <QDateTime>
#include <optional>
#include <vector>

// One date expression found in a text. The range counts UTF-16 units of the text that was searched.
struct DetectedDate {
    qsizetype start = 0;
    qsizetype length = 0;
    // Absent when the expression was read but its instant could not be worked out.
    std::optional<QDateTime> date;

    bool operator==(const DetectedDate&) const = default;
};

// Finds date expressions in free text ("明天下午3点", "tomorrow at 3pm", "am Freitag").
class DateDetector {
public:
    virtual ~DateDetector() = default;

    // The text's date expressions as read at the instant `now`: in text order, never overlapping.
    virtual std::vector<DetectedDate> matches(const QString& text, const QDateTime& now) const = 0;
};
