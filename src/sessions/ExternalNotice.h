#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// A notice another program sends: by a "tarnlight://notify" link or by a JSON file in the data folder's
// "notices" folder. Both routes give this record; its JSON form is the notice-file format.
struct ExternalNotice {
    enum class Status {
        done,
        error,
        waiting,
        info,
    };

    // Why a link was refused. description() is what the input log gets.
    struct Problem {
        enum class Kind {
            tooLong,
            badStatus,
            badURL,
            missingTitle,
        };
        Kind kind = Kind::badURL;
        std::string text; // tooLong: the field name; badStatus: the status; badURL: the reason
        std::size_t limit = 0; // tooLong only

        std::string description() const;
        bool operator==(const Problem&) const = default;
    };

    // Limits in user-perceived characters, after cleaning.
    static constexpr std::size_t maxURLLength = 2048;
    static constexpr std::size_t maxTitle = 80;
    static constexpr std::size_t maxApp = 40;
    static constexpr std::size_t maxDetail = 200;

    std::string id;
    std::string title;
    Status status = Status::info;
    std::string app;
    std::string detail;
    double created = 0;
    std::optional<double> elapsed;
    std::optional<std::int32_t> exitCode;
    std::string source;

    // What parse() reads from outside besides the link: the wall clock and a fresh identifier.
    struct Environment {
        std::function<double()> now;
        std::function<std::string()> newUUID; // 36 characters, upper case
        static Environment standard();
    };

    static std::variant<ExternalNotice, Problem> parse(std::string_view url);
    static std::variant<ExternalNotice, Problem> parse(std::string_view url, const Environment& environment);

    // Control characters and line breaks become spaces, then runs of spaces collapse and the ends are
    // trimmed.
    static std::string clean(std::string_view text);

    // A notice file. Besides the shape, its texts get the same cleaning as a link's (the app and source
    // end up in log lines, where a line break would forge a line) and are cut to a link's limits; a
    // title that cleans to nothing makes the file undecodable.
    static std::optional<ExternalNotice> fromJson(const nlohmann::json& value);
    static std::optional<ExternalNotice> decode(std::string_view bytes);
    nlohmann::json toJson() const;
    std::string encode() const;

    bool operator==(const ExternalNotice&) const = default;
};

std::string_view text(ExternalNotice::Status status);
std::optional<ExternalNotice::Status> externalStatusFromText(std::string_view text);

// A random UUID in its 36-character upper-case form.
std::string randomUUID();
