#pragma once

#include "foundation/L10nScope.h"
#include "support/TempDir.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QDateTime>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

// A timer over a clock the test sets, a timer the test ticks, and sinks that record what the timer
// says; its file lives in a temporary data folder. Chinese texts and Berlin's zone.
class PomodoroFixture : public ::testing::Test {
protected:
    struct Notice {
        QString title;
        QString text;
        QString symbol;

        bool operator==(const Notice&) const = default;
    };

    PomodoroFixture() { WidgetStore::resetGuards(); }
    ~PomodoroFixture() override { WidgetStore::resetGuards(); }

    // Wall seconds of a local date and time in the pinned zone.
    static double at(int year, int month, int day, int hour, int minute, int second = 0)
    {
        return static_cast<double>(
            QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime).toSecsSinceEpoch());
    }

    Pomodoro::Environment environment()
    {
        Pomodoro::Environment env;
        env.now = [this] { return now; };
        env.startTimer = [this](std::function<void()> tick) -> std::shared_ptr<void> {
            ++timersStarted;
            auto handle = std::make_shared<int>(0);
            timerHandle = handle;
            tickFunction = std::move(tick);
            return handle;
        };
        env.notify = [this](const QString& title, const QString& text, const QString& symbol) {
            notices.push_back({ title, text, symbol });
        };
        env.log = [this](const QString& line) { logs << line; };
        env.sound = [this](const QString& note) { sounds << note; };
        env.save = [this](const PomodoroFile& file) {
            ++saves;
            WidgetStore::save(file, Pomodoro::fileName);
        };
        env.post = [this] { ++posts; };
        return env;
    }

    Pomodoro& make()
    {
        timer.reset();
        timer = std::make_unique<Pomodoro>(environment());
        return *timer;
    }

    // A timer over no file at all.
    Pomodoro& fresh()
    {
        timer.reset();
        std::filesystem::remove_all(folder);
        WidgetStore::resetGuards();
        return make();
    }

    bool timerAlive() const { return !timerHandle.expired(); }
    // One firing of the one-second timer, as the real one would call it.
    void tick()
    {
        ASSERT_TRUE(timerAlive());
        tickFunction();
    }

    std::string filePath() const { return folder + "/pomodoro.json"; }
    void writeFile(const nlohmann::json& json) const
    {
        dir.write("share/Brightmoor/widgets/pomodoro.json", json.dump(2));
    }
    void writeBytes(const std::string& bytes) const { dir.write("share/Brightmoor/widgets/pomodoro.json", bytes); }
    nlohmann::json readFile() const
    {
        std::optional<std::string> bytes = testsupport::readFile(filePath());
        return bytes ? nlohmann::json::parse(*bytes) : nlohmann::json();
    }

    // A whole valid file: the defaults with a day, ready for a test to change a field.
    static nlohmann::json validFile(const QString& day)
    {
        PomodoroFile file;
        file.day = day;
        return file.toJson();
    }

    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    std::string folder = dir.file("share/Brightmoor/widgets");

    double now = at(2026, 3, 10, 10, 0);
    std::weak_ptr<void> timerHandle;
    std::function<void()> tickFunction;
    int timersStarted = 0;
    std::vector<Notice> notices;
    QStringList logs;
    QStringList sounds;
    int saves = 0;
    int posts = 0;
    std::unique_ptr<Pomodoro> timer;
};
