#pragma once

#include "foundation/L10nScope.h"
#include "platform/FakeDateDetector.h"
#include "support/TempDir.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"
#include "widgets/stickies/StickyBoard.h"

#include <QDateTime>
#include <QTimeZone>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

// A sticky board over a clock the test moves, with counted saves and posts and the rule-based date
// detector; its file lives in a temporary data folder, in Berlin's time zone.
class StickiesFixture : public ::testing::Test {
protected:
    StickiesFixture() { WidgetStore::resetGuards(); }
    ~StickiesFixture() override
    {
        board.reset();
        WidgetStore::resetGuards();
        WidgetHost::reset();
    }

    static double berlin(int y, int mo, int d, int h, int mi, int s = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch() / 1000.0;
    }

    StickyBoard::Environment environment()
    {
        StickyBoard::Environment env;
        env.now = [this] { return now; };
        env.save = [this](const StickiesFile& file) {
            ++saves;
            WidgetStore::save(file, StickyBoard::fileName);
        };
        env.post = [this] { ++posts; };
        env.detector = []() -> const DateDetector& { return StickyBoard::standardDetector(); };
        return env;
    }

    StickyBoard& make()
    {
        board.reset();
        board = std::make_unique<StickyBoard>(environment());
        return *board;
    }

    // A board over no file at all.
    StickyBoard& fresh()
    {
        board.reset();
        std::filesystem::remove_all(folder);
        WidgetStore::resetGuards();
        saves = posts = 0;
        return make();
    }

    // Appends a note with the given due time (or none) and returns its id.
    QString addNote(const QString& title, std::optional<double> due = std::nullopt)
    {
        board->add(title, due);
        return board->file().items.back().id;
    }

    const StickyItem& item(const QString& id) const
    {
        for (const StickyItem& i : board->file().items)
            if (i.id == id)
                return i;
        throw std::runtime_error("no such note");
    }

    void writeFile(const nlohmann::json& json) const { dir.write("share/Brightmoor/widgets/stickies.json", json.dump(2)); }
    nlohmann::json readFile() const
    {
        std::optional<std::string> bytes = testsupport::readFile(folder + "/stickies.json");
        return bytes ? nlohmann::json::parse(*bytes) : nlohmann::json();
    }

    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    std::string folder = dir.file("share/Brightmoor/widgets");

    // Tuesday 2026-03-10 14:00:00 in Berlin.
    double now = berlin(2026, 3, 10, 14, 0);
    int saves = 0;
    int posts = 0;
    std::unique_ptr<StickyBoard> board;
};
