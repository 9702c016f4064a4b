#pragma once

#include <QString>
#include <QUrl>

// The outcome of the latest release check: what the update checker publishes and the General page shows.
struct UpdateStatus {
    enum class Kind {
        upToDate, // `version`: the local version
        available, // `version`, `notes`, `url`
        failed, // `message`: a localised text
        idle, // never checked in this process
        checking,
        noSource, // no update source is set: a check asks nothing
    };
    Kind kind = Kind::idle;
    QString version;
    QString notes;
    QUrl url;
    QString message;

    static UpdateStatus upToDate(QString local) { return { Kind::upToDate, std::move(local), {}, {}, {} }; }
    static UpdateStatus available(QString version, QString notes, QUrl url)
    {
        return { Kind::available, std::move(version), std::move(notes), std::move(url), {} };
    }
    static UpdateStatus failed(QString message) { return { Kind::failed, {}, {}, {}, std::move(message) }; }
    static UpdateStatus noSource() { return { Kind::noSource, {}, {}, {}, {} }; }

    bool operator==(const UpdateStatus&) const = default;
};
