#pragma once

#include "app/SettingsController.h"

#include <QPointer>

class QWidget;

// The settings surface until the settings window joins: an empty top-level window that keeps the page
// it was asked for and saves its frame where the settings window will read it.
class PlainSettingsWindow final : public SettingsSurface {
public:
    explicit PlainSettingsWindow(UserDefaults& defaults);
    ~PlainSettingsWindow() override;

    std::optional<SettingsPane> pane() const override { return m_pane; }
    void selectPane(SettingsPane pane, std::optional<SettingsPane>) override { m_pane = pane; }
    void refresh() override { }
    void setIsland(IslandController*) override { }
    void setIntroPending(bool) override { }
    void makeWindow() override;
    bool windowVisible() const override;
    QRect windowFrame() const override;
    void setWindowFrame(const QRect& frame) override;
    void centerWindow() override;
    void bringToFront() override;
    void updateWindowActivity() override { }

private:
    UserDefaults& m_defaults;
    std::optional<SettingsPane> m_pane;
    QPointer<QWidget> m_window;
};
