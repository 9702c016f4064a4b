/*
 * Fakes for the two parts a settings controller drives, its model and its window. Both write into
 * one shared record, which the test also holds, so what happened can be read even after the
 * controller has destroyed the fakes. The window fake can also act towards the controller, through
 * the callbacks that tell of closing and of changed visibility. fakeSettingsParts() puts a
 * matching pair together.
 */
#pragma once

#include "settings/SettingsController.h"

#include <QPoint>
#include <memory>
#include <utility>
#include <vector>

// The settings window and model, recording what the controller asks of them; one record for both.
struct FakeSettingsRecord {
    // Model.
    std::optional<SettingsPane> pane;
    bool introPending = false;
    int refreshed = 0;
    bool modelVisible = false;
    int compactUpdates = 0;
    // Each entry is the pane asked for and the previous one passed with it, in call order.
    std::vector<std::pair<SettingsPane, std::optional<SettingsPane>>> selections;
    // Window.
    bool visible = false;
    QRect frame { 100, 100, 720, 560 };
    int made = 0;
    int fronted = 0;
    int centred = 0;
    QString title;
    int menusInstalled = 0;
    int menusRemoved = 0;
    std::optional<ColorScheme> appearance;
    int closes = 0;
};

class FakeSettingsModel final : public SettingsControllerModel {
public:
    explicit FakeSettingsModel(std::shared_ptr<FakeSettingsRecord> record)
        : r(std::move(record))
    {
    }
    std::optional<SettingsPane> pane() const override { return r->pane; }
    void selectPane(SettingsPane pane, std::optional<SettingsPane> previous) override
    {
        // Logged and then stored, so pane() answers with the new choice straight away, as the
        // controller may ask for it next.
        r->selections.emplace_back(pane, previous);
        r->pane = pane;
    }
    void refresh() override { ++r->refreshed; }
    void setIsland(IslandController*) override { }
    void setIntroPending(bool pending) override { r->introPending = pending; }
    bool windowVisible() const override { return r->modelVisible; }
    void setWindowVisible(bool visible) override { r->modelVisible = visible; }
    void updateCompactPreviewVisibility() override { ++r->compactUpdates; }

    std::shared_ptr<FakeSettingsRecord> r;
};

class FakeSettingsWindow final : public SettingsSurface {
public:
    explicit FakeSettingsWindow(std::shared_ptr<FakeSettingsRecord> record)
        : r(std::move(record))
    {
    }
    void makeWindow() override { ++r->made; }
    bool windowVisible() const override { return r->visible; }
    QRect windowFrame() const override { return r->frame; }
    void setWindowFrame(const QRect& frame) override { r->frame = frame; }
    void centerWindow() override
    {
        ++r->centred;
        // Moves the frame around a fixed point and keeps its size, so a test can recognise a
        // centred window by its position.
        r->frame.moveCenter(QPoint(756, 491));
    }
    void bringToFront() override
    {
        // Marks the window visible without running visibilityChanged. A test that wants the
        // controller to hear of it calls setVisible().
        ++r->fronted;
        r->visible = true;
    }
    void setTitle(const QString& title) override { r->title = title; }
    void installMenu() override { ++r->menusInstalled; }
    void removeMenu() override { ++r->menusRemoved; }
    void setAppearance(std::optional<ColorScheme> scheme) override { r->appearance = scheme; }
    void performClose() override
    {
        ++r->closes;
        // willClose runs while the window still counts as visible; the flag falls next, and
        // visibilityChanged follows so that its handler reads the new state. Either callback may
        // be unset.
        if (willClose)
            willClose();
        r->visible = false;
        if (visibilityChanged)
            visibilityChanged();
    }

    // The window was shown, minimised, covered or uncovered.
    void setVisible(bool visible)
    {
        // The callback runs even when the value is the same as before, so a repeated notice can be
        // tried as well.
        r->visible = visible;
        if (visibilityChanged)
            visibilityChanged();
    }

    std::shared_ptr<FakeSettingsRecord> r;
};

// Fresh fakes over one record; the window pointer stays valid while the controller lives.
inline SettingsController::Parts fakeSettingsParts(const std::shared_ptr<FakeSettingsRecord>& record,
    FakeSettingsWindow** window = nullptr, Scheduler* scheduler = nullptr, NotificationCenter* center = nullptr)
{
    SettingsController::Parts parts;
    auto w = std::make_unique<FakeSettingsWindow>(record);
    // The plain pointer has to be taken before the move below, which leaves w empty. Callers that
    // do not need the window pass null.
    if (window)
        *window = w.get();
    parts.window = std::move(w);
    parts.model = std::make_unique<FakeSettingsModel>(record);
    parts.scheduler = scheduler;
    parts.center = center;
    return parts;
}
