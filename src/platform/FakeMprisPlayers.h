#pragma once

#include "platform/MprisPlayers.h"

#include <QMap>

// For tests: players whose properties the test sets; every call is recorded.
class FakeMprisPlayers final : public MprisPlayers {
public:
    bool started = false;
    QStringList raised;
    QStringList positionRequests;
    std::optional<qint64> position;

    void start() override { started = true; }
    QStringList names() const override { return m_players.keys(); }
    std::optional<QVariantMap> properties(const QString& busName) const override
    {
        auto it = m_players.find(busName);
        return it == m_players.end() ? std::nullopt : std::optional<QVariantMap>(*it);
    }
    void requestPosition(const QString& busName, PositionHandler done) override
    {
        positionRequests << busName;
        done(position);
    }
    void raise(const QString& busName) override { raised << busName; }

    // Replaces the player's properties and reports it as appeared or changed.
    void publish(const QString& busName, const QVariantMap& properties)
    {
        const bool known = m_players.contains(busName);
        m_players[busName] = properties;
        notify(busName, known ? Event::changed : Event::appeared);
    }
    void vanish(const QString& busName)
    {
        m_players.remove(busName);
        notify(busName, Event::vanished);
    }

private:
    QMap<QString, QVariantMap> m_players;
};
