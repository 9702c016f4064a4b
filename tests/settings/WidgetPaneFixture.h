#pragma once

#include "SettingsModelFixture.h"
#include "foundation/L10nScope.h"
#include "platform/NotificationCenter.h"
#include "settings/kit/FakeScheduler.h"
#include "settings/kit/KitServices.h"
#include "support/TempDir.h"
#include "widgets/WidgetStore.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>

// A settings model, plus a pomodoro timer and a notes store over a clock the test sets, a timer the
// test ticks, and saves that wait for the test; both post to the default notification centre as the
// real ones do, unless `posting` is off. Files live in a temporary data folder; Chinese texts in
// Berlin's zone.
class WidgetPaneFixture : public SettingsModelFixture {
protected:
    WidgetPaneFixture()
    {
        WidgetStore::resetGuards();
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
        make();
    }
    ~WidgetPaneFixture() override
    {
        window.reset();
        pomodoro.reset();
        notes.reset();
        WidgetStore::resetGuards();
    }

    static double at(int year, int month, int day, int hour, int minute)
    {
        return double(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch());
    }

    Pomodoro& makePomodoro()
    {
        Pomodoro::Environment env;
        env.now = [this] { return wall; };
        env.startTimer = [this](std::function<void()> tick) -> std::shared_ptr<void> {
            tickFunction = std::move(tick);
            auto handle = std::make_shared<int>(0);
            timerHandle = handle;
            return handle;
        };
        env.notify = [](const QString&, const QString&, const QString&) {};
        env.log = [](const QString&) {};
        env.sound = [](const QString&) {};
        env.save = [](const PomodoroFile& file) { WidgetStore::save(file, Pomodoro::fileName); };
        env.post = [this] {
            if (posting)
                NotificationCenter::defaultCenter().post(Pomodoro::didChange);
        };
        pomodoro = std::make_unique<Pomodoro>(env);
        return *pomodoro;
    }

    // One second of a running block.
    void tick(double seconds = 1)
    {
        wall += seconds;
        ASSERT_FALSE(timerHandle.expired()) << "no block runs";
        tickFunction();
    }

    NotesStore& makeNotes()
    {
        NotesStore::Environment env;
        env.now = [this] { return wall; };
        env.later = [](double, std::function<void()>) {};
        env.cancel = [] {};
        env.save = [](const NotesFile& file) { WidgetStore::save(file, NotesStore::fileName); };
        env.post = [this] {
            if (posting)
                NotificationCenter::defaultCenter().post(NotesStore::didChange);
        };
        notes = std::make_unique<NotesStore>(env);
        return *notes;
    }

    void writeNotes(const NotesFile& file) { WidgetStore::save(file, NotesStore::fileName); }

    // A window with the embedded context the widgets tab gives its pages, holding `page`.
    template <typename Page> Page* host(Page* page)
    {
        window = std::make_unique<QWidget>();
        setSettingsContext(window.get(), SettingsContext { ColorScheme::light, true, model.get() });
        page->setParent(window.get());
        window->resize(640, 900);
        page->resize(640, 900);
        return page;
    }
    // Shows the window and makes it active, so focus is real.
    bool showActive()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    testsupport::TempDir home;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", home.file("share") };
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;
    double wall = at(2026, 3, 10, 10, 0);
    bool posting = true;
    std::function<void()> tickFunction;
    std::weak_ptr<void> timerHandle;
    std::unique_ptr<Pomodoro> pomodoro;
    std::unique_ptr<NotesStore> notes;
    std::unique_ptr<QWidget> window;
};
