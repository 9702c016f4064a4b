#pragma once

#include "SettingsModelFixture.h"
#include "foundation/L10nScope.h"
#include "quota/QuotaClient.h"
#include "settings/ProviderBadgeIcon.h"
#include "settings/StatsModel.h"
#include "settings/kit/KitServices.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <memory>

// A settings model whose statistics model reads fake tools: a detection, rescans and a repeating timer
// the test drives, and clients whose reads answer nothing until the test hands them a reading. English
// texts in Berlin's zone; motion reduced, so hover changes land at once; no tool has an icon.
class StatsPageFixture : public SettingsModelFixture {
protected:
    class SilentReader : public QuotaReader {
    public:
        void read(QuotaClient&, QuotaAnswer) override { }
    };

    struct Timer : ScheduledTask {
        StatsPageFixture* owner;
        explicit Timer(StatsPageFixture* o)
            : owner(o)
        {
            ++owner->timersRunning;
        }
        ~Timer() override { cancel(); }
        void cancel() override
        {
            if (owner)
                --owner->timersRunning;
            owner = nullptr;
        }
    };

    StatsPageFixture()
    {
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        kit = std::make_unique<KitServices::Scope>(std::move(s));
        ProviderBadgeIcon::setIconSource([](ProviderID) { return std::optional<QImage>(); });
        auto reader = std::make_shared<SilentReader>();
        readers->grok = readers->codex = readers->claude = reader;
        SettingsModel::Services s2 = services();
        StatsModel::Environment env;
        env.uptime = [this] { return uptime; };
        env.detection = [this] { return installed; };
        env.rescan = [this](std::function<void()>) { ++rescans; };
        env.makeClient = [this](ProviderID provider) {
            QuotaClient::Environment c;
            c.uptime = [this] { return uptime; };
            c.wallClock = [] { return 1'780'000'000.0; };
            c.detection = [this] { return installed; };
            c.readers = readers;
            return std::make_unique<QuotaClient>(provider, c);
        };
        env.every = [this](double, std::function<void()>) -> std::unique_ptr<ScheduledTask> {
            return std::make_unique<Timer>(this);
        };
        s2.stats = env;
        model = std::make_unique<SettingsModel>(s2);
    }
    ~StatsPageFixture() override
    {
        model.reset();
        ProviderBadgeIcon::setIconSource({});
    }

    StatsModel& stats() { return model->stats(); }

    // Hands a tool's client a reading, as its reader would, and lets the posted change arrive.
    void reading(ProviderID provider, QuotaSnapshot snapshot)
    {
        QuotaClient& client = stats().client(provider);
        snapshot.provider = provider;
        if (!snapshot.asOf.isValid())
            snapshot.asOf = QDateTime::fromSecsSinceEpoch(1'780'000'000);
        client.finish(client.generation(), snapshot);
        QCoreApplication::processEvents();
    }

    // The widget drawn at scale 2 on a clear ground.
    static QImage render(QWidget& widget)
    {
        QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    std::unique_ptr<KitServices::Scope> kit;
    std::shared_ptr<QuotaReaders> readers = std::make_shared<QuotaReaders>();
    std::map<ProviderID, ProviderInstall> installed;
    double uptime = 5000;
    int rescans = 0;
    int timersRunning = 0;
};
