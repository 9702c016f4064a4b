#include "records/ApprovalRequest.h"

#include "records/JsonCodec.h"

using namespace records;

std::optional<ApprovalRequest> ApprovalRequest::fromJson(const Json& v)
{
    if (!v.is_object())
        return std::nullopt;
    ApprovalRequest r;
    bool ok = readRequired(v, "id", r.id) && readRequired(v, "session", r.session) && readRequired(v, "agent", r.agent)
        && readRequired(v, "tool", r.tool) && readRequired(v, "kind", r.kind) && readRequired(v, "cwd", r.cwd)
        && readRequired(v, "tty", r.tty) && readRequired(v, "pid", r.pid) && readOptional(v, "filePath", r.filePath)
        && readOptional(v, "oldText", r.oldText) && readOptional(v, "newText", r.newText)
        && readOptional(v, "command", r.command) && readOptional(v, "note", r.note)
        && readOptional(v, "toolUseId", r.toolUseId) && readRequired(v, "created", r.created);
    auto host = v.find("host");
    if (!ok || host == v.end())
        return std::nullopt;
    auto parsedHost = HostInfo::fromJson(*host);
    if (!parsedHost)
        return std::nullopt;
    r.host = std::move(*parsedHost);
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
