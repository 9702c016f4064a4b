#pragma once

#include "settings/kit/KitContext.h"

#include <QObject>
#include <optional>

class QDBusConnection;
class QDBusVariant;

// The settings window's colour scheme: a forced scheme wins (the self-test asks for one), otherwise the
// desktop's preference as the settings portal reports it ("org.freedesktop.appearance" "color-scheme",
// 1 = dark), light without a portal. Main thread only.
class SettingsAppearance : public QObject {
    Q_OBJECT
public:
    explicit SettingsAppearance(QObject* parent = nullptr);

    // The application's one value; it follows the portal from its first use on.
    static SettingsAppearance& shared();

    ColorScheme scheme() const { return m_forced.value_or(m_system); }
    std::optional<ColorScheme> forced() const { return m_forced; }
    void setForced(std::optional<ColorScheme> scheme);
    ColorScheme system() const { return m_system; }
    void setSystem(ColorScheme scheme);

    // One asynchronous read, then the portal's change signal. Later calls do nothing; without a bus
    // nothing happens.
    void watchPortal(const QDBusConnection& bus);

    // The portal's "color-scheme" value as a scheme: 1 is dark, 0 (no preference) and 2 (light) are
    // light; anything that is not a number is nothing.
    static std::optional<ColorScheme> schemeFromPortal(const QVariant& value);

signals:
    void schemeChanged(ColorScheme scheme);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void update(ColorScheme before);

    std::optional<ColorScheme> m_forced;
    ColorScheme m_system = ColorScheme::light;
    bool m_watching = false;
};
