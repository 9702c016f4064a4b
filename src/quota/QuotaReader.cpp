#include "quota/QuotaReader.h"

#include "platform/MainThread.h"
#include "quota/ClaudeBridge.h"
#include "quota/CodexReader.h"
#include "quota/GrokReader.h"
#include "quota/QuotaClient.h"

#include <QCoreApplication>
#include <QThread>

QuotaAnswer::QuotaAnswer(QuotaClient* client, int generation)
    : m_client(client)
    , m_generation(generation)
{
}

void QuotaAnswer::operator()(QuotaResult result) const
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The client is only looked at on the main thread; until then the weak pointer just travels.
        QPointer<QuotaClient> client = m_client;
        int generation = m_generation;
        runOnMain(nullptr, [client, generation, result = std::move(result)] {
            if (client)
                client->finish(generation, result);
        });
        return;
    }
    if (m_client)
        m_client->finish(m_generation, std::move(result));
}

QuotaReader* QuotaReaders::forProvider(ProviderID provider) const
{
    switch (provider) {
    case ProviderID::grok:
        return grok.get();
    case ProviderID::codex:
        return codex.get();
    case ProviderID::claude:
        return claude.get();
    default:
        return nullptr;
    }
}

std::shared_ptr<const QuotaReaders> QuotaReaders::standard()
{
    static const std::shared_ptr<const QuotaReaders> readers = [] {
        auto made = std::make_shared<QuotaReaders>();
        made->grok = std::make_shared<GrokReader>();
        made->codex = std::make_shared<CodexQuotaReader>();
        made->claude = std::make_shared<ClaudeReader>();
        return made;
    }();
    return readers;
}
