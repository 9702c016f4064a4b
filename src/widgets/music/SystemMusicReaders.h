#pragma once

#include "widgets/music/MusicReaders.h"

#include <memory>

class BrowserTitleReader;
class ScriptControl;
class ScriptTransport;
class WindowServer;

// The readers of this machine: player scripts over MPRIS, the browser-title reader over the X11 window
// list. Artwork and lyrics stay with the base until a reader of them overrides those calls; the
// readers here reach them through this object, so an override is seen by every reader.
class SystemMusicReaders : public MusicReaders {
public:
    // Each one left empty is the machine's own.
    struct Services {
        std::shared_ptr<ScriptTransport> transport;
        std::shared_ptr<const WindowServer> windows;
    };

    explicit SystemMusicReaders(Services services = {});
    ~SystemMusicReaders() override;

    void checkAutomation(
        MusicCenter& center, MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done) override;
    void command(MusicCenter& center, MusicCommand command, MusicPlayerID player) override;
    void fetchCurrent(MusicCenter& center, MusicPlayerID player) override;
    void fetchPosition(MusicCenter& center, MusicPlayerID player) override;
    void readBrowserTitle(MusicCenter& center) override;
    void stop() override;

    ScriptControl& scripts() { return *m_scripts; }

private:
    std::unique_ptr<ScriptControl> m_scripts;
    std::unique_ptr<BrowserTitleReader> m_browserTitles;
};
