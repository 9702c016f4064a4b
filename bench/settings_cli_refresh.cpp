#include "settings/AppBundle.h"
#include "settings/CommandLineLink.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

// The settings card reads the link and all eight shell start-up files each time it shows: at most
// 1 ms. Each file is a typical few kilobytes without the path line, so every line of every file is
// looked at.
static void BM_RefreshWithEightShellFiles(benchmark::State& state)
{
    testsupport::TempDir dir;
    CLIPlaces places = CLIPlaces::at(dir.file("home"), dir.file("data"), AppBundle::at(dir.file("prefix")));
    std::string body;
    for (int i = 0; i < 120; ++i)
        body += "alias g" + std::to_string(i) + "='git status --short' # PATH helpers live elsewhere\n";
    for (const char* file : { ".zshrc", ".zprofile", ".zshenv", ".zlogin", ".bash_profile", ".bashrc", ".profile",
             ".config/fish/config.fish" })
        dir.write(std::string("home/") + file, body);
    dir.write("data/bin/tarnlight", "#!/bin/sh\n");
    ::chmod(places.installedCopy().c_str(), 0755);
    ::mkdir(dir.file("home/.local").c_str(), 0755);
    ::mkdir(dir.file("home/.local/bin").c_str(), 0755);
    (void)!::symlink(places.installedCopy().c_str(), places.linkPath().c_str());

    CommandLineSettings::Services services;
    services.places = places;
    CommandLineSettings settings(services);
    for (auto _ : state)
        settings.refreshCLI();
    if (settings.cliLink().kind != CLILink::Kind::linked || settings.cliOnPath())
        state.SkipWithError("unexpected state");
}
BENCHMARK(BM_RefreshWithEightShellFiles)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
