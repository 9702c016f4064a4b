#include "records/AgentSession.h"

#include "records/JsonCodec.h"

using namespace records;

std::optional<AgentSession> AgentSession::fromJson(const Json& v)
{
    if (!v.is_object())
        return std::nullopt;
    AgentSession s;
    std::string state;
    bool ok = readRequired(v, "id", s.id) && readRequired(v, "agent", s.agent) && readRequired(v, "pid", s.pid)
        && readRequired(v, "tty", s.tty) && readRequired(v, "cwd", s.cwd) && readRequired(v, "state", state)
        && readRequired(v, "detail", s.detail) && readRequired(v, "prompt", s.prompt)
        && readOptional(v, "promptId", s.promptId) && readRequired(v, "updated", s.updated)
        && readOptional(v, "permissionMode", s.permissionMode)
        && readOptional(v, "permissionSource", s.permissionSource) && readOptional(v, "turnStarted", s.turnStarted)
        && readOptional(v, "turnEnded", s.turnEnded) && readOptional(v, "toolName", s.toolName)
        && readOptional(v, "toolTarget", s.toolTarget);
    if (!ok)
        return std::nullopt;
    auto parsedState = sessionStateFromText(state);
    auto host = v.find("host");
    if (!parsedState || host == v.end())
        return std::nullopt;
    auto parsedHost = HostInfo::fromJson(*host);
    if (!parsedHost)
        return std::nullopt;
    s.state = *parsedState;
    s.host = std::move(*parsedHost);
    return s;
}

std::optional<AgentSession> AgentSession::decode(std::string_view bytes)
{
    auto json = parseJson(bytes);
    return json ? fromJson(*json) : std::nullopt;
}

Json AgentSession::toJson() const
{
    Json o = Json::object();
    o["id"] = id;
    o["agent"] = agent;
    o["pid"] = pid;
    o["tty"] = tty;
    o["cwd"] = cwd;
    o["state"] = std::string(text(state));
    o["detail"] = detail;
    o["prompt"] = prompt;
    writeOptional(o, "promptId", promptId);
    o["updated"] = updated;
    o["host"] = host.toJson();
    writeOptional(o, "permissionMode", permissionMode);
    writeOptional(o, "permissionSource", permissionSource);
    writeOptional(o, "turnStarted", turnStarted);
    writeOptional(o, "turnEnded", turnEnded);
    writeOptional(o, "toolName", toolName);
    writeOptional(o, "toolTarget", toolTarget);
    return o;
}

std::string AgentSession::encode() const
{
    return encodeCompact(toJson());
}
