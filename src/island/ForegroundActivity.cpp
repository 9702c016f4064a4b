#include "island/ForegroundActivity.h"

#include "foundation/L10n.h"

#include <QFile>
#include <QLocale>
#include <array>
#include <cmath>

ForegroundActivity::ForegroundActivity(Environment environment)
    : m_env(std::move(environment))
    , m_self(std::make_shared<ForegroundActivity*>(this))
{
    if (!m_env.uptime)
        m_env.uptime = [] { return 0.0; };
    if (!m_env.residentBytes)
        m_env.residentBytes = &ForegroundActivity::procResidentBytes;
}

ForegroundActivity::~ForegroundActivity()
{
    *m_self = nullptr;
    if (m_observing && m_env.source)
        m_env.source->stop();
    cancelExpiration();
}

void ForegroundActivity::cancelExpiration()
{
    if (m_expiration && m_env.scheduler)
        m_env.scheduler->cancel(*m_expiration);
    m_expiration.reset();
}

void ForegroundActivity::setText(std::optional<QString> text)
{
    if (m_text == text)
        return;
    m_text = std::move(text);
    onChange();
}

void ForegroundActivity::configure(bool enabled, ForegroundActivityField field, double seconds)
{
    if (!enabled) {
        if (m_observing && m_env.source)
            m_env.source->stop();
        m_observing = false;
        cancelExpiration();
        m_configuration.reset();
        m_activation.reset();
        m_previousPID.reset();
        setText(std::nullopt);
        return;
    }
    if (m_observing) {
        if (!m_configuration || m_configuration->field != field || m_configuration->seconds != seconds) {
            m_configuration = Configuration { field, seconds };
            present();
        }
        return;
    }
    m_configuration = Configuration { field, seconds };
    m_previousPID.reset();
    if (m_env.source) {
        if (std::optional<RunningApp> front = m_env.source->frontmost())
            m_previousPID = front->pid;
        std::weak_ptr<ForegroundActivity*> weak = m_self;
        m_env.source->start([weak](const RunningApp& app) {
            if (auto self = weak.lock(); self && *self)
                (*self)->activated(app);
        });
    }
    m_observing = true;
}

void ForegroundActivity::activated(const RunningApp& app)
{
    if (m_previousPID && *m_previousPID == app.pid)
        return;
    m_previousPID = app.pid;
    if (app.pid == m_env.ownPid || !app.regular)
        return;
    m_activation = app;
    m_activatedAt = m_env.uptime();
    present();
}

void ForegroundActivity::present()
{
    cancelExpiration();
    if (!m_configuration || !m_activation)
        return;
    double remaining = m_configuration->seconds - (m_env.uptime() - m_activatedAt);
    if (!(remaining > 0)) {
        m_activation.reset();
        setText(std::nullopt);
        return;
    }
    QString text;
    if (m_configuration->field == ForegroundActivityField::memory) {
        std::optional<std::uint64_t> bytes = m_env.residentBytes(m_activation->pid);
        text = bytes ? memoryText(*bytes) : QStringLiteral("–");
    } else {
        text = !m_activation->name.isEmpty() ? m_activation->name
            : !m_activation->identifier.isEmpty() ? m_activation->identifier
                                                  : QStringLiteral("–");
    }
    setText(text);
    if (!m_env.scheduler)
        return;
    std::weak_ptr<ForegroundActivity*> weak = m_self;
    m_expiration = m_env.scheduler->schedule(remaining, [weak] {
        if (auto self = weak.lock(); self && *self)
            (*self)->expire();
    });
}

void ForegroundActivity::expire()
{
    m_expiration.reset();
    m_activation.reset();
    setText(std::nullopt);
}

QString ForegroundActivity::memoryText(std::uint64_t bytes)
{
    const QLocale& locale = L10n::locale();
    static const std::array<const char*, 5> units { "KB", "MB", "GB", "TB", "PB" };
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    return locale.toString(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

std::optional<std::uint64_t> ForegroundActivity::procResidentBytes(std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The status file is small; a cap keeps an odd file from being read whole.
    const QByteArray status = file.read(64 * 1024);
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        bool ok = false;
        qulonglong kilobytes = parts.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return std::uint64_t(kilobytes) * 1024;
    }
    return std::nullopt;
}
