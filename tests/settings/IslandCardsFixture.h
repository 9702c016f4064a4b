#pragma once

#include "SettingsFixture.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

// The island tab's cards over the shared settings fixture, in English: a model whose preview is on
// screen, and counters of the preferences' "island" posts and the islands' runtime posts.
class IslandCardsTest : public settingstest::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_language = L10n::choice();
        L10n::set(AppLanguage::en);
        center.addObserver(QStringLiteral("tarnlight.prefs.changed"), &m_owner, [this](const Notification& n) {
            if (n.userInfo.value(QStringLiteral("change")).toString() == QLatin1String("island"))
                ++islandPosts;
        });
        center.addObserver(
            QStringLiteral("tarnlight.runtime.changed"), &m_owner, [this](const Notification&) { ++runtimePosts; });
    }

    void TearDown() override
    {
        L10n::set(m_language);
        SettingsFixture::TearDown();
    }

    // The model with its preview on screen and the renders of its opening forgotten.
    SettingsModel& active()
    {
        SettingsModel& m = make();
        m.addPreviewViewers(1);
        m.setWindowVisible(true);
        island->renders.clear();
        return m;
    }

    // Every stored key with its value, for "nothing was written" checks.
    std::map<std::string, std::string> stored() const
    {
        std::map<std::string, std::string> all;
        for (const std::string& key : defaults.keys())
            all[key] = defaults.value(key)->dump();
        return all;
    }

    int islandPosts = 0;
    int runtimePosts = 0;

private:
    QObject m_owner;
    AppLanguage m_language = AppLanguage::system;
};
