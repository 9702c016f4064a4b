#include "records/HostInfo.h"

#include "records/JsonCodec.h"

using namespace records;

std::optional<HostInfo> HostInfo::fromJson(const Json& v)
{
    if (!v.is_object())
        return std::nullopt;
    HostInfo h;
    bool ok = readOptional(v, "bundle", h.bundle) && readOptional(v, "termProgram", h.termProgram)
        && readOptional(v, "itermSession", h.itermSession) && readOptional(v, "weztermPane", h.weztermPane)
        && readOptional(v, "kittyWindow", h.kittyWindow) && readOptional(v, "kittyListen", h.kittyListen)
        && readOptional(v, "tmuxPane", h.tmuxPane) && readOptional(v, "tmuxSocket", h.tmuxSocket);
    if (!ok)
        return std::nullopt;
    return h;
}

Json HostInfo::toJson() const
{
    Json o = Json::object();
    writeOptional(o, "bundle", bundle);
    writeOptional(o, "termProgram", termProgram);
    writeOptional(o, "itermSession", itermSession);
    writeOptional(o, "weztermPane", weztermPane);
    writeOptional(o, "kittyWindow", kittyWindow);
    writeOptional(o, "kittyListen", kittyListen);
    writeOptional(o, "tmuxPane", tmuxPane);
    writeOptional(o, "tmuxSocket", tmuxSocket);
    return o;
}
