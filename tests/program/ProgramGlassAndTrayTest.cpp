// Two things the running program shows on a desktop as it is: the glass styles where nothing blurs
// behind a window (the test's display offers no blur, like openbox, xfwm4, picom and xcompmgr), and the
// tray item's icon on light and dark panels.

#include "app/AppDelegate.h"
#include "app/MenuBarController.h"
#include "foundation/AppLanguage.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandChrome.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "program/ProgramFixture.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/IslandStyleCard.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitLabel.h"
#include "support/Tools.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString artefact(const QString& name)
{
    const QString dir = QString::fromStdString(testsupport::artefactDir());
    QDir(dir).mkpath(QStringLiteral("."));
    return dir + QLatin1Char('/') + name;
}

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct LanguageCase {
    const char* name;
    AppLanguage language;
    const char* note;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramGlass : public ::testing::TestWithParam<LanguageCase> {
protected:
    ProgramFixture program;

    SettingsModel& model() { return dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model(); }

    StylePicker* shownPicker()
    {
        // The appearance page opens the Island tab on its look section, where the style card is.
        WidgetHost::openSettings(SettingsPane::appearance);
        StylePicker* found = nullptr;
        ProgramFixture::turnUntil([&] {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* picker = dynamic_cast<StylePicker*>(widget); picker && picker->isVisible())
                    found = picker;
            return found != nullptr;
        });
        return found;
    }
};

TEST_P(ProgramGlass, WithoutBlurTheStyleCardSaysSoAndTheOpenGlassIslandIsTintedDark)
{
    Prefs::shared().setLanguage(GetParam().language);
    Prefs::shared().setStyle(IslandStyle::glass);

    // The open island's glass: the dark tint, not the translucent one made for a blurred desktop.
    ASSERT_TRUE(program.openIsland());
    const IslandChrome& chrome = program.island().inspect().chrome().layers();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !chrome.glass()->isHidden(); }))
        << "the open Glass island shows no glass";
    EXPECT_EQ(chrome.glassMaterial(), IslandChrome::popoverMaterial);
    EXPECT_NEAR(chrome.glass()->backgroundColor().alpha, IslandChrome::unblurredTintAlpha, 1e-9);

    // The style card in Settings says why, whole.
    StylePicker* picker = shownPicker();
    ASSERT_NE(picker, nullptr) << "the window never showed the style card";
    EXPECT_FALSE(model().blurOffered());
    KitLabel* note = picker->blurNoteLabel();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return note->isVisible(); })) << "the card says nothing about blur";
    EXPECT_EQ(note->text(), QString::fromUtf8(GetParam().note));
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is cut";
    // Pictured once the page's entrance has played out: the style card as laid out in the window.
    ProgramFixture::turnUntil([&] { return !model().introPending(); });
    ProgramFixture::turn(600);
    QWidget* card = picker;
    while (card->parentWidget() && !dynamic_cast<IslandStyleCard*>(card))
        card = card->parentWidget();
    EXPECT_TRUE(card->grab().save(
        artefact(QStringLiteral("settings-style-no-blur-%1.png").arg(QString::fromUtf8(GetParam().name)))));

    // Once the model hears that the desktop blurs, the note goes.
    model().setBlurOffered(true);
    EXPECT_FALSE(note->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramGlass,
    testing::Values(LanguageCase { "en", AppLanguage::en,
                        "Blur needs a compositor that offers it (such as KWin). This desktop offers none, so Frosted "
                        "and Glass use a darker tint that keeps what lies behind from showing through." },
        LanguageCase { "de", AppLanguage::de,
            "Weichzeichnen braucht einen Compositor, der es anbietet (etwa KWin). Dieser Schreibtisch bietet "
            "keinen, daher nutzen Milchglas und Glas eine dunklere Tönung, durch die der Hintergrund nicht "
            "durchscheint." }),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// The panels the icon must read on: XFCE's and GNOME's light grey, and a dark theme's near-black.
struct Panel {
    const char* name;
    QColor color;
};
const Panel panels[] = {
    { "light", QColor(240, 240, 240) },
    { "dark", QColor(35, 35, 38) },
};

TEST(ProgramTray, TheTrayIconIsTheApplicationsIconAtEverySizeAHostAsksForAndReadsOnLightAndDarkPanels)
{
    ProgramFixture program;
    auto* menuBar = program.delegate().findChild<MenuBarController*>();
    ASSERT_NE(menuBar, nullptr);
    ASSERT_NE(menuBar->item(), nullptr);
    const QIcon icon = menuBar->item()->icon();
    ASSERT_FALSE(icon.isNull()) << "the tray item has no icon";

    // 16, 22, 24, 32 and 48 pixels, and each at scale 2.
    const QList<QSize> available = icon.availableSizes();
    for (int size : { 16, 22, 24, 32, 48 })
        for (int scale : { 1, 2 })
            EXPECT_TRUE(available.contains(QSize(size * scale, size * scale))) << size << " px at scale " << scale;

    QImage sheet[2];
    for (std::size_t p = 0; p < std::size(panels); ++p) {
        sheet[p] = QImage(800, 112, QImage::Format_RGB32);
        sheet[p].fill(panels[p].color);
    }
    int x = 8;
    int magnifiedX = 470;
    for (int size : MenuBarController::iconSizes()) {
        SCOPED_TRACE(size);
        const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
        ASSERT_EQ(pixmap.size(), QSize(size, size)) << "the host would get a scaled picture";
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (std::size_t p = 0; p < std::size(panels); ++p) {
            SCOPED_TRACE(panels[p].name);
            QImage shown(size, size, QImage::Format_RGB32);
            shown.fill(panels[p].color);
            QPainter painter(&shown);
            painter.drawImage(0, 0, image);
            painter.end();
            // Icon pixels that stand out from the panel at 3:1 (what a glyph needs to be made out),
            // darker on the light panel and lighter on the dark one: a fifth of the square at least.
            const bool light = luminance(panels[p].color.rgb()) > 0.5;
            int standing = 0;
            for (int y = 0; y < size; ++y)
                for (int xx = 0; xx < size; ++xx) {
                    const QRgb c = shown.pixel(xx, y);
                    const bool other = light ? luminance(c) < luminance(panels[p].color.rgb())
                                             : luminance(c) > luminance(panels[p].color.rgb());
                    standing += other && contrast(c, panels[p].color.rgb()) >= 3;
                }
            EXPECT_GE(standing, size * size / 5) << standing << " of " << size * size << " pixels stand out";

            QPainter sheetPainter(&sheet[p]);
            sheetPainter.drawImage(x, 8, image);
            // The small sizes again, four times, pixel for pixel, to look at.
            if (size <= 24)
                sheetPainter.drawImage(QRect(magnifiedX, 8, size * 4, size * 4), image);
        }
        if (size <= 24)
            magnifiedX += size * 4 + 12;
        x += size + 12;
    }
    for (std::size_t p = 0; p < std::size(panels); ++p)
        EXPECT_TRUE(sheet[p].save(artefact(QStringLiteral("tray-icon-%1.png").arg(QString::fromUtf8(panels[p].name)))));
}

}
