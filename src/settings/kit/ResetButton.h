#pragma once

#include <QString>
#include <functional>

class PillButton;
class QWidget;

// The plain pill of a card's secondary action: every card's reset button ("恢复默认" and the like) and
// the other quiet buttons of a card. The title is a key, looked up when the button is made; a press
// (pointer, Space or Return) runs `action`.
PillButton* resetButton(const QString& titleKey, std::function<void()> action, QWidget* parent = nullptr);
