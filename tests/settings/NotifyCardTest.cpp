/*
 * Checks the settings card for the command-line tool by taking its link through its states:
 * absent, linked, on the path, removed, and blocked by another file. The fixture keeps home, data
 * folder and shipped tool in a temporary tree, and makeWithLink() builds a model over them with a
 * fixed clock, a fixed UUID and a recorded clipboard. Tests act on the model and read the card or
 * the fake island. A last test covers the label that shortens a long command.
 */
#include "settings/NotifyCard.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "settings/AppBundle.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The card over a model whose command-line link lives in a temporary home, data folder and tree.
class NotifyCardStates : public SettingsModelFixture {
protected:
    NotifyCardStates()
    {
        // The language is global state, so the destructor has to put the earlier choice back for
        // the tests that follow.
        L10n::set(AppLanguage::en);
        places = CLIPlaces::at(dir.file("home"), dir.file("data"), AppBundle::at(dir.file("prefix")));
        fs::create_directories(places.home);
        // Stands for the shipped tool; the chmod below makes it executable.
        dir.write("prefix/libexec/tarnlight/tarnlight", "#!/bin/sh\necho v1\n");
        ::chmod(places.shippedTool.c_str(), 0755);
    }
    ~NotifyCardStates() override { L10n::set(before); }

    // Replaces the fixture's model, so it has to run before a card is built on that model. Copied
    // text lands in the list instead of the clipboard.
    SettingsModel& makeWithLink()
    {
        SettingsModel::Services s = services();
        CommandLineSettings::Services cli;
        cli.places = places;
        cli.copyText = [this](const QString& text) { copied << text; };
        cli.environment.now = [] { return 1'700'000'000.5; };
        cli.environment.newUUID = [] { return std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF"); };
        s.commandLine = cli;
        model = std::make_unique<SettingsModel>(s);
        return *model;
    }

    // Initialised before the constructor's body runs, so it holds the choice made before English
    // is set.
    AppLanguage before = L10n::choice();
    CLIPlaces places;
    QStringList copied;
};

}

TEST_F(NotifyCardStates, EachLinkStateShowsItsRowsAndButtons)
{
    SettingsModel& m = makeWithLink();
    NotifyCard card(m);
    card.resize(520, 600);
    card.show();
    // With no link there is just the install button: nothing to remove, no path line to copy and
    // no message.
    EXPECT_EQ(card.statusLabel()->text(), L(QStringLiteral("没装")));
    EXPECT_EQ(card.installButton()->text(), L(QStringLiteral("把 tarnlight 命令装进 PATH")));
    EXPECT_TRUE(card.copyRow()->isHidden());
    EXPECT_TRUE(card.removeButton()->isHidden());
    EXPECT_TRUE(card.messageLabel()->isHidden());
    // Kept to show that removal brings back the first title, after "重新安装" has replaced it.
    QString installTitle = card.installButton()->text();

    m.installCLI();
    EXPECT_EQ(m.cliLink().kind, CLILink::Kind::linked);
    EXPECT_FALSE(card.removeButton()->isHidden());
    EXPECT_FALSE(card.copyRow()->isHidden()) << "linked but no shell file puts ~/.local/bin on the path";
    EXPECT_EQ(card.installButton()->text(), L(QStringLiteral("重新安装")));
    EXPECT_FALSE(card.messageLabel()->isHidden());
    EXPECT_EQ(card.dotColor(), QColor::fromRgbF(0.20f, 0.78f, 0.35f));

    // On the path: no copy row. The card reads the link again when it comes on screen.
    dir.write("home/.zshrc", "export PATH=\"$HOME/.local/bin:$PATH\"\n");
    card.hide();
    card.show();
    EXPECT_TRUE(m.cliOnPath());
    EXPECT_TRUE(card.copyRow()->isHidden());

    m.removeCLI();
    EXPECT_EQ(m.cliLink().kind, CLILink::Kind::none);
    EXPECT_TRUE(card.removeButton()->isHidden());
    EXPECT_EQ(card.installButton()->text(), installTitle);
    // The whole log is compared, so hiding and showing the card must not add lines of its own.
    EXPECT_EQ(island->log, (QStringList { QStringLiteral("cli install ok"), QStringLiteral("cli remove") }));

    // Something else at the link: orange, its path as plain text.
    fs::create_directories(places.home + "/.local/bin");
    // An ordinary file where the link belongs makes the kind other, not none.
    dir.write("home/.local/bin/tarnlight", "<b>mine</b>");
    card.hide();
    card.show();
    EXPECT_EQ(m.cliLink().kind, CLILink::Kind::other);
    EXPECT_EQ(card.dotColor(), QColor::fromRgbF(1.0f, 0.58f, 0.0f));
    // A path can hold characters that rich text would take for markup.
    EXPECT_EQ(card.statusLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(card.statusLabel()->text().contains(QString::fromStdString(places.linkPath())));
}

TEST_F(NotifyCardStates, CopyAndTestNoticeGoThroughTheModel)
{
    SettingsModel& m = makeWithLink();
    m.copyPathLine();
    // $HOME stays unexpanded in the copied line; the shell fills it in when it reads the line.
    EXPECT_EQ(copied, QStringList { QStringLiteral("export PATH=\"$HOME/.local/bin:$PATH\"") });
    m.testNotify();
    ASSERT_EQ(island->notices.size(), 1u);
    // The fixed UUID with "settings-" in front.
    EXPECT_EQ(island->notices[0].id, "settings-6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(island->notices[0].app, "tarnlight");
    EXPECT_EQ(island->notices[0].source, "settings");
    EXPECT_EQ(island->notices[0].status, ExternalNotice::Status::done);

    island->alive = false;
    m.testNotify();
    // Still the one notice from the first call.
    EXPECT_EQ(island->notices.size(), 1u) << "nothing without an island";
}

TEST(CodeLine, CutsInTheMiddleAndKeepsTheWholeText)
{
    QString text = QStringLiteral("tarnlight notify --title \"a rather long title\" --status done");
    CodeLine line(text);
    // 120 pixels are too few for the command, so the middle gives way to an ellipsis while "tarn"
    // and "done" stay at the ends. fullText() is not affected.
    line.resize(120, line.sizeHint().height());
    line.show();
    EXPECT_EQ(line.fullText(), text);
    EXPECT_TRUE(line.text().contains(QChar(0x2026)));
    EXPECT_TRUE(line.text().startsWith(QStringLiteral("tarn")));
    EXPECT_TRUE(line.text().endsWith(QStringLiteral("done")));

    QImage image(line.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // DrawChildren alone leaves out the window background, so the white fill shows through and the
    // tint read below comes from the label's own painting.
    line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QColor plate = image.pixelColor(3, line.height() / 2);
    EXPECT_LT(plate.red(), 255) << "the faint plate";
    // Together with the check above, red must lie from 226 to 254: darker than white, but barely.
    EXPECT_GT(plate.red(), 225);
}
