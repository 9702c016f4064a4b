#pragma once

#include "MusicFixture.h"
#include "platform/FakeAudioOutput.h"
#include "widgets/music/NeteaseMusicReader.h"
#include "widgets/music/NowPlayingHelper.h"
#include "widgets/music/SystemNowPlaying.h"

// A helper that reports only when the test hands it a snapshot, and starts as the test says.
class FakeNowPlayingHelper final : public NowPlayingHelper {
public:
    Launch answer = Launch::failed;
    bool up = false;
    int launches = 0;
    int refreshes = 0;
    Report report;

    Launch launch(Report r) override
    {
        ++launches;
        report = std::move(r);
        if (answer == Launch::started)
            up = true;
        return answer;
    }
    bool running() const override { return up; }
    void refresh() override { ++refreshes; }
};

// The NetEase and QQ Music readers inside a centre, over a fake history, sound output, helper and
// clocks.
class NowPlayingFixture : public MusicFixture {
protected:
    void SetUp() override
    {
        MusicFixture::SetUp();
        SystemNowPlaying::Services parts;
        parts.helper = helper;
        parts.uptime = [this] { return clock; };
        parts.wallClock = [this] { return wall; };
        parts.snapshotFile = dir.file("now-playing.json");
        nowPlaying = std::make_shared<SystemNowPlaying>(parts);
        nowPlaying->setLog([this](const QString& line) { log << line; });

        NeteaseMusicReader::Services services;
        services.nowPlaying = nowPlaying;
        services.audio = audio;
        services.load = [this](const std::vector<qint64>&) {
            ++loads;
            return nextLoad;
        };
        services.stamp = [this] { return stamp; };
        services.wallClock = [this] { return wall; };
        reader = std::make_unique<NeteaseMusicReader>(services, *readers);
    }

    void sounding(bool on)
    {
        audio->sounding.clear();
        if (on)
            audio->sounding.push_back(100 + static_cast<int>(MusicPlayerID::netease));
    }

    void snapshot(const QVariantMap& values) { nowPlaying->apply(values); }

    std::optional<NowPlaying> record(MusicPlayerID id) const
    {
        auto it = center->now().find(id);
        return it == center->now().end() ? std::nullopt : std::optional<NowPlaying>(it->second);
    }

    std::shared_ptr<FakeNowPlayingHelper> helper = std::make_shared<FakeNowPlayingHelper>();
    std::shared_ptr<FakeAudioOutput> audio = std::make_shared<FakeAudioOutput>();
    std::shared_ptr<SystemNowPlaying> nowPlaying;
    std::unique_ptr<NeteaseMusicReader> reader;
    NeteaseReader::Load nextLoad = NeteaseReader::Load::empty();
    double stamp = 1;
    double wall = 1'700'000'000;
    int loads = 0;
};
