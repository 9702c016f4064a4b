#pragma once

#include "platform/CameraSource.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

class OverlayPicture;

// "mirror.json": whether the user turned the mirror on.
struct MirrorFile {
    bool enabled = false;

    bool operator==(const MirrorFile&) const = default;

    static std::optional<MirrorFile> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// The mirror's camera: the user's choice, the permission, and the camera itself, which runs only while
// the mirror is chosen, allowed, found and its card visible. The newest frame, mirrored, is `preview`,
// which the island's overlay draws over the card while the camera runs. Every change the card shows
// raises `revision` and posts "MirrorDidChange". Main thread only; the camera's own work runs on its
// thread (CameraSource).
class MirrorCamera {
public:
    struct Environment {
        std::shared_ptr<CameraSource> source;
        std::function<void(const MirrorFile&)> save;
        std::function<void()> post;
        std::function<void(const QString& line)> log;

        // The Qt Multimedia camera, WidgetStore, the notification centre and the island's log.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("MirrorDidChange");
    inline static const std::string fileName = "mirror.json";

    static MirrorCamera& shared();

    explicit MirrorCamera(Environment environment);
    ~MirrorCamera();
    MirrorCamera(const MirrorCamera&) = delete;
    MirrorCamera& operator=(const MirrorCamera&) = delete;

    const MirrorFile& file() const { return m_file; }
    std::int64_t revision() const { return m_revision; }
    bool running() const { return m_running; }
    const std::optional<QString>& error() const { return m_error; }
    bool wantRunning() const { return m_wantRunning; }
    CameraPermission permission() const { return m_env.source->permission(); }
    OverlayPicture& preview() const { return *m_preview; }

    // Set by the mirror card as it shows and hides.
    void setWantRunning(bool want) { m_wantRunning = want; }

    // The user turns the mirror on: saved at once; the camera starts if the card shows and access is
    // there, after a request for access where one is still to be made.
    void enable();
    // Turns the camera on unless it runs or is starting; the answer comes from the camera's thread.
    void start();
    // Turns the camera off at once (a start under way is called off); nothing when it is off.
    void stop();
    // The user turns the mirror off: saved at once, the camera stopped, and one announcement for both,
    // also when the camera was off.
    void disable();

    static QString noAccessText();
    static QString noCameraText();

private:
    void changed();
    // Stops the camera without announcing; whether it was running.
    bool halt();
    void started(bool ok);
    void lost();
    void frame(QImage frame);

    Environment m_env;
    MirrorFile m_file;
    std::int64_t m_revision = 0;
    bool m_running = false;
    std::optional<QString> m_error;
    bool m_wantRunning = false;
    // Starts asked of the camera and not yet answered; only the last answer counts.
    int m_pendingStarts = 0;
    // The camera should run: set by start(), cleared by stop().
    bool m_wanted = false;
    std::unique_ptr<OverlayPicture> m_preview;
    // Access answers hold it weakly, so none reaches a camera object that is gone.
    std::shared_ptr<bool> m_alive;
};
