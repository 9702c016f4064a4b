#pragma once

#include "foundation/QuotaRecords.h"

#include <QPointer>
#include <memory>

class QuotaClient;

// How a reader hands its result to the client that asked: at most once, from any thread. The result
// is applied on the main thread (at once when already there), and dropped when the client is gone or
// has switched provider since the read began.
class QuotaAnswer {
public:
    QuotaAnswer(QuotaClient* client, int generation);

    // The client's provider switch count when the read began.
    int generation() const { return m_generation; }
    void operator()(QuotaResult result) const;

private:
    QPointer<QuotaClient> m_client;
    int m_generation;
};

// One provider's quota reader. `read` starts a read of the client's provider and answers through
// `answer`, before returning or later.
class QuotaReader {
public:
    virtual ~QuotaReader() = default;
    virtual void read(QuotaClient& client, QuotaAnswer answer) = 0;
};

// The readers of the providers whose quota can be read. A provider without a reader here is treated
// like one whose quota the system cannot read.
struct QuotaReaders {
    std::shared_ptr<QuotaReader> grok;
    std::shared_ptr<QuotaReader> codex;
    std::shared_ptr<QuotaReader> claude;

    QuotaReader* forProvider(ProviderID provider) const;

    // The program's own readers.
    static std::shared_ptr<const QuotaReaders> standard();
};
