// The tarnlight application: a menu-bar program whose islands sit at the top centre of the screens.

#include "app/AppDelegate.h"
#include "app/HeapTrim.h"
#include "app/InstanceChannel.h"
#include "app/ProgramIsland.h"
#include "app/QuitSignals.h"
#include "foundation/Prefs.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Qt Multimedia's own backend choice on Debian is GStreamer, which the sounds do not use.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // On Wayland the island runs through XWayland: its panel needs X11's window types and input shapes.
    bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    std::vector<std::string> arguments(argv + 1, argv + argc);
    Prefs::shared();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tarnlight"));
    // Closing the settings window never ends the program; the menu's Quit does.
    app.setQuitOnLastWindowClosed(false);
    HeapTrim::start(&app);

    // Before anything may take long, so a signal during start-up still ends the program cleanly.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [&app] { app.quit(); });

    InstanceChannel channel;
    ProgramIsland::installWidgetFamilies();
    AppDelegate delegate(ProgramIsland::delegateEnvironment());
    if (!delegate.willFinishLaunching(arguments, &channel)) {
        if (!delegate.exitLine().isEmpty())
            std::fprintf(stderr, "%s\n", delegate.exitLine().toLocal8Bit().constData());
        return delegate.exitStatus();
    }
    delegate.didFinishLaunching();
    app.exec();

    // Islands stop drawing; the channel's socket goes with the channel.
    delegate.stopIslands();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
