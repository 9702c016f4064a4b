// The settings model's background actions: kind, strength, blur, choosing and importing a file.
#include "foundation/L10n.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"

#include <QPointer>

// The common path of the edits below. The awaiting flag is set before the background is stored and
// shown, so a snapshot change arriving during those calls already finds it.
void SettingsModel::backgroundChanged(const BackgroundConfig& background, bool awaiting)
{
    m_backgroundPreviewAwaitingMedia = awaiting;
    prefs().setBackground(background);
    setBackground(background);
}

void SettingsModel::setBackgroundKind(BackgroundKind kind)
{
    BackgroundConfig background = prefs().background();
    background.kind = kind;
    // A background of kind none has no media to wait for, so it leaves the flag down.
    backgroundChanged(background, kind != BackgroundKind::none);
    // The thumbnail is loaded again only if the new kind points to another file than the one it
    // was made from.
    if (currentFile(background) != m_thumbFile)
        loadThumb(background);
    refresh();
    refreshSnapshot(Force::yes, States::current);
}

void SettingsModel::setBackgroundStrength(double strength)
{
    // Stored as given; the preferences clamp it when it is read back.
    BackgroundConfig background = prefs().background();
    background.strength = strength;
    backgroundChanged(background, background.kind != BackgroundKind::none);
    refreshSnapshot(Force::yes, States::current);
}

void SettingsModel::setBackgroundBlur(double blur)
{
    BackgroundConfig background = prefs().background();
    background.blur = blur;
    backgroundChanged(background, background.kind != BackgroundKind::none);
    refreshSnapshot(Force::yes, States::current);
}

void SettingsModel::chooseBackgroundFile(BackgroundKind kind)
{
    if (!m_services.chooseFile)
        return;
    if (std::optional<QString> file = m_services.chooseFile(kind))
        importBackground(*file, kind);
}

void SettingsModel::importBackground(const QString& file, BackgroundKind kind)
{
    // Raised before the copy starts and lowered again if it fails, since no new still will follow
    // then.
    m_backgroundPreviewAwaitingMedia = true;
    // The model may be gone by the time the copy answers, so the callback holds a guarded pointer
    // and checks it before touching anything.
    QPointer<SettingsModel> self(this);
    // The copy runs on the preferences' import queue; the rest when it answers.
    prefs().importBackground(file, kind, [self, file, kind](const BackgroundImport& result) {
        if (!self)
            return;
        SettingsModel& m = *self;
        if (!result.ok()) {
            m.m_backgroundPreviewAwaitingMedia = false;
            m.setBackgroundMessage(L10n::format(QStringLiteral("复制文件失败：%@"), { result.error }));
        } else {
            // Read back from the preferences instead of being built from the chosen path, so the
            // model shows what is stored.
            BackgroundConfig background = m.prefs().background();
            m.setBackground(background);
            m.loadThumb(background);
            m.setBackgroundMessage(QString());
            QString name = kind == BackgroundKind::video ? background.videoName.value_or(file)
                                                         : background.imageName.value_or(file);
            m.log(QStringLiteral("background imported ") + BackgroundKinds::rawValue(kind) + QLatin1Char(' ') + name);
        }
        m.refresh();
        m.refreshSnapshot(Force::yes, States::current);
    });
}

// Returning early while no preview is active leaves the awaiting flag as it is, so the forced
// render is kept for the first change that arrives with the preview active.
void SettingsModel::backgroundSnapshotDidChange()
{
    if (!previewActive())
        return;
    SettingsIsland* i = island();
    if (i) {
        // A load error takes precedence over a still error; when both are empty, the message on
        // the page is cleared.
        QString error = i->backdropLoadError();
        setBackgroundError(error.isEmpty() ? i->backdropStillError() : error);
    } else {
        setBackgroundError(QString());
    }
    // Only the first still after a change of media forces a render.
    bool awaited = std::exchange(m_backgroundPreviewAwaitingMedia, false);
    refreshSnapshot(awaited ? Force::yes : Force::no, States::current);
}
