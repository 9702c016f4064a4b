#pragma once

#include "foundation/QuotaRecords.h"
#include "quota/QuotaReader.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The Grok branch of a quota refresh: asks the Grok billing endpoint, with the Grok command-line tool's
// own login, how much of the current period's credit is used. The login key travels only in the
// Authorization header: it is never logged, shown or put into a failure text.
class GrokReader final : public QuotaReader {
public:
    // The billing service; tests hand in a loopback address.
    static QUrl defaultBase();
    // Answers larger than this are not billing answers.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    explicit GrokReader(QUrl base = defaultBase());

    // refreshGrok: sends the request; the answer is applied when it arrives.
    void read(QuotaClient& client, QuotaAnswer answer) override;

    // The first non-empty "key" of the entries of ~/.grok/auth.json.
    static std::optional<std::string> loadGrokKey(const std::string& home);
    // Answer bytes to a snapshot taken at `now` (seconds since 1970).
    static std::optional<QuotaSnapshot> parseGrok(const QByteArray& bytes, double now);
    // The subscription end from "config", when it is not merely the end of the current period.
    static std::optional<QDateTime> independentExpiry(const nlohmann::json& config, const QDateTime& windowEnd);

private:
    QUrl m_base;
};
