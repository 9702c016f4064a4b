#pragma once

#include "platform/DateDetector.h"

#include <QHash>
#include <utility>

// For tests: each text has exactly the matches it was given; every query is recorded.
class FakeDateDetector final : public DateDetector {
public:
    QHash<QString, std::vector<DetectedDate>> results;
    mutable std::vector<std::pair<QString, QDateTime>> queries;

    std::vector<DetectedDate> matches(const QString& text, const QDateTime& now) const override
    {
        queries.emplace_back(text, now);
        return results.value(text);
    }
};
