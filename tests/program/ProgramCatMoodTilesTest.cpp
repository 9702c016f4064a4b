// The cat page's mood tiles as the running program shows them, in every interface language and at the
// settings window's first and smallest sizes: each tile shows its whole trigger line.

#include "foundation/AppLanguage.h"
#include "foundation/L10n.h"
#include "program/ProgramFixture.h"
#include "support/Tools.h"
#include "settings/CatPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsWindow.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/LayoutCheck.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The parameter is a language's raw value, such as "de". The fixture holds no program of its own,
// because the test body must write the language into the configuration folder before the program
// starts.
class ProgramCatMoodTiles : public testing::TestWithParam<const char*> { };

TEST_P(ProgramCatMoodTiles, EveryTileShowsItsWholeTrigger)
{
    const QString language = QString::fromLatin1(GetParam());
    std::filesystem::create_directories(ProgramFixture::configFolder());
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before the program below is constructed.
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json")
        << "{\"language\":\"" + language.toStdString() + "\"}";
    ProgramFixture program;
    // Without this stop, a language that was not taken up would have the tiles measured in another
    // language's text under this one's name.
    ASSERT_EQ(AppLanguages::rawValue(L10n::resolved()), language);
    SettingsController& settings = program.settings();
    settings.show(SettingsPane::cat);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return settings.surface().windowVisible(); }));

    // Looks the visible gallery up afresh on each call and gives null while none is shown, so no
    // pointer is kept across turns of the event loop.
    auto gallery = [] () -> CatGallery* {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* g = dynamic_cast<CatGallery*>(widget); g && g->isVisible())
                return g;
        }
        return nullptr;
    };
    // The null check comes first, so the tiles are counted only once a gallery is visible.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return gallery() && gallery()->tiles().size() == 11; }));

    struct Size {
        int width;
        int height;
    };
    for (Size size : { Size { SettingsWindow::contentWidth, 742 },
             Size { SettingsController::minimumWidth, SettingsController::minimumHeight } }) {
        settings.setSize(size.width, size.height);
        const std::string where = language.toStdString() + " at " + std::to_string(size.width) + "x"
            + std::to_string(size.height);
        // The gallery lays its tiles out once the window has its size.
        auto whole = [&] {
            for (CatTile* tile : gallery()->tiles()) {
                if (tile->triggerLabel()->isCut())
                    return false;
            }
            return LayoutCheck::faults(gallery()).isEmpty();
        };
        // The result is dropped on purpose: if the wait runs out, the checks below still run and
        // name each cut tile and each layout fault.
        ProgramFixture::turnUntil(whole, 5000);
        for (CatTile* tile : gallery()->tiles()) {
            const KitLabel* trigger = tile->triggerLabel();
            EXPECT_FALSE(trigger->isCut()) << where << ": \"" << trigger->text().toStdString() << "\" is cut at "
                                           << trigger->width() << "x" << trigger->height();
        }
        const QStringList faults = LayoutCheck::faults(gallery());
        EXPECT_TRUE(faults.isEmpty()) << where << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
        if (qEnvironmentVariableIsSet("TARNLIGHT_LAYOUT_SHOTS")) {
            QDir dir(QString::fromStdString(testsupport::artefactDir()));
            // Making the path "." creates the artefact folder itself, which save() does not do.
            dir.mkpath(QStringLiteral("."));
            gallery()->grab().save(dir.filePath(QStringLiteral("cat-moods-%1-%2.png").arg(language).arg(size.width)));
        }
    }
}

// Test names may hold only letters, digits and underscores, so the hyphen goes: "zh-Hans" becomes
// "zhHans".
INSTANTIATE_TEST_SUITE_P(Languages, ProgramCatMoodTiles, testing::Values("zh-Hans", "zh-Hant", "en", "ja", "ko", "de"),
    [](const auto& info) { return QString::fromLatin1(info.param).remove('-').toStdString(); });

} // namespace
