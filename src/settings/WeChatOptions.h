#pragma once

#include "foundation/ChatApp.h"

#include <QAbstractButton>
#include <QWidget>
#include <vector>

class KitLabel;
class PillButton;
class SettingsModel;
class SymbolView;
class WeChatWatcher;
class BrandSwitch;

// One chat app's check: the check mark, the app's mark and its one-line state. Space or a click
// toggles the app on the chat card.
class ChatAppCheck : public QAbstractButton {
public:
    ChatAppCheck(ChatApp app, QWidget* mark, QWidget* parent = nullptr);

    ChatApp app() const { return m_app; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    void setLine(const QString& line);
    KitLabel* lineLabel() const { return m_line; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChatApp m_app;
    bool m_selected = false;
    SymbolView* m_on;
    SymbolView* m_off;
    KitLabel* m_line;
};

// The chat widget's options: which apps the card shows, each app's install and unread state with a
// way to open it, and the island's notice for new messages. Reads the model and the chat watcher each
// time the model refreshes; keeps nothing of its own.
class WeChatOptions : public QWidget {
public:
    WeChatOptions(SettingsModel& model, WeChatWatcher& watcher, QWidget* parent = nullptr);

    static QWidget* make(SettingsModel& model);
    // The 16 × 16 mark of an app: its icon when the watcher knows one, else its fallback symbol.
    static QWidget* chatMark(ChatApp app, const WeChatWatcher& watcher);

    void showCurrent();

    const std::vector<ChatAppCheck*>& checks() const { return m_checks; }
    const std::vector<PillButton*>& openButtons() const { return m_open; }
    BrandSwitch* noticeSwitch() const { return m_notices; }

private:
    SettingsModel& m_model;
    WeChatWatcher& m_watcher;
    std::vector<ChatAppCheck*> m_checks;
    std::vector<PillButton*> m_open;
    BrandSwitch* m_notices;
};
