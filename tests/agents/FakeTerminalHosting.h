#pragma once

#include "agents/TerminalHosting.h"
#include "foundation/L10n.h"
#include "records/HostInfo.h"

#include <map>
#include <string>

// Hosts by their recorded bundle alone, a few display names (or those a test gives), and a tty map the
// test fills.
class FakeTerminalHosting : public TerminalHosting {
public:
    std::optional<std::string> bundle(const HostInfo& host) const override
    {
        if (host.bundle && !host.bundle->empty())
            return host.bundle;
        return std::nullopt;
    }

    QString name(const HostInfo& host) const override
    {
        const std::optional<std::string> b = bundle(host);
        if (auto given = b ? names.find(*b) : names.end(); given != names.end())
            return given->second;
        if (b == "com.googlecode.iterm2")
            return QStringLiteral("iTerm");
        if (b == "net.kovidgoyal.kitty")
            return QStringLiteral("kitty");
        return L(QStringLiteral("终端"));
    }

    const std::map<std::string, std::uint32_t>& ttyWindow() const override { return map; }

    std::map<std::string, std::uint32_t> map;
    // Display names by bundle, ahead of the built-in ones.
    std::map<std::string, QString> names;
};

inline HostInfo hostOf(const char* bundle)
{
    HostInfo host;
    host.bundle = bundle;
    return host;
}
