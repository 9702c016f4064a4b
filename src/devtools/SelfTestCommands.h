#pragma once

#include "devtools/CommandFile.h"
#include "devtools/SelfTestShots.h"
#include "foundation/Geometry.h"

#include <QString>
#include <functional>
#include <map>
#include <string>

class IslandController;

// The self-test command file, "selftest/cmd.txt": the primary island looks for it on every third tick
// in developer mode, deletes it, runs its lines in order in that tick, logs "cmd " and each line to the
// event log, and rewrites the geometry report. Whoever can write the file can press Approve on an
// agent's command, so it is read only from a "selftest" folder of the user's that neither group nor
// others can write, and only when it is a regular file of the user's, at most 1 MiB. Main thread only.
class SelfTestCommands {
public:
    using Handler = std::function<void(IslandController&, const CommandFile::Command&)>;

    static constexpr long long maxFileBytes = 1 << 20;

    // `folder` is the self-test folder; `publish` writes the geometry report.
    SelfTestCommands(std::string folder, std::function<void(IslandController&)> publish);

    // One tick's look at the file.
    void poll(IslandController& c);
    // Runs one parsed command and logs it.
    void run(IslandController& c, const CommandFile::Command& command);

    // How many ticks have looked for the file; every third one reads it.
    long long ticks() const { return m_ticks; }
    // The command words this dispatcher knows.
    const std::map<QString, Handler>& handlers() const { return m_handlers; }
    // The pictures and dumps the commands write.
    SelfTestShots& shots() { return m_shots; }
    // Registers a further command word; a word already known is replaced.
    void add(const QString& word, Handler handler) { m_handlers[word] = std::move(handler); }

    // The view point of a command's point: x global, y from the top of the island's screen.
    static PointF point(IslandController& c, const CommandFile::Command& command);

private:
    void addIslandCommands();
    std::optional<QString> readFile(IslandController& c);

    std::string m_folder;
    std::function<void(IslandController&)> m_publish;
    std::map<QString, Handler> m_handlers;
    SelfTestShots m_shots;
    bool m_loggedBadText = false;
    long long m_ticks = 0;
};
