#pragma once

#include "SettingsModelFixture.h"
#include "foundation/SoundCenter.h"
#include "kit/KitFixture.h"
#include "platform/FakeAudioPlayer.h"
#include "platform/ScreenState.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <vector>

namespace settingstest {

// One interface sound a control asked for, and whether the sound centre's gates let it play.
struct AskedSound {
    QString name;
    float gain;
    double minGap;
    bool played;
};

// What a settings pane test stands on: the model fixture's temporary preferences and fake primary
// island; a temporary home with its XDG folders, so nothing reaches the user's own files; two running
// islands (the primary first, then `second`) that count their runtime refreshes and post the runtime
// change as a real one does; the kit's services over a sound centre whose players record; one fake
// uptime (`now`) for the model, the kit and the sound centre; recorded haptics; a fake scheduler; a
// stepped animation driver; and grabs at scale 2 saved as PNG artefacts.
class SettingsFixture : public SettingsModelFixture {
protected:
    void SetUp() override
    {
        for (const char* folder : { "home/.config", "home/.local/share", "home/.cache", "home/.local/state" })
            QDir().mkpath(QString::fromStdString(home.file(folder)));
        m_env.push_back(std::make_unique<testsupport::EnvGuard>("HOME", home.file("home")));
        m_env.push_back(std::make_unique<testsupport::EnvGuard>("XDG_CONFIG_HOME", home.file("home/.config")));
        m_env.push_back(std::make_unique<testsupport::EnvGuard>("XDG_DATA_HOME", home.file("home/.local/share")));
        m_env.push_back(std::make_unique<testsupport::EnvGuard>("XDG_CACHE_HOME", home.file("home/.cache")));
        m_env.push_back(std::make_unique<testsupport::EnvGuard>("XDG_STATE_HOME", home.file("home/.local/state")));

        second->closedRect = { 1700, 0, 200, 32 };
        for (const auto& live : { island, second }) {
            FakeSettingsIsland* raw = live.get();
            live->onRuntimeRefresh = [this, raw] {
                center.post(QStringLiteral("tarnlight.runtime.changed"), nullptr,
                    { { QStringLiteral("island"), qulonglong(quintptr(raw)) } });
            };
            liveIslands.push_back(live);
        }

        SoundCenter::Environment env;
        env.defaults = &defaults;
        env.screen = &screenState;
        env.players = &players;
        env.uptime = [this] { return now; };
        env.localHour = [] { return 12; };
        env.promoOn = [] { return false; };
        env.after = [](int, QObject*, std::function<void()>) { };
        sounds = std::make_unique<SoundCenter>(env);

        UIFeedback::setLastTick(0);
        KitServices kit;
        kit.sound = [this](const QString& name, float gain, double minGap) {
            asked.push_back({ name, gain, minGap, sounds->ui(name, gain, minGap) });
        };
        kit.uptime = [this] { return now; };
        kit.reduceMotion = [this] { return reduceMotion; };
        kit.hapticsOn = [this] { return defaults.boolean("island.haptics").value_or(false); };
        kit.haptics = &haptics;
        kit.scheduler = &scheduler;
        m_kit = std::make_unique<KitServices::Scope>(std::move(kit));
        driver.install();
    }

    void TearDown() override
    {
        driver.uninstall();
        m_kit.reset();
        sounds.reset();
        m_env.clear();
    }

    // The names of the sounds asked for, in order.
    QStringList askedNames() const
    {
        QStringList names;
        for (const AskedSound& s : asked)
            names << s.name;
        return names;
    }

    // The widget drawn at scale 2, saved as "<name>.png" in the artefact folder for review. The saved
    // copy lies on `page` (transparent by default), so light text on a dark scheme can be read; the
    // returned image is the widget alone.
    QImage grab(QWidget& widget, const QString& name, QColor page = Qt::transparent)
    {
        QImage image = kittest::render(widget);
        QImage saved(image.size(), QImage::Format_ARGB32_Premultiplied);
        saved.setDevicePixelRatio(image.devicePixelRatio());
        saved.fill(page);
        {
            QPainter painter(&saved);
            painter.drawImage(QPoint(), image);
        }
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        saved.save(dir.filePath(name + QStringLiteral(".png")));
        return image;
    }

    testsupport::TempDir home;
    std::shared_ptr<FakeSettingsIsland> second = std::make_shared<FakeSettingsIsland>();
    ScreenState screenState;
    FakeAudioPlayerFactory players;
    std::unique_ptr<SoundCenter> sounds;
    std::vector<AskedSound> asked;
    bool reduceMotion = false;
    kittest::RecordingHaptics haptics;
    FakeScheduler scheduler;
    kittest::SteppedDriver driver;

private:
    std::vector<std::unique_ptr<testsupport::EnvGuard>> m_env;
    std::unique_ptr<KitServices::Scope> m_kit;
};

}
