#include "foundation/L10n.h"
#include "foundation/QuotaRecords.h"
#include "quota/QuotaLook.h"

#include <gtest/gtest.h>

namespace {

// One answer per state for a provider without a window, shared by the usage widget and the band.
// Regression: a read that ended with nothing said "Reading…" in the widget for ever while the band said
// "No limits yet".
TEST(QuotaMissingNoteTest, EachStateHasOneAnswerAndAnEndedReadIsNotReading)
{
    L10n::set(AppLanguage::en);
    struct Row {
        const char* name;
        QuotaState::Kind state;
        ProviderID provider;
        const char* note;
    };
    const Row rows[] = {
        { "reading", QuotaState::Kind::loading, ProviderID::grok, "Reading…" },
        { "read, nothing found", QuotaState::Kind::ok, ProviderID::grok, "No limits yet" },
        { "not installed", QuotaState::Kind::notInstalled, ProviderID::grok, "" },
        { "failed", QuotaState::Kind::failed, ProviderID::codex, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuotaReading reading;
        reading.provider = row.provider;
        reading.state = row.state;
        const QString note = QuotaLook::missingNote(reading);
        EXPECT_FALSE(note.isEmpty());
        if (*row.note)
            EXPECT_EQ(note, QString::fromUtf8(row.note));
        if (row.state != QuotaState::Kind::loading)
            EXPECT_NE(note, QStringLiteral("Reading…"));
    }
    L10n::set(AppLanguage::system);
}

}
