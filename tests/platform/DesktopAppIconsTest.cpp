#include "platform/DesktopAppIcons.h"

#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

class DesktopAppIconsTest : public ::testing::Test {
protected:
    TempDir home, system;

    QString dir(const TempDir& t) const { return QString::fromStdString(t.path()); }

    void writePng(const TempDir& t, const std::string& relative, QColor color, int side = 48) const
    {
        QString path = QString::fromStdString(t.file(relative));
        QDir().mkpath(QFileInfo(path).path());
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    static std::string entry(const std::string& iconValue)
    {
        return "[Desktop Entry]\nType=Application\nName=Thing\n# Icon=commented\nIcon=" + iconValue
            + "\n\n[Desktop Action new]\nIcon=other\n";
    }
};

TEST_F(DesktopAppIconsTest, IconByAbsolutePath)
{
    writePng(system, "art/term.png", Qt::red);
    system.write("applications/org.example.Term.desktop", entry(system.file("art/term.png")));
    DesktopAppIcons icons({ dir(home), dir(system) });
    QImage icon = icons.icon("org.example.Term");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(icons.icon("org.example.Term").cacheKey(), icon.cacheKey()) << "the same image object every time";
}

// Over a long life many applications are asked about; the table of icons stays bounded, and an icon
// dropped from it loads again.
TEST_F(DesktopAppIconsTest, KeepsABoundedNumberOfIcons)
{
    writePng(system, "art/term.png", Qt::red, 256);
    system.write("applications/org.example.Term.desktop", entry(system.file("art/term.png")));
    DesktopAppIcons icons({ dir(home), dir(system) });
    for (int i = 0; i < DesktopAppIcons::keptIcons * 3; ++i) {
        icons.icon(QStringLiteral("org.example.Gone%1").arg(i));
        if (i % 10 == 0)
            EXPECT_EQ(icons.icon("org.example.Term").pixelColor(10, 10), QColor(Qt::red));
        ASSERT_LE(icons.keptCount(), DesktopAppIcons::keptIcons);
    }
}

TEST_F(DesktopAppIconsTest, ThemeNameFromHicolorAndPixmaps)
{
    writePng(system, "icons/hicolor/48x48/apps/tarnlight-test-term.png", Qt::blue);
    writePng(system, "icons/hicolor/256x256/apps/tarnlight-test-term.png", Qt::green, 256);
    system.write("applications/term.desktop", entry("tarnlight-test-term"));
    writePng(system, "pixmaps/tarnlight-test-old.png", Qt::yellow);
    system.write("applications/old.desktop", entry("tarnlight-test-old.png"));
    DesktopAppIcons icons({ dir(home), dir(system) });
    QImage term = icons.icon("term");
    ASSERT_FALSE(term.isNull());
    EXPECT_EQ(term.width(), 256) << "the largest size";
    EXPECT_EQ(term.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(icons.icon("old.desktop").pixelColor(5, 5), QColor(Qt::yellow));
}

TEST_F(DesktopAppIconsTest, UserEntryWinsAndSubfolderIds)
{
    writePng(home, "i/mine.png", Qt::red);
    writePng(system, "i/theirs.png", Qt::blue);
    home.write("applications/app.desktop", entry(home.file("i/mine.png")));
    system.write("applications/app.desktop", entry(system.file("i/theirs.png")));
    system.write("applications/kde/konsole.desktop", entry(system.file("i/theirs.png")));
    DesktopAppIcons icons({ dir(home), dir(system) });
    EXPECT_EQ(icons.icon("app").pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(icons.icon("kde-konsole").pixelColor(1, 1), QColor(Qt::blue));
}

struct MissingCase {
    const char* name;
    const char* id;
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

class MissingIcon : public DesktopAppIconsTest, public ::testing::WithParamInterface<MissingCase> { };

TEST_P(MissingIcon, GivesANullImage)
{
    writePng(system, "secret.png", Qt::red);
    system.write("applications/noicon.desktop", "[Desktop Entry]\nName=No icon\n");
    system.write("applications/gone.desktop", entry("/nonexistent/icon.png"));
    system.write("applications/escape.desktop", entry("../../secret"));
    system.write("secret.desktop", entry(system.file("secret.png")));
    DesktopAppIcons icons({ dir(home), dir(system) });
    EXPECT_TRUE(icons.icon(QString::fromUtf8(GetParam().id)).isNull());
}

INSTANTIATE_TEST_SUITE_P(Ids, MissingIcon,
    ::testing::Values(MissingCase { "notInstalled", "org.example.Nothing" }, MissingCase { "noIconKey", "noicon" },
        MissingCase { "iconFileGone", "gone" }, MissingCase { "iconNameClimbsOut", "escape" },
        MissingCase { "idClimbsOut", "../secret" }, MissingCase { "empty", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopAppIconsDirs, FollowTheXdgVariables)
{
    EnvGuard dataHome("XDG_DATA_HOME", "/data/home");
    EnvGuard dataDirs("XDG_DATA_DIRS", "/a:/b");
    EXPECT_EQ(DesktopAppIcons::xdgDataDirs(), (QStringList { "/data/home", "/a", "/b" }));
    EnvGuard noDirs("XDG_DATA_DIRS", std::nullopt);
    EXPECT_EQ(DesktopAppIcons::xdgDataDirs(), (QStringList { "/data/home", "/usr/local/share", "/usr/share" }));
}

}
