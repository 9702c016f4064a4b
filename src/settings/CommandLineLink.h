#pragma once

#include "sessions/ExternalNotice.h"

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class AppBundle;

// Where the "tarnlight" command-line tool lives: shipped with the application, copied into the data
// folder's "bin", and linked from ~/.local/bin so shells find it.
struct CLIPlaces {
    std::string home;
    std::string dataRoot;
    std::string shippedTool;

    // This user's home and data folder, and the running application's tree.
    static CLIPlaces standard();
    static CLIPlaces at(const std::string& home, const std::string& dataRoot, const AppBundle& bundle);

    std::string linkPath() const { return home + "/.local/bin/tarnlight"; }
    std::string installedCopy() const { return dataRoot + "/bin/tarnlight"; }
    std::string temporaryCopy() const { return dataRoot + "/bin/tarnlight.new"; }
};

// The state of the link on the user's path.
struct CLILink {
    enum class Kind {
        other, // something the application did not make holds the link path (`path`)
        none, // nothing there, or our link to a copy that is not executable
        linked, // our link to the executable installed copy
    };
    Kind kind = Kind::none;
    std::string path;

    static CLILink other(std::string path) { return { Kind::other, std::move(path) }; }

    static CLILink read(const CLIPlaces& places);
    // Whether a shell start-up file in the home folder puts ~/.local/bin on the search path.
    static bool onPath(const CLIPlaces& places);

    bool operator==(const CLILink&) const = default;
};

// The command-line part of the settings model: the link's state, whether ~/.local/bin is on the path,
// the outcome of the last action, and the card's actions. Main thread; the file work is a few small
// calls, done synchronously.
class CommandLineSettings : public QObject {
    Q_OBJECT
public:
    struct Services {
        CLIPlaces places;
        // The primary island's input log and notice intake; unset while there is no island.
        std::function<void(const QString&)> log;
        std::function<void(const ExternalNotice&)> showNotice;
        // Puts plain text on the clipboard, replacing what was there.
        std::function<void(const QString&)> copyText;
        ExternalNotice::Environment environment;

        static Services standard();
    };

    explicit CommandLineSettings(Services services, QObject* parent = nullptr);

    const CLILink& cliLink() const { return m_cliLink; }
    bool cliOnPath() const { return m_cliOnPath; }
    const QString& cliMessage() const { return m_cliMessage; }
    // Whether the application's tree ships the tool at all; without it there is nothing to install.
    bool toolShipped() const { return m_toolShipped; }
    const CLIPlaces& places() const { return m_services.places; }

    void refreshCLI();
    void installCLI();
    void removeCLI();
    void copyPathLine();
    void testNotify();

    // export PATH="$HOME/.local/bin:$PATH"
    static QString pathLine();

signals:
    // Any of the four values changed.
    void changed();

private:
    void setMessage(const QString& message);
    // Steps 2 to 7 of an install; the error's description, or empty on success.
    QString copyAndLink();

    Services m_services;
    CLILink m_cliLink;
    bool m_cliOnPath = false;
    bool m_toolShipped = false;
    QString m_cliMessage;
};
