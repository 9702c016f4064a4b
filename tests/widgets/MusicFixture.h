/*
 * Builds a MusicCenter whose every collaborator set here is a fake or a private instance, so a
 * test decides what runs, what is installed and what time it is. A test changes a fake, calls into
 * the centre, usually tick(), and then reads back the centre's state or what the fakes recorded.
 * Log lines, launched commands, change callbacks and posted notifications are collected in members
 * that start empty or at zero for each test.
 */
#pragma once

#include "FakeMusicReaders.h"
#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/music/MusicCenter.h"

#include <gtest/gtest.h>
#include <memory>

// A music centre over fakes: running and installed applications, MPRIS players, icons, readers, a
// clock the test moves, its own user defaults and notification centre.
class MusicFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        MusicCenter::Services services;
        services.mpris = mpris;
        services.runningApps = running;
        services.installedApps = installed;
        services.icons = icons;
        services.readers = readers;
        // The defaults and the notification centre are passed as plain pointers, so both must
        // outlive the music centre.
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.uptime = [this] { return clock; };
        // Nothing is started: program and arguments are joined with spaces into one line a test
        // can compare.
        services.launch = [this](const QString& program, const QStringList& arguments) {
            launches << (QStringList { program } + arguments).join(u' ');
        };
        center = std::make_unique<MusicCenter>(services);
        center->setLog([this](const QString& line) { log << line; });
        center->setOnChange([this] { ++onChangeCalls; });
        notifications.addObserver(MusicCenter::didChange, &observer, [this](const Notification&) { ++posts; });
    }

    static QString bundleOf(MusicPlayerID id) { return MusicCenter::player(id).bundleIDs.first(); }

    // The process number is 100 plus the enum value, so two players never share one.
    void launch(MusicPlayerID id) { running->launch(bundleOf(id), 100 + static_cast<int>(id)); }
    void quit(MusicPlayerID id) { running->quit(bundleOf(id)); }

    NowPlaying record(MusicPlayerID id, PlayState state, double updated, const QString& title = "Song",
        const QString& source = "notification")
    {
        NowPlaying r;
        r.player = id;
        r.state = state;
        r.updated = updated;
        r.title = title;
        r.source = source;
        r.key = title;
        return r;
    }

    // Order matters: dir comes before the defaults file inside it, and center is last, so it is
    // destroyed first while all it points to still exists.
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter notifications;
    QObject observer;
    std::shared_ptr<FakeRunningApps> running = std::make_shared<FakeRunningApps>();
    std::shared_ptr<FakeInstalledApps> installed = std::make_shared<FakeInstalledApps>();
    std::shared_ptr<FakeMprisPlayers> mpris = std::make_shared<FakeMprisPlayers>();
    std::shared_ptr<FakeAppIcons> icons = std::make_shared<FakeAppIcons>();
    std::shared_ptr<FakeMusicReaders> readers = std::make_shared<FakeMusicReaders>();
    double clock = 1000;
    QStringList log;
    QStringList launches;
    int onChangeCalls = 0;
    int posts = 0;
    std::unique_ptr<MusicCenter> center;
};
