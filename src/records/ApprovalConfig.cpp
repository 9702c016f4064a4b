#include "records/ApprovalConfig.h"

#include "records/JsonCodec.h"

using namespace records;

std::string_view text(ApprovalMode mode)
{
    switch (mode) {
    case ApprovalMode::follow:
        return "follow";
    case ApprovalMode::always:
        return "always";
    case ApprovalMode::off:
        return "off";
    }
    return "follow";
}

std::optional<ApprovalMode> approvalModeFromText(std::string_view t)
{
    for (auto m : ApprovalModes::allCases) {
        if (text(m) == t)
            return m;
    }
    return std::nullopt;
}

ApprovalMode shown(ApprovalMode mode)
{
    return mode == ApprovalMode::off ? ApprovalMode::follow : mode;
}

namespace {

ApprovalMode readMode(const Json& o, const char* modeKey, const char* legacyKey)
{
    if (auto it = o.find(modeKey); it != o.end() && it->is_string()) {
        if (auto m = approvalModeFromText(it->get_ref<const std::string&>()))
            return *m;
    }
    if (auto it = o.find(legacyKey); it != o.end() && it->is_boolean())
        return it->get<bool>() ? ApprovalMode::follow : ApprovalMode::off;
    return ApprovalMode::follow;
}

}

std::optional<ApprovalConfig> ApprovalConfig::fromJson(const Json& v)
{
    if (!v.is_object())
        return std::nullopt;
    return ApprovalConfig { readMode(v, "editsMode", "edits"), readMode(v, "shellMode", "shell") };
}

std::optional<ApprovalConfig> ApprovalConfig::decode(std::string_view bytes)
{
    auto json = parseJson(bytes);
    return json ? fromJson(*json) : std::nullopt;
}

Json ApprovalConfig::toJson() const
{
    Json o = Json::object();
    o["editsMode"] = std::string(text(editsMode));
    o["shellMode"] = std::string(text(shellMode));
    o["edits"] = editsMode != ApprovalMode::off;
    o["shell"] = shellMode != ApprovalMode::off;
    return o;
}

std::string ApprovalConfig::encode() const
{
    return encodeCompact(toJson());
}
