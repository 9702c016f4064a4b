/*
 * Builds the set of services the settings model runs on, tying its function slots to the shared
 * objects of the platform, quota, chat and island code. Most slots are functions and not stored
 * values, so the model gets the current state whenever it calls one. Work that blocks on a file is
 * split: thumbnails are made on their own serial queue and handed back on the main thread, while
 * the file dialog runs until the user closes it.
 */
#include "foundation/BackgroundFiles.h"
#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "island/CompactDisplay.h"
#include "island/CompactStyle.h"
#include "island/IslandPreferences.h"
#include "platform/DesktopEntries.h"
#include "platform/LoginItemStatus.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/X11Panel.h"
#include "quota/ClaudeBridge.h"
#include "quota/ProviderDetector.h"
#include "records/MonotonicClock.h"
#include "settings/BackgroundThumbnails.h"
#include "settings/IslandSettingsLink.h"
#include "settings/SettingsModel.h"
#include "widgets/LayoutStore.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <cerrno>
#include <cstring>

std::function<void(const BackgroundConfig&, SettingsModel::Services::ThumbnailDone)> backgroundThumbnailService()
{
    // Without a file for the current kind nothing is queued and done is not called, so a caller
    // must not wait for an answer in that case.
    return [](const BackgroundConfig& background, SettingsModel::Services::ThumbnailDone done) {
        auto file = SettingsModel::currentFile(background);
        if (!file)
            return;
        QString path = BackgroundFiles::folder() + QLatin1Char('/') + *file;
        bool video = background.kind == BackgroundKind::video;
        // Decoding a still or running ffmpeg blocks.
        static SerialQueue& queue = SerialQueue::lasting("tarnlight.background.thumbnail");
        // The path and the kind are copied into the job, because the background reference may be
        // gone by the time the queue reaches it.
        queue.async([path, video, done = std::move(done)] {
            auto [image, error] = video ? videoThumbnail(path) : imageThumbnail(path);
            // The result goes back through the main thread, where the model can be touched.
            runOnMain(nullptr, [done, image = std::move(image), error = std::move(error)] { done(image, error); });
        });
    };
}

SettingsModel::Services SettingsModel::Services::standard(IslandController* island)
{
    Services s;
    s.prefs = &Prefs::shared();
    s.island = IslandSettingsLink::make(island);
    s.hookStatus = [] { return readHookStatus(); };
    s.claudeHookStatus = [] {
        return readClaudeHookStatus([] { return ProviderDetector::shared().binary(ProviderID::claude).has_value(); });
    };
    s.login = &LoginItemStatus::shared();
    s.localizationRevision = [] { return L10n::revision(); };
    s.installs = [] { return ProviderDetector::shared().all(); };
    s.claudeBridgeInstalled = [] { return ClaudeBridge::installed(); };
    s.blurOffered = [] { return X11Panel::blurBehindOffered(); };
    s.claudeOtherStatusLine = [] { return ClaudeBridge::otherStatusLine(); };
    // The version is filled in only for a native installation; a web one leaves it unset. The
    // status line is filled in for both, and also when the app was not found.
    s.chatStatus = [](ChatApp app) {
        const WeChatWatcher& watcher = WeChatWatcher::shared();
        ChatStatus status;
        auto found = watcher.install().find(app);
        if (found != watcher.install().end() && !found->second.web)
            status.nativeVersion = found->second.version;
        status.statusLine = watcher.statusLine(app);
        return status;
    };
    s.uptime = [] { return monotonicNow(); };
    s.savedLayout = [] { return LayoutStore::load(); };
    // The visibility is set first, so that the update of the consumers already counts the preview.
    s.setCompactPreviewVisible = [](bool visible) {
        CompactDisplay::setPreviewVisible(visible);
        CompactDisplay::updateConsumers();
    };
    // Goes through all live controllers and not just the island passed in, so a settings change
    // reaches each of them.
    s.refreshIslands = [] {
        for (IslandController* live : IslandController::liveControllers())
            live->preferences().refreshRuntimeSettings(*live);
    };
    s.compactSignature = [] { return CompactPrefs::signature(); };
    s.compactRevision = [] { return CompactDisplay::revision(); };
    s.thumbnail = backgroundThumbnailService();
    s.commandLine = CommandLineSettings::Services::standard();
    s.setLoginItem = [](bool on) {
        bool ok = on ? DesktopEntries::installAutostart(QCoreApplication::applicationFilePath())
                     : DesktopEntries::removeAutostart();
        // An empty string is how setLogin() recognises success. If errno is zero after a failure,
        // EIO stands in, since the text for zero would read as success.
        return ok ? QString() : QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    };
    s.chooseFile = [](BackgroundKind kind) -> std::optional<QString> {
        bool video = kind == BackgroundKind::video;
        QFileDialog dialog;
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setMimeTypeFilters(video ? Prefs::videoTypes() : Prefs::imageTypes());
        dialog.setLabelText(QFileDialog::Accept, L(QStringLiteral("用作背景")));
        dialog.setWindowTitle(L(video ? QStringLiteral("选一个视频（MP4 / MOV），会静音循环播放。")
                                      : QStringLiteral("选一张图片（PNG / JPG / HEIC / GIF）。")));
        // Cancelling, or accepting with nothing selected, gives no value, and
        // chooseBackgroundFile() then leaves the background as it was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front();
    };
    return s;
}

// Wraps the controller in the link the model works with and passes it to the other overload, the
// same way standard() makes its first link.
void SettingsModel::setIsland(IslandController* island)
{
    setIsland(IslandSettingsLink::make(island));
}
