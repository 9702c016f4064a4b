#pragma once

#include "foundation/ProviderID.h"
#include "foundation/QuotaRecords.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class Prefs;
class QuotaClient;
class SessionStore;
struct AgentSession;

// The services every island of the program shares. The primary island creates them; each further
// island holds the very same objects. The quota service is a real quota client; the quota board and
// terminal bridge belong to their own subsystems, which implement these interfaces; until then the inert
// ones stand in.

class QuotaClientService {
public:
    virtual ~QuotaClientService() = default;
    virtual ProviderID provider() const = 0;
    virtual bool hasSnapshot() const { return false; }
    virtual bool stale() const { return false; }
    // Starts a read of the provider now.
    virtual void refresh() { }
    // The quota client behind the service, for the quota board; nothing for a stand-in.
    virtual QuotaClient* client() { return nullptr; }
};

class QuotaBoardService {
public:
    virtual ~QuotaBoardService() = default;
    // Called after every refresh.
    virtual void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    virtual void refreshIfDue() { }
    // Brings the board's clients in line with the provider list (a changed provider choice).
    virtual void sync() { }
    // One line per listed provider, for the island's readings and the band. They change with a call of
    // the change hook, a sync, the language or the promo film's fixed readings.
    virtual std::vector<QuotaReading> lines() { return {}; }

protected:
    std::function<void()> m_onChange;
};

// Brings the terminal that hosts a session forward, and keeps the map from a plain terminal tab's tty
// to the window that shows it. Main thread only.
class TerminalBridgeService {
public:
    using TtyWindowMap = std::map<std::string, std::uint32_t>;

    virtual ~TerminalBridgeService() = default;

    // tty → terminal window id; changes only when a map refresh read something different.
    virtual const TtyWindowMap& ttyWindow() const
    {
        static const TtyWindowMap empty;
        return empty;
    }
    // The last map refresh was refused by the terminal.
    virtual bool automationDenied() const { return false; }
    // Returns at once; the work happens elsewhere. Without a session it means the given window.
    virtual void jump(const AgentSession* /*session*/, std::optional<std::uint32_t> /*terminalWindow*/) { }
    // True when a refresh was started; `done` follows a successful read, on the main thread.
    virtual bool refreshTerminalMap(bool /*force*/, std::function<void()> /*done*/) { return false; }
    // Where the bridge's diagnostic lines go.
    virtual void setLog(std::function<void(const QString&)> /*log*/) { }
};

struct IslandSharedServices {
    std::shared_ptr<QuotaClientService> quota;
    std::shared_ptr<QuotaBoardService> quotaBoard;
    std::shared_ptr<SessionStore> store;
    std::shared_ptr<TerminalBridgeService> bridge;
};

// How the primary island makes the shared services and asks for the provider's mark.
class IslandServiceFactory {
public:
    virtual ~IslandServiceFactory() = default;
    // A service over a quota client of its own.
    virtual std::shared_ptr<QuotaClientService> makeQuota(ProviderID provider);
    // The island's quota board around the primary's client, following the provider list of `prefs`; an
    // inert one when the primary is a stand-in without a client.
    virtual std::shared_ptr<QuotaBoardService> makeQuotaBoard(
        const std::shared_ptr<QuotaClientService>& primary, Prefs& prefs);
    // A store with no sessions, approvals or answers whose approval configuration comes from
    // "approval.json" (the default when it is missing or does not decode).
    virtual std::shared_ptr<SessionStore> makeStore();
    virtual std::shared_ptr<TerminalBridgeService> makeBridge();
};
