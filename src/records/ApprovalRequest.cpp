#include "records/ApprovalRequest.h"

#include "records/JsonCodec.h"

#include <utf8proc.h>

using namespace records;

namespace {

// What one code point costs in a file written by `encodeCompact`: JSON's escapes, "/" written as "\/",
// and a byte that is no UTF-8 written as U+FFFD.
std::size_t costOf(utf8proc_int32_t codePoint, std::size_t length, bool valid)
{
    if (!valid)
        return 3;
    switch (codePoint) {
    case '"':
    case '\\':
    case '/':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
        return 2;
    default:
        return codePoint < 0x20 ? 6 : length;
    }
}

// Walks `text` one code point at a time; `visit(offset, codePoint, length, valid)` returns false to stop.
template <typename Visit> void walk(std::string_view text, Visit&& visit)
{
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        utf8proc_int32_t codePoint = 0;
        auto n = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &codePoint);
        const bool valid = n > 0;
        if (!valid) {
            codePoint = 0xFFFD;
            n = 1;
        }
        if (!visit(i, codePoint, static_cast<std::size_t>(n), valid))
            return;
        i += static_cast<std::size_t>(n);
    }
}

}

std::string ApprovalRequest::cappedText(std::string_view text, std::size_t maxCharacters)
{
    std::size_t end = text.size();
    std::size_t characters = 0;
    std::size_t written = 0;
    std::size_t characterStart = 0;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;
    walk(text, [&](std::size_t offset, utf8proc_int32_t codePoint, std::size_t length, bool valid) {
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codePoint, &state)) {
            if (characters == maxCharacters) {
                end = offset;
                return false;
            }
            ++characters;
            characterStart = offset;
        }
        written += costOf(codePoint, length, valid);
        if (written > maxTextBytes) {
            // The character that does not fit goes whole. One "a" with millions of accents is still
            // one character: only then is it cut inside, between code points.
            end = characterStart > 0 ? characterStart : offset;
            return false;
        }
        previous = codePoint;
        return true;
    });
    return std::string(text.substr(0, end));
}

std::optional<ApprovalRequest> ApprovalRequest::fromJson(const Json& v)
{
    if (!v.is_object())
        return std::nullopt;
    ApprovalRequest r;
    std::optional<bool> textOmitted;
    bool ok = readRequired(v, "id", r.id) && readRequired(v, "session", r.session) && readRequired(v, "agent", r.agent)
        && readRequired(v, "tool", r.tool) && readRequired(v, "kind", r.kind) && readRequired(v, "cwd", r.cwd)
        && readRequired(v, "tty", r.tty) && readRequired(v, "pid", r.pid) && readOptional(v, "filePath", r.filePath)
        && readOptional(v, "oldText", r.oldText) && readOptional(v, "newText", r.newText)
        && readOptional(v, "command", r.command) && readOptional(v, "note", r.note)
        && readOptional(v, "textOmitted", textOmitted) && readOptional(v, "toolUseId", r.toolUseId)
        && readRequired(v, "created", r.created);
    auto host = v.find("host");
    if (!ok || host == v.end())
        return std::nullopt;
    auto parsedHost = HostInfo::fromJson(*host);
    if (!parsedHost)
        return std::nullopt;
    r.host = std::move(*parsedHost);
    r.textOmitted = textOmitted.value_or(false);
    return r;
}

std::optional<ApprovalRequest> ApprovalRequest::decode(std::string_view bytes)
{
    auto json = parseJson(bytes);
    return json ? fromJson(*json) : std::nullopt;
}

Json ApprovalRequest::toJson() const
{
    Json o = Json::object();
    o["id"] = id;
    o["session"] = session;
    o["agent"] = agent;
    o["tool"] = tool;
    o["kind"] = kind;
    o["cwd"] = cwd;
    o["tty"] = tty;
    o["pid"] = pid;
    writeOptional(o, "filePath", filePath);
    writeOptional(o, "oldText", oldText);
    writeOptional(o, "newText", newText);
    writeOptional(o, "command", command);
    writeOptional(o, "note", note);
    if (textOmitted)
        o["textOmitted"] = true;
    writeOptional(o, "toolUseId", toolUseId);
    o["created"] = created;
    o["host"] = host.toJson();
    return o;
}

std::string ApprovalRequest::encode() const
{
    return encodeCompact(toJson());
}

std::optional<ApprovalDecision> ApprovalDecision::fromJson(const Json& v)
{
    if (!v.is_object())
        return std::nullopt;
    ApprovalDecision d;
    if (!readRequired(v, "allow", d.allow) || !readOptional(v, "reason", d.reason))
        return std::nullopt;
    return d;
}

std::optional<ApprovalDecision> ApprovalDecision::decode(std::string_view bytes)
{
    auto json = parseJson(bytes);
    return json ? fromJson(*json) : std::nullopt;
}

Json ApprovalDecision::toJson() const
{
    Json o = Json::object();
    o["allow"] = allow;
    writeOptional(o, "reason", reason);
    return o;
}

std::string ApprovalDecision::encode() const
{
    return encodeCompact(toJson());
}
