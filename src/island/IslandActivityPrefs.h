#pragma once

#include "island/IslandActivity.h"

#include <QObject>
#include <QString>
#include <map>

class UserDefaults;

// The live-activity settings: where each activity may go and whether, what and how long the
// foreground-app activity shows. Kept in the user defaults; every change is published through
// `changed`. On creation the foreground settings are written back in their normal form. Main thread
// only.
class IslandActivityPrefs : public QObject {
    Q_OBJECT
public:
    explicit IslandActivityPrefs(UserDefaults& defaults, QObject* parent = nullptr);

    // Over the standard user defaults, made on first use.
    static IslandActivityPrefs& shared();

    // Only activities that are not automatic have an entry: activity raw value → placement raw value.
    const std::map<QString, QString>& placements() const { return m_placements; }
    // A missing entry or an unknown value is automatic.
    IslandActivityPlacement placement(IslandActivityKind kind) const;
    // Automatic removes the entry; the whole dictionary is written.
    void setPlacement(IslandActivityKind kind, IslandActivityPlacement placement);
    // Every activity automatic again: the entries are dropped and the key removed.
    void resetPlacements();
    // Some activity is placed on the main island or a satellite.
    bool customPlacements() const;

    bool foregroundEnabled() const { return m_foregroundEnabled; }
    void setForegroundEnabled(bool enabled);
    ForegroundActivityField foregroundField() const { return m_foregroundField; }
    void setForegroundField(ForegroundActivityField field);
    // 0.5 … 10 as read; written as given (the settings offer only that range).
    double foregroundSeconds() const { return m_foregroundSeconds; }
    void setForegroundSeconds(double seconds);

signals:
    void changed();

private:
    UserDefaults& m_defaults;
    std::map<QString, QString> m_placements;
    bool m_foregroundEnabled = false;
    ForegroundActivityField m_foregroundField = ForegroundActivityField::name;
    double m_foregroundSeconds = 1;
};
