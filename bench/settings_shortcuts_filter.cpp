#include "foundation/L10n.h"
#include "platform/ShortcutsTool.h"
#include "settings/SettingsModel.h"
#include "settings/ShortcutsSettingsPane.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A private home, so the store and the settings model write nothing of the user's.
struct Home {
    testsupport::TempDir dir;
    testsupport::EnvGuard data { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard config { "XDG_CONFIG_HOME", dir.file("config") };
};

// 500 names of mixed words, cases and scripts, as a long script folder lists them.
QString names(int count)
{
    const char* words[] = { "Backup", "deploy", "Résumé", "straße", "照片", "Build", "sync", "Notes", "Zip", "clean" };
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(QStringLiteral("%1 %2 %3")
                            .arg(QString::fromUtf8(words[i % 10]), QString::fromUtf8(words[(i / 10) % 10]))
                            .arg(i));
    return lines.join(QLatin1Char('\n'));
}

// One keystroke in the filter field of the Shortcuts page listing 500 names: the rows shown and
// hidden, and the card laid out again. The typed text grows letter by letter, then is cleared.
// Budget: 16 ms.
void BM_FilterShortcutsPage(benchmark::State& state)
{
    Home home;
    auto tool = std::make_shared<FakeShortcutsTool>();
    const QByteArray listed = names(500).toUtf8();
    tool->setHandler([listed](const QStringList&) {
        ShortcutsTool::Output output;
        output.status = 0;
        output.standardOutput = listed;
        return output;
    });
    ShortcutsStore::Environment env;
    env.tool = tool;
    env.save = [](const ShortcutsFile&) {};
    // The page refreshes itself on the store's posts; none are needed after the listing.
    env.post = [] {};
    env.log = [](const QString&) {};
    env.after = [](double, std::function<void()>) {};
    ShortcutsStore store(env);
    store.refreshList();
    QElapsedTimer waited;
    waited.start();
    while (store.listing() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    SettingsModel model(nullptr);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    auto* page = new ShortcutsSettingsPane(model, store, &host);
    host.resize(640, 900);
    page->resize(640, 900);
    host.show();
    QCoreApplication::processEvents();

    const QStringList typed = { QStringLiteral("b"), QStringLiteral("ba"), QStringLiteral("bac"),
        QStringLiteral("back"), QStringLiteral("backu"), QStringLiteral("backup"), QStringLiteral("backup 1"),
        QString(), QStringLiteral("STRASSE"), QStringLiteral("照"), QString() };
    int next = 0;
    for (auto _ : state) {
        page->live()->setFilter(typed[next]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        next = (next + 1) % int(typed.size());
    }
    state.counters["rows"] = double(page->listRows().size());
}
BENCHMARK(BM_FilterShortcutsPage)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    L10n::set(AppLanguage::en);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
