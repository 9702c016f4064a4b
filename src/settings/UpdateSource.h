#pragma once

#include "foundation/UpdateStatus.h"

#include <QObject>
#include <QString>
#include <optional>

// What the General page reads of the application's update checker and asks of it. The checker lives in
// the application shell, above the settings window, so the page sees it through this; the program's
// one is the shared checker.
class UpdateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const UpdateStatus& status() const = 0;
    // The version the user chose to skip.
    virtual const std::optional<QString>& skipped() const = 0;
    virtual void check(bool userInitiated, bool announce) = 0;
    // Opens the available release's page, or the product's download page.
    virtual void openDownload() = 0;
    virtual void skip(const QString& version) = 0;
    // The version compiled into the program.
    virtual QString localVersion() const = 0;

signals:
    // The status or the skipped version changed.
    void changed();
};
