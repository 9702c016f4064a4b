#pragma once

#include "widgets/music/MusicCatalog.h"

#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class MusicCenter;
class NotificationCenter;
class UserDefaults;

// What the music page and the music widget's options row follow: a counter that moves whenever the
// music centre announces a change, plus the page's reads and writes of the centre. Nothing the centre
// knows is copied here; the views ask the centre again each time the counter moves. Main thread.
class MusicSettings : public QObject {
    Q_OBJECT
public:
    // The picker's tag for the automatic choice.
    inline static const QString automatic = QStringLiteral("auto");

    // Over the program's music centre, notification centre and user defaults.
    static MusicSettings& shared();

    MusicSettings(MusicCenter& center, NotificationCenter& notifications, UserDefaults& defaults,
        QObject* parent = nullptr);
    ~MusicSettings() override;

    MusicCenter& center() const { return m_center; }
    int revision() const { return m_revision; }
    void bump();

    // The picker's items, (tag, title): automatic, then the installed players in catalog order, with
    // YouTube Music always (it plays in a browser).
    std::vector<std::pair<QString, QString>> pickerItems() const;
    // The stored choice: a player's raw value, or automatic when nothing valid is stored.
    QString selection() const;
    // Stores a choice through the centre; automatic (or anything that is no player) removes it. The
    // built-in now-playing reader serves QQ Music and NetEase, so choosing them opens nothing.
    void choose(const QString& tag);

    // The page came on screen: the players driven over their control interface are checked again
    // without asking the user, then the rows show what was set at once.
    void appeared();

    // Whether the music widget has a current player to show.
    bool hasCurrent() const;
    // The now-playing line of the page ("Nothing playing" when nothing is current), and the shorter one
    // of the options row.
    QString nowLine() const;
    QString optionsLine() const;

signals:
    void revisionChanged();

private:
    MusicCenter& m_center;
    NotificationCenter& m_notifications;
    UserDefaults& m_defaults;
    int m_revision = 0;
};
