#pragma once

#include "foundation/L10nScope.h"
#include "support/TempDir.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"
#include "widgets/notes/NotesStore.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

// A notes store over a clock the test moves, a delayed-save scheduler the test runs by moving the
// clock, and counted saves and posts; its file lives in a temporary data folder.
class NotesFixture : public ::testing::Test {
protected:
    NotesFixture() { WidgetStore::resetGuards(); }
    ~NotesFixture() override
    {
        store.reset();
        WidgetStore::resetGuards();
        WidgetHost::reset();
    }

    NotesStore::Environment environment()
    {
        NotesStore::Environment env;
        env.now = [this] { return now; };
        env.later = [this](double seconds, std::function<void()> work) {
            pendingAt = now + seconds;
            pending = std::move(work);
        };
        env.cancel = [this] { pending = nullptr; };
        env.save = [this](const NotesFile& file) {
            ++saves;
            saveTimes.push_back(now);
            WidgetStore::save(file, NotesStore::fileName);
        };
        env.post = [this] { ++posts; };
        return env;
    }

    NotesStore& make()
    {
        store.reset();
        store = std::make_unique<NotesStore>(environment());
        return *store;
    }
    NotesStore& fresh()
    {
        store.reset();
        std::filesystem::remove_all(folder);
        WidgetStore::resetGuards();
        return make();
    }

    // Moves the clock, running the waiting save when its time comes.
    void advance(double seconds)
    {
        now += seconds;
        if (pending && now >= pendingAt - 1e-9) {
            auto work = std::move(pending);
            pending = nullptr;
            work();
        }
    }

    std::string filePath() const { return folder + "/notes.json"; }
    void writeFile(const nlohmann::json& json) const { dir.write("share/Brightmoor/widgets/notes.json", json.dump(2)); }
    nlohmann::json readFile() const
    {
        std::optional<std::string> bytes = testsupport::readFile(filePath());
        return bytes ? nlohmann::json::parse(*bytes) : nlohmann::json();
    }
    static nlohmann::json note(const char* id, const char* text, double updated = 100)
    {
        return { { "id", id }, { "text", text }, { "updated", updated } };
    }

    // Several notes with the given texts, the first current.
    NotesStore& withTexts(const std::vector<QString>& texts, int current = 0)
    {
        NotesStore& s = fresh();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // add() reuses a blank note: every note holds "x" until all are there.
            if (i > 0)
                s.add();
            s.setText(QStringLiteral("x"), s.currentNote().id, NotesStore::SaveNow::yes);
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            s.setText(texts[i], s.file().notes[i].id, NotesStore::SaveNow::yes);
        s.setCurrent(current);
        s.changed(0);
        return s;
    }

    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    std::string folder = dir.file("share/Brightmoor/widgets");

    double now = 1773136800;
    std::function<void()> pending;
    double pendingAt = 0;
    int saves = 0;
    std::vector<double> saveTimes;
    int posts = 0;
    std::unique_ptr<NotesStore> store;
};
