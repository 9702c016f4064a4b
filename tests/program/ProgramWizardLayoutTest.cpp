// The first-run wizard as the running program shows it, walked step by step in each of its languages
// at its window's size, before and after Claude Code is connected from its agents step: every
// widget of every page passes the settings' layout check, and a picture of each page is kept.
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "program/ProgramFixture.h"
#include "program/WizardFinders.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"
#include "settings/kit/LayoutCheck.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <QAbstractButton>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
namespace fs = std::filesystem;

using namespace wizardtest;

namespace {

struct WizardLanguage {
    AppLanguage language;
    const char* code;
};

void PrintTo(const WizardLanguage& l, std::ostream* os)
{
    *os << l.code;
}

// A rule the layout check leaves out: a wrapped text in a box of fixed height (the check takes a fixed
// height as the widget's own choice) must still have room for every line it wraps into.
QStringList clippedLines(QWidget* window)
{
    QStringList faults;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || !label->wordWrap() || label->text().trimmed().isEmpty())
            continue;
        const QRect box = label->contentsRect();
        const int needs = QFontMetrics(label->font())
                              .boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, label->text())
                              .height();
        if (box.height() + 1 < needs)
            faults << QStringLiteral("%1 \"%2\": its lines need %3 of height, it has %4")
                          .arg(label->objectName(), label->text().left(40))
                          .arg(needs)
                          .arg(box.height());
    }
    return faults;
}

QStringList faultsOf(QWidget* window)
{
    return LayoutCheck::faults(window) + clippedLines(window);
}

class ProgramWizardLayout : public ::testing::TestWithParam<WizardLanguage> {
protected:
    void SetUp() override
    {
        // Claude Code with its folder: its row offers Connect, the filled state's road.
        fs::create_directories(ProgramFixture::home() + "/home/.claude");
        fs::create_directories(ProgramFixture::home() + "/home/.codex");
        program.emplace();
        ASSERT_TRUE(ProgramFixture::turnUntil([] { return wizard().window() && wizard().window()->isVisible(); }));
        Prefs::shared().setLanguage(GetParam().language);
        QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    }

    // One page walked: its faults named by state, step, language and size, and its picture kept.
    void check(OnboardStep step, const QString& state)
    {
        QWidget* window = wizard().window();
        ProgramFixture::turn(50);
        // The layout settles at later turns than the page is built.
        ProgramFixture::turnUntil([&] { return faultsOf(window).isEmpty(); }, 2000);
        const QString where = QStringLiteral("%1 step %2, %3, %4x%5")
                                  .arg(state)
                                  .arg(static_cast<int>(step))
                                  .arg(QString::fromLatin1(GetParam().code))
                                  .arg(window->width())
                                  .arg(window->height());
        const QStringList faults = faultsOf(window);
        EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(image.save(QString::fromStdString(testsupport::artefactDir())
            + QStringLiteral("/wizard-layout-%1-%2-%3.png")
                  .arg(QString::fromLatin1(GetParam().code), state)
                  .arg(static_cast<int>(step))));
    }

    EnvGuard loud { "TARNLIGHT_QUIET", std::nullopt };
    std::optional<ProgramFixture> program;
};

}

TEST_P(ProgramWizardLayout, EveryStepFitsEmptyAndFilled)
{
    QWidget* window = wizard().window();
    // The window takes one size and offers no other: that size is the only one to walk.
    ASSERT_EQ(window->minimumSize(), window->maximumSize());
    ASSERT_EQ(window->width(), OnboardWizardController::width);

    for (OnboardStep step : OnboardSteps::allCases) {
        SCOPED_TRACE(static_cast<int>(step));
        if (step == OnboardStep::agents)
            wizard().model().refreshAgents();
        wizard().model().setStep(step);
        ASSERT_TRUE(onStep(step));
        check(step, QStringLiteral("empty"));
    }

    // Filled: Claude Code connected from its row, the outcome in the note line.
    wizard().model().refreshAgents();
    wizard().model().setStep(OnboardStep::agents);
    ASSERT_TRUE(onStep(OnboardStep::agents));
    QAbstractButton* connect = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return (connect = control<QAbstractButton>(QStringLiteral("wizard.connect.claude"))) != nullptr;
    }));
    connect->click();
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] { return !wizard().model().installing() && !wizard().model().agentNote().text().isEmpty(); }, 120000));
    ASSERT_TRUE(ProgramFixture::turnUntil([] {
        auto* note = control<QLabel>(QStringLiteral("wizard.note"));
        return note && note->text() == wizard().model().agentNote().text();
    }));
    check(OnboardStep::agents, QStringLiteral("connected"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramWizardLayout,
    testing::Values(WizardLanguage { AppLanguage::en, "en" }, WizardLanguage { AppLanguage::zhHans, "zhHans" },
        WizardLanguage { AppLanguage::zhHant, "zhHant" }, WizardLanguage { AppLanguage::ja, "ja" },
        WizardLanguage { AppLanguage::ko, "ko" }, WizardLanguage { AppLanguage::de, "de" }),
    [](const testing::TestParamInfo<WizardLanguage>& info) { return std::string(info.param.code); });
