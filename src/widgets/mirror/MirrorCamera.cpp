/*
 * Switches the camera on and off for the mirror and keeps the error text, revision and preview the
 * card reads. start() only asks the source; started() receives the answer and alone marks the
 * camera as running, after which frame() feeds the preview. Since a stop can overtake a start,
 * unanswered starts are counted and m_wanted holds the latest wish. halt() does the switching off
 * for both stop() and disable(), which differ in when they announce it.
 */
#include "widgets/mirror/MirrorCamera.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "platform/QtCameraSource.h"
#include "records/JsonCodec.h"
#include "widgets/OverlayPicture.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"

// Anything but an object with a boolean `enabled` gives nothing, and the constructor then keeps
// the default, off.
std::optional<MirrorFile> MirrorFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto enabled = json.find("enabled");
    if (enabled == json.end() || !enabled->is_boolean())
        return std::nullopt;
    return MirrorFile { enabled->get<bool>() };
}

nlohmann::json MirrorFile::toJson() const
{
    records::Json json = records::Json::object();
    json["enabled"] = enabled;
    return json;
}

MirrorCamera::Environment MirrorCamera::Environment::standard()
{
    Environment env;
    env.source = std::make_shared<QtCameraSource>();
    env.save = [](const MirrorFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    env.log = [](const QString& line) { WidgetHost::log(line); };
    return env;
}

MirrorCamera& MirrorCamera::shared()
{
    // Lives for the rest of the run, like the camera thread it owns.
    static MirrorCamera* instance = new MirrorCamera(Environment::standard());
    return *instance;
}

MirrorCamera::MirrorCamera(Environment environment)
    : m_env(std::move(environment))
    , m_preview(std::make_unique<OverlayPicture>())
    , m_alive(std::make_shared<bool>(true))
{
    if (std::optional<MirrorFile> stored = WidgetStore::load<MirrorFile>(fileName))
        m_file = *stored;
    m_env.source->setHandlers({
        .started = [this](bool ok) { started(ok); },
        .frame = [this](QImage image) { frame(std::move(image)); },
        .lost = [this] { lost(); },
    });
}

// The handlers capture this object, and the shared source may outlive it.
MirrorCamera::~MirrorCamera()
{
    m_env.source->setHandlers({});
}

QString MirrorCamera::noAccessText()
{
    return L(QStringLiteral("没有摄像头权限：到「系统设置 › 隐私与安全性 › 摄像头」里允许 tarnlight。"));
}

QString MirrorCamera::noCameraText()
{
    return L(QStringLiteral("找不到摄像头"));
}

// The revision is raised before the post, so a listener that reads it already finds the new one.
void MirrorCamera::changed()
{
    ++m_revision;
    m_env.post();
}

// The choice is saved whatever the permission. Where access is still to be asked for, the change
// is announced now and again with the answer.
void MirrorCamera::enable()
{
    m_file.enabled = true;
    m_env.save(m_file);
    switch (permission()) {
    case CameraPermission::authorized:
        if (m_wantRunning)
            start();
        break;
    case CameraPermission::notDetermined: {
        std::weak_ptr<bool> alive = m_alive;
        m_env.source->requestAccess([this, alive](bool granted) {
            if (!alive.lock())
                return;
            if (granted) {
                m_error.reset();
                // The card may have shown or hidden while the request was open, so its wish is
                // read only now.
                if (m_wantRunning)
                    start();
            } else {
                m_error = noAccessText();
            }
            changed();
        });
        break;
    }
    case CameraPermission::denied:
    case CameraPermission::restricted:
        m_error = noAccessText();
        break;
    }
    changed();
}

void MirrorCamera::start()
{
    // A start that was called off does not count as under way: starting again then makes two
    // pending, started() skips the first answer and the second decides.
    if (m_running || (m_pendingStarts > 0 && m_wanted))
        return;
    m_wanted = true;
    ++m_pendingStarts;
    m_env.source->start();
}

void MirrorCamera::started(bool ok)
{
    if (m_pendingStarts > 0)
        --m_pendingStarts;
    // A later start is on its way; its answer decides.
    if (m_pendingStarts > 0)
        return;
    if (!m_wanted) {
        // Called off while it opened: it must not stay on.
        if (ok)
            m_env.source->stop();
        return;
    }
    if (!ok) {
        m_wanted = false;
        m_error = noCameraText();
        changed();
        return;
    }
    if (m_running)
        return;
    m_running = true;
    // A camera that runs was found and may be used: a failure text from before no longer holds.
    m_error.reset();
    m_env.log(QStringLiteral("mirror camera start"));
    changed();
}

// Calling off a start returns false, as no picture was shown yet. Its answer still comes to
// started(), so the count is not touched here.
bool MirrorCamera::halt()
{
    const bool starting = m_pendingStarts > 0 && m_wanted;
    m_wanted = false;
    if (starting) {
        m_env.source->stop();
        return false;
    }
    if (!m_running)
        return false;
    // Cleared first, so that frame() drops what still arrives and the emptied preview stays empty.
    m_running = false;
    m_preview->clear();
    m_env.source->stop();
    m_env.log(QStringLiteral("mirror camera stop"));
    return true;
}

void MirrorCamera::stop()
{
    if (halt())
        changed();
}

void MirrorCamera::disable()
{
    m_file.enabled = false;
    m_env.save(m_file);
    halt();
    changed();
}

void MirrorCamera::lost()
{
    // A loss reported after the camera was switched off leaves no error text behind.
    if (!m_running)
        return;
    m_running = false;
    m_wanted = false;
    m_preview->clear();
    m_env.source->stop();
    m_error = noCameraText();
    m_env.log(QStringLiteral("mirror camera lost"));
    changed();
}

void MirrorCamera::frame(QImage image)
{
    // A frame that was on its way when the camera stopped is not shown.
    if (m_running)
        m_preview->setFrame(std::move(image));
}
