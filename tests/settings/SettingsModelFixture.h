/*
 * Provides the base for the settings model tests: a model whose services are lambdas over the
 * fixture's own members. Tests set members such as hook, revision or chosenFile to choose what the
 * model sees, and read lists such as loginCalls or thumbnails to learn what it asked for. The
 * lambdas read the members when called, so a change made after make() shows at the model's next
 * query. Time is the member now, which advance() moves while it runs the work queued through the
 * after service.
 */
#pragma once

#include "FakeSettingsIsland.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "support/TempDir.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// A settings model over a fake island, temporary preferences and neighbours the test sets.
class SettingsModelFixture : public ::testing::Test {
protected:
    // Returned by value so that a test can replace single services before it builds the model. The
    // lambdas capture this, so a model must not outlive its fixture.
    SettingsModel::Services services()
    {
        SettingsModel::Services s;
        s.prefs = &prefs;
        s.island = island;
        s.refreshIslands = [this] {
            for (const auto& live : liveIslands) {
                if (live->present())
                    live->refreshRuntimeSettings();
            }
        };
        s.hookStatus = [this] { return hook; };
        s.claudeHookStatus = [this] { return claudeHook; };
        s.localizationRevision = [this] { return revision; };
        s.installs = [this] { return installs; };
        s.claudeBridgeInstalled = [this] { return bridge; };
        s.claudeOtherStatusLine = [this] { return otherStatusLine; };
        // Indexing the map inserts a default status for an app the test has not set.
        s.chatStatus = [this](ChatApp app) { return chat[app]; };
        s.uptime = [this] { return now; };
        s.savedLayout = [this] { return savedLayout; };
        s.setCompactPreviewVisible = [this](bool visible) { compactPreview.push_back(visible); };
        s.compactSignature = [this] { return compactSignature; };
        s.compactRevision = [this] { return compactRevision; };
        // The callback is stored and not called. Both lists grow together, so the same index gives
        // a request and its answer.
        s.thumbnail = [this](const BackgroundConfig& background, SettingsModel::Services::ThumbnailDone done) {
            thumbnails.push_back(background);
            pendingThumbs.push_back(std::move(done));
        };
        // Stores the absolute due time: at 1000, a delay of 0.3 falls due at 1000.3.
        s.after = [this](double seconds, std::function<void()> work) {
            delayed.push_back({ now + seconds, std::move(work) });
        };
        s.setLoginItem = [this](bool on) {
            loginCalls.push_back(on);
            return loginError;
        };
        s.chooseFile = [this](BackgroundKind kind) {
            chosenKinds.push_back(kind);
            return chosenFile;
        };
        return s;
    }

    SettingsModel& make()
    {
        // Replaces any earlier model, so references returned by an earlier call are no longer
        // valid.
        model = std::make_unique<SettingsModel>(services());
        return *model;
    }

    // The model's own signals, each with a spy.
    std::vector<std::unique_ptr<QSignalSpy>> spyAll()
    {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject* meta = model->metaObject();
        // Starts after QObject's own methods, which leaves out inherited signals such as
        // destroyed.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(model.get(), method));
        }
        return spies;
    }

    // Names come in the order the signals are declared, not the order they were emitted, and
    // repeats show once.
    static QStringList fired(const std::vector<std::unique_ptr<QSignalSpy>>& spies)
    {
        QStringList names;
        for (const auto& spy : spies) {
            if (spy->count() > 0)
                names << QString::fromLatin1(spy->signal());
        }
        return names;
    }

    // The order of these members matters: the defaults file lies in dir, and prefs needs both
    // defaults and center.
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("config/defaults.json") };
    NotificationCenter center;
    Prefs prefs { defaults, center,
        Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } } };
    std::shared_ptr<FakeSettingsIsland> island = std::make_shared<FakeSettingsIsland>();
    // The running islands the model's writes reach; none unless the test puts some here.
    std::vector<std::shared_ptr<FakeSettingsIsland>> liveIslands;

    HookStatus hook = HookStatus::installed();
    HookStatus claudeHook = HookStatus::noAgent();
    quint64 revision = 7;
    SettingsModel::ProviderInstalls installs;
    bool bridge = false;
    std::optional<QString> otherStatusLine;
    std::map<ChatApp, SettingsModel::ChatStatus> chat;
    double now = 1000;
    LayoutModel savedLayout;
    std::vector<bool> compactPreview;
    std::string compactSignature = "compact";
    std::int64_t compactRevision = 0;
    std::vector<BackgroundConfig> thumbnails;
    std::vector<SettingsModel::Services::ThumbnailDone> pendingThumbs;
    struct Delayed {
        double at;
        std::function<void()> work;
    };
    std::vector<Delayed> delayed;
    std::vector<bool> loginCalls;
    QString loginError;
    std::vector<BackgroundKind> chosenKinds;
    std::optional<QString> chosenFile;

    // Moves the fake clock on, running the delayed work that falls due, in order.
    void advance(double seconds)
    {
        // The clock jumps to its final time first, so work run below already sees the new time,
        // and anything it queues counts from there.
        now += seconds;
        for (;;) {
            // Takes the first due entry in the order of queuing, even if a later entry has an
            // earlier due time.
            auto due = std::find_if(delayed.begin(), delayed.end(), [this](const Delayed& d) { return d.at <= now; });
            if (due == delayed.end())
                return;
            auto work = std::move(due->work);
            // Erased before it runs, because the work may queue more and so invalidate the
            // iterator. The search then starts again, so new work that is already due runs in the
            // same call.
            delayed.erase(due);
            work();
        }
    }

    // Declared last so that it is destroyed first, while the members above that its services use
    // still exist.
    std::unique_ptr<SettingsModel> model;
};
