#pragma once

#include "foundation/ProviderID.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

class QuotaClient;
class SessionStore;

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
    // The quota client behind the service, for the quota board; nothing for a stand-in.
    virtual QuotaClient* client() { return nullptr; }
};

class QuotaBoardService {
public:
    virtual ~QuotaBoardService() = default;
    // Called after every refresh.
    virtual void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    virtual void refreshIfDue() { }
    // Takes up a changed provider choice.
    virtual void sync() { }

protected:
    std::function<void()> m_onChange;
};

class TerminalBridgeService {
public:
    virtual ~TerminalBridgeService() = default;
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
    virtual std::shared_ptr<QuotaBoardService> makeQuotaBoard(const std::shared_ptr<QuotaClientService>& primary);
    // A store with no sessions, approvals or answers whose approval configuration comes from
    // "approval.json" (the default when it is missing or does not decode).
    virtual std::shared_ptr<SessionStore> makeStore();
    virtual std::shared_ptr<TerminalBridgeService> makeBridge();
    // The icon of a quota provider beside the usage readout.
    virtual std::optional<QImage> providerMark(ProviderID) { return std::nullopt; }
};
