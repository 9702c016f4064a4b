#include "sessions/ExternalNotice.h"

#include "records/JsonCodec.h"
#include "records/Utf8.h"
#include "records/WallClock.h"

#include <array>
#include <cstdio>
#include <sys/random.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utf8proc.h>
#include <vector>

using records::Json;

namespace {

constexpr std::array<std::string_view, 4> statusTexts { "done", "error", "waiting", "info" };

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c)
{
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_CC;
}

// Full Unicode lower case, as a reader would lower it: "İ" becomes "i̇", not a plain "i" that would
// let "TİTLE" pass for "title".
std::string lowerCased(std::string_view text)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Standard percent-decoding; a "+" stays a "+". Nothing when an escape is malformed or the bytes it
// gives are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!utf8::isValid(out))
        return std::nullopt;
    return out;
}

bool isSchemeCharacter(char c, bool first)
{
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme of a URL text, or nothing when it has none.
std::optional<std::string_view> schemeOf(std::string_view url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(url[i], i == 0))
            return std::nullopt;
    }
    return url.substr(0, colon);
}

struct QueryItem {
    std::string name;
    std::string value;
};

// A URL broken into the parts the notify link uses, each percent-decoded. The base is never consulted:
// the link always stands alone.
struct Components {
    std::optional<std::string> host; // absent without an authority
    std::string path;
    std::vector<QueryItem> items;
};

std::optional<Components> componentsOf(std::string_view url, std::size_t schemeLength)
{
    if (!utf8::isValid(url))
        return std::nullopt;
    std::string_view rest = url.substr(schemeLength + 1);
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::optional<std::string_view> query;
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }

    Components parts;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        std::string_view host = authority;
        std::string_view port;
        if (authority.starts_with('[')) {
            std::size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':')
                    return std::nullopt;
                port = after.substr(1);
            }
        } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        for (char c : port) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        auto decodedHost = percentDecoded(host);
        if (!decodedHost)
            return std::nullopt;
        parts.host = std::move(*decodedHost);
    }
    auto decodedPath = percentDecoded(rest);
    if (!decodedPath)
        return std::nullopt;
    parts.path = std::move(*decodedPath);

    if (query) {
        std::string_view q = *query;
        for (;;) {
            std::size_t amp = q.find('&');
            std::string_view item = q.substr(0, amp);
            std::size_t equals = item.find('=');
            auto name = percentDecoded(item.substr(0, equals));
            auto value
                = percentDecoded(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
            if (!name || !value)
                return std::nullopt;
            parts.items.push_back({ std::move(*name), std::move(*value) });
            if (amp == std::string_view::npos)
                break;
            q.remove_prefix(amp + 1);
        }
    }
    return parts;
}

ExternalNotice::Problem badURL(std::string reason)
{
    return { ExternalNotice::Problem::Kind::badURL, std::move(reason), 0 };
}

ExternalNotice::Problem tooLong(std::string field, std::size_t limit)
{
    return { ExternalNotice::Problem::Kind::tooLong, std::move(field), limit };
}

std::string trimmedSpacesAndTabs(std::string_view text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

bool readOptionalInt32(const Json& object, const char* key, std::optional<std::int32_t>& out)
{
    out.reset();
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    std::int32_t value = 0;
    if (!records::readRequired(object, key, value))
        return false;
    out = value;
    return true;
}

}

std::string_view text(ExternalNotice::Status status)
{
    return statusTexts[static_cast<std::size_t>(status)];
}

std::optional<ExternalNotice::Status> externalStatusFromText(std::string_view raw)
{
    for (std::size_t i = 0; i < statusTexts.size(); ++i) {
        if (statusTexts[i] == raw)
            return static_cast<ExternalNotice::Status>(i);
    }
    return std::nullopt;
}

std::string randomUUID()
{
    unsigned char bytes[16] {};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0)
            filled += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string ExternalNotice::Problem::description() const
{
    switch (kind) {
    case Kind::tooLong:
        return text + " is longer than " + std::to_string(limit) + " characters";
    case Kind::badStatus:
        return "status must be done, error, waiting or info (got \"" + text + "\")";
    case Kind::badURL:
        return "bad URL: " + text;
    case Kind::missingTitle:
        return "title is required";
    }
    return {};
}

ExternalNotice::Environment ExternalNotice::Environment::standard()
{
    return { wallNow, randomUUID };
}

std::string ExternalNotice::clean(std::string_view input)
{
    std::u32string cps = utf8::decode(input);
    std::u32string out;
    out.reserve(cps.size());
    bool pendingSpace = false;
    for (char32_t c : cps) {
        if (c == U' ' || isControl(c) || isLineBreak(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(U' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return utf8::encode(out);
}

std::variant<ExternalNotice, ExternalNotice::Problem> ExternalNotice::parse(std::string_view url)
{
    return parse(url, Environment::standard());
}

std::variant<ExternalNotice, ExternalNotice::Problem> ExternalNotice::parse(
    std::string_view url, const Environment& environment)
{
    if (utf8::graphemeCount(url) > maxURLLength)
        return badURL("longer than 2048 characters");
    auto scheme = schemeOf(url);
    if (!scheme || asciiLower(*scheme) != "tarnlight")
        return badURL("scheme is not tarnlight");
    auto parts = componentsOf(url, scheme->size());
    if (!parts)
        return badURL("unreadable");

    std::string action;
    if (parts->host && !parts->host->empty()) {
        if (!parts->path.empty() && parts->path != "/")
            return badURL("unexpected path");
        action = *parts->host;
    } else {
        std::string_view path = parts->path;
        while (path.starts_with('/'))
            path.remove_prefix(1);
        while (path.ends_with('/'))
            path.remove_suffix(1);
        action = path;
    }
    if (lowerCased(action) != "notify")
        return badURL("unknown action \"" + utf8::prefixGraphemes(action, 20) + "\"");

    constexpr std::array<std::string_view, 4> known { "title", "status", "app", "detail" };
    std::array<std::optional<std::string>, 4> given;
    for (const QueryItem& item : parts->items) {
        std::string name = lowerCased(item.name);
        for (std::size_t k = 0; k < known.size(); ++k) {
            if (name != known[k])
                continue;
            if (given[k])
                return badURL(name + " given twice");
            given[k] = item.value;
        }
    }

    double created = environment.now();

    std::string title = clean(given[0].value_or(""));
    if (title.empty())
        return Problem { Problem::Kind::missingTitle, {}, 0 };
    if (utf8::graphemeCount(title) > maxTitle)
        return tooLong("title", maxTitle);
    std::string app = clean(given[2].value_or(""));
    if (utf8::graphemeCount(app) > maxApp)
        return tooLong("app", maxApp);
    std::string detail = clean(given[3].value_or(""));
    if (utf8::graphemeCount(detail) > maxDetail)
        return tooLong("detail", maxDetail);

    // Line breaks are not trimmed here: "info\n" is refused rather than silently read as info.
    std::string statusText = lowerCased(trimmedSpacesAndTabs(given[1].value_or("info")));
    auto status = externalStatusFromText(statusText);
    if (!status)
        return Problem { Problem::Kind::badStatus, utf8::prefixGraphemes(statusText, 20), 0 };

    ExternalNotice notice;
    notice.id = "url-" + environment.newUUID();
    notice.title = std::move(title);
    notice.status = *status;
    notice.app = std::move(app);
    notice.detail = std::move(detail);
    notice.created = created;
    notice.source = "url";
    return notice;
}

std::optional<ExternalNotice> ExternalNotice::fromJson(const Json& v)
{
    if (!v.is_object())
        return std::nullopt;
    ExternalNotice n;
    std::string status;
    if (!records::readRequired(v, "id", n.id) || !records::readRequired(v, "title", n.title)
        || !records::readRequired(v, "status", status) || !records::readRequired(v, "app", n.app)
        || !records::readRequired(v, "detail", n.detail) || !records::readRequired(v, "created", n.created)
        || !records::readOptional(v, "elapsed", n.elapsed) || !readOptionalInt32(v, "exitCode", n.exitCode)
        || !records::readRequired(v, "source", n.source))
        return std::nullopt;
    auto parsedStatus = externalStatusFromText(status);
    if (!parsedStatus)
        return std::nullopt;
    n.status = *parsedStatus;

    n.title = clean(n.title);
    n.app = clean(n.app);
    n.detail = clean(n.detail);
    n.source = clean(n.source);
    if (n.title.empty() || utf8::graphemeCount(n.title) > maxTitle || utf8::graphemeCount(n.app) > maxApp
        || utf8::graphemeCount(n.detail) > maxDetail)
        return std::nullopt;
    return n;
}

std::optional<ExternalNotice> ExternalNotice::decode(std::string_view bytes)
{
    auto json = records::parseJson(bytes);
    return json ? fromJson(*json) : std::nullopt;
}

Json ExternalNotice::toJson() const
{
    Json o = Json::object();
    o["id"] = id;
    o["title"] = title;
    o["status"] = std::string(text(status));
    o["app"] = app;
    o["detail"] = detail;
    o["created"] = created;
    records::writeOptional(o, "elapsed", elapsed);
    records::writeOptional(o, "exitCode", exitCode);
    o["source"] = source;
    return o;
}

std::string ExternalNotice::encode() const
{
    return records::encodeCompact(toJson());
}
