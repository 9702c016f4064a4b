#pragma once

#include "foundation/QuotaRecords.h"

#include <QImage>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QuotaClient;

// The island's quota board: one client per provider the user follows, each read at a pace that suits its
// provider, and one line per provider for the widgets, the band and the settings. The first provider is
// read by the island's primary client; the others get clients of their own. Main thread only.
class IslandQuotas {
public:
    struct Environment {
        // Seconds since boot.
        std::function<double()> uptime;
        // The user's provider list, in order.
        std::function<std::vector<ProviderID>()> providers;
        // A provider's icon, looked up anew.
        std::function<std::optional<QImage>(ProviderID)> icon;
        // A client for a further provider.
        std::function<std::unique_ptr<QuotaClient>(ProviderID)> makeClient;

        // The monotonic clock, the preferences' list, the provider detector and clients of the standard kind.
        static Environment standard();
    };

    // `primary` must outlive the board.
    explicit IslandQuotas(QuotaClient& primary, Environment environment = Environment::standard());
    ~IslandQuotas();
    IslandQuotas(const IslandQuotas&) = delete;
    IslandQuotas& operator=(const IslandQuotas&) = delete;

    // The least time between two reads of one client, in seconds of uptime.
    static double minimumGap(ProviderID provider);

    // Called whenever any of the board's clients changes.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // Brings the clients in line with the provider list.
    void sync();
    // Reads every client whose minimum gap has passed.
    void refreshIfDue();
    // One line per listed provider, in list order. Read every frame: apart from an icon's first look-up it
    // only copies values.
    std::vector<QuotaReading> lines();

    QuotaClient& primary() { return m_primary; }
    const std::vector<std::unique_ptr<QuotaClient>>& extras() const { return m_extras; }
    const std::map<ProviderID, QImage>& marks() const { return m_marks; }
    const std::set<ProviderID>& markMiss() const { return m_markMiss; }

private:
    void adopt(QuotaClient& client);

    QuotaClient& m_primary;
    Environment m_env;
    std::vector<std::unique_ptr<QuotaClient>> m_extras;
    std::map<ProviderID, QImage> m_marks;
    std::set<ProviderID> m_markMiss;
    std::function<void()> m_onChange;
    // The clients' change hooks hold this weakly: a client outliving the board calls nothing.
    std::shared_ptr<IslandQuotas*> m_self;
};
