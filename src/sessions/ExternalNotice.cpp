/*
 * Builds notice records from links and from JSON, and writes them back as JSON. parse checks a
 * link's length, scheme and action, gathers its query items, then cleans and checks the texts, and
 * returns the first Problem it meets. fromJson reads the same record from an object and cleans its
 * texts the same way, but cuts long ones where parse refuses them. Time and identifier reach parse
 * through Environment, so a caller can supply fixed ones.
 */
#include "sessions/ExternalNotice.h"

#include "records/JsonCodec.h"
#include "records/Utf8.h"
#include "records/WallClock.h"

#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <array>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utf8proc.h>
#include <vector>

using records::Json;

namespace {

// In the order of the Status enum: text() uses the enum value as an index here, and
// externalStatusFromText casts the index back. A new status must take the same place in both.
constexpr std::array<std::string_view, 4> statusTexts { "done", "error", "waiting", "info" };

bool isLineBreak(char32_t c)
{
    // Only 0x2028 and 0x2029 are missed by isControl, since Unicode gives them categories of their
    // own; the others are control characters as well.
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
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // lower "I" to a dotless "ı", and "TITLE" would no longer match.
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

// A percent-encoded piece of a link as the sender meant it. Qt has already refused malformed escapes;
// the bytes they stand for must still be UTF-8. A "+" stays a "+".
std::optional<std::string> decoded(const QString& encoded)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toLatin1());
    std::string text = bytes.toStdString();
    if (!utf8::isValid(text))
        return std::nullopt;
    return text;
}

// Qt lowers the case of a host; a refusal quotes the action as the sender wrote it, so that text is
// taken from the link itself when it is the same name.
std::string hostAsWritten(std::string_view url, std::string_view host)
{
    std::size_t start = url.find(':');
    if (start == std::string_view::npos || url.substr(start, 3) != "://")
        return std::string(host);
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    authority = authority.substr(0, authority.rfind(':'));
    return asciiLower(authority) == host ? std::string(authority) : std::string(host);
}

struct QueryItem {
    std::string name;
    std::string value;
};

// A link broken into the parts the notify link uses, each decoded. The base is never consulted: the
// link always stands alone.
struct Components {
    std::string host; // empty without an authority
    std::string path;
    std::vector<QueryItem> items;
};

std::optional<Components> componentsOf(std::string_view text, const QUrl& url)
{
    // The raw text is checked as well, because QString::fromUtf8 has already replaced bad bytes
    // and the QUrl no longer shows them.
    if (!url.isValid() || !utf8::isValid(text))
        return std::nullopt;
    Components parts;
    parts.host = hostAsWritten(text, url.host(QUrl::FullyDecoded).toStdString());
    auto path = decoded(url.path(QUrl::FullyEncoded));
    if (!path)
        return std::nullopt;
    parts.path = std::move(*path);
    // The items are split while still encoded, so an escaped "&" (%26) stays inside its value, and
    // decoded() then undoes each escape once.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    for (const auto& [encodedName, encodedValue] : items) {
        auto name = decoded(encodedName);
        auto value = decoded(encodedValue);
        if (!name || !value)
            return std::nullopt;
        parts.items.push_back({ std::move(*name), std::move(*value) });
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

// A missing key and a null both succeed and leave `out` empty; only a value that is present and
// cannot be read returns false.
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
    // Qt writes the digits in lower case, hence toUpper().
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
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
    // Reached only when kind holds none of the enumerators.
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
            // A gap is only remembered here and written once another character follows, which
            // collapses runs and drops both ends: "  a\n\tb " gives "a b". Other Unicode spaces,
            // such as U+00A0, count as ordinary characters.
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
    // The number in the message is written out by hand and has to change together with
    // maxURLLength.
    if (utf8::graphemeCount(url) > maxURLLength)
        return badURL("longer than 2048 characters");
    const QUrl link(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (link.scheme().toLower() != QStringLiteral("tarnlight"))
        return badURL("scheme is not tarnlight");
    auto parts = componentsOf(url, link);
    if (!parts)
        return badURL("unreadable");

    std::string action;
    if (!parts->host.empty()) {
        if (!parts->path.empty() && parts->path != "/")
            return badURL("unexpected path");
        action = parts->host;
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
    // given[k] belongs to known[k], and the code below uses the indexes 0 to 3 directly, so the
    // order must not change. An empty optional means the item was missing, which differs from an
    // empty value: "title=&Title=x" counts as given twice. Names not in the list are ignored.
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

    // The clock is read before the texts are checked, so now() also runs for a link refused below,
    // while newUUID() runs only for an accepted one.
    double created = environment.now();

    std::string title = clean(given[0].value_or(""));
    // Tested after cleaning, so "title=%20" is refused just like a link without a title.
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
    // Only a missing status falls back to info; "status=" leaves an empty text, which matches
    // nothing and is refused.
    auto status = externalStatusFromText(statusText);
    if (!status)
        return Problem { Problem::Kind::badStatus, utf8::prefixGraphemes(statusText, 20), 0 };

    // elapsed and exitCode stay unset, as no query item supplies them.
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
    // Unlike a link's status, this one is neither trimmed nor lowered, so "Done" makes the file
    // undecodable.
    auto parsedStatus = externalStatusFromText(status);
    if (!parsedStatus)
        return std::nullopt;
    n.status = *parsedStatus;

    // A file is cut to the link's limits rather than dropped: the long detail of a failed run is what
    // its sender most wants seen, and a file has no input log to explain a refusal in.
    n.title = utf8::prefixGraphemes(clean(n.title), maxTitle);
    // Cleaning comes before cutting; the other way round, spaces that cleaning removes would use
    // up part of the limit.
    n.app = utf8::prefixGraphemes(clean(n.app), maxApp);
    n.detail = utf8::prefixGraphemes(clean(n.detail), maxDetail);
    n.source = clean(n.source);
    if (n.title.empty())
        return std::nullopt;
    return n;
}

std::optional<ExternalNotice> ExternalNotice::decode(std::string_view bytes)
{
    auto json = records::parseJson(bytes);
    // Bytes that do not parse and JSON of the wrong shape both give nullopt, so the caller cannot
    // tell them apart.
    return json ? fromJson(*json) : std::nullopt;
}

Json ExternalNotice::toJson() const
{
    Json o = Json::object();
    o["id"] = id;
    o["title"] = title;
    o["status"] = std::string(text(status));
    // app, detail and source are written even when empty, because fromJson requires their keys.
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
