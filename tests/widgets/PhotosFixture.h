#pragma once

#include "support/TempDir.h"
#include "widgets/WidgetStore.h"
#include "widgets/photos/PhotoWall.h"

#include <QColor>
#include <QImage>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <memory>
#include <vector>

// A photo wall whose queues, main-thread hand-back, clock, timer and decoder are the test's: work
// waits in the two queues until the test runs it, results come back at once, the timer only records.
class PhotosFixture {
public:
    struct TimerState {
        int started = 0;
        double interval = 0;
        bool running = false;
        std::function<void()> tick;
    };

    class FakeTicker final : public PhotoWall::Ticker {
    public:
        explicit FakeTicker(std::shared_ptr<TimerState> state)
            : m_state(std::move(state))
        {
        }
        ~FakeTicker() override { m_state->running = false; }

    private:
        std::shared_ptr<TimerState> m_state;
    };

    PhotosFixture() { WidgetStore::resetGuards(); }
    ~PhotosFixture() { WidgetStore::resetGuards(); }

    PhotoWall::Environment environment()
    {
        PhotoWall::Environment env;
        env.save = [this](const PhotosFile& file) {
            ++saves;
            WidgetStore::save(file, PhotoWall::fileName);
        };
        env.post = [this] { ++posts; };
        env.uptime = [this] { return uptime; };
        env.reduceMotion = [this] { return reduced; };
        env.log = [this](const QString& line) { logs.push_back(line); };
        env.seed = [] { return std::uint64_t(7); };
        env.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
        env.scanQueue = [this](std::function<void()> work) { scanTasks.push_back(std::move(work)); };
        env.showQueue = [this](std::function<void()> work) { showTasks.push_back(std::move(work)); };
        env.toMain = [](std::function<void()> work) { work(); };
        env.startTimer = [this](double seconds, std::function<void()> tick) -> std::unique_ptr<PhotoWall::Ticker> {
            ++timer->started;
            timer->interval = seconds;
            timer->running = true;
            timer->tick = std::move(tick);
            return std::make_unique<FakeTicker>(timer);
        };
        env.thumbnail = [this](const QString& path) {
            decoded.push_back(path);
            if (broken.count(path))
                return QImage();
            QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
            image.fill(colours.count(path) ? colours[path] : QColor(Qt::green));
            return image;
        };
        env.reveal = [this](const QString& path) { revealed.push_back(path); };
        return env;
    }

    std::unique_ptr<PhotoWall> makeWall() { return std::make_unique<PhotoWall>(environment()); }

    static void drain(std::deque<std::function<void()>>& tasks)
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    void runScans() { drain(scanTasks); }
    void runShows() { drain(showTasks); }
    void runAll()
    {
        while (!scanTasks.empty() || !showTasks.empty()) {
            runScans();
            runShows();
        }
    }

    // A folder of n empty picture files named p1.png … pn.png (listed in that order with shuffle off).
    QString pictureFolder(const std::string& name, int n)
    {
        for (int i = 1; i <= n; ++i)
            dir.write(name + "/p" + std::to_string(i) + ".png", "");
        return QString::fromStdString(dir.file(name));
    }
    QString picture(const std::string& folder, int i) const
    {
        return QString::fromStdString(dir.file(folder + "/p" + std::to_string(i) + ".png"));
    }

    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    std::deque<std::function<void()>> scanTasks;
    std::deque<std::function<void()>> showTasks;
    std::shared_ptr<TimerState> timer = std::make_shared<TimerState>();
    std::vector<QString> logs;
    std::vector<QString> decoded;
    std::vector<QString> revealed;
    std::map<QString, QColor> colours;
    std::map<QString, bool> broken;
    double uptime = 100;
    bool reduced = false;
    int saves = 0;
    int posts = 0;
};
