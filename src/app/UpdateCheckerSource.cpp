#include "app/UpdateCheckerSource.h"

#include "app/UpdateChecker.h"

UpdateCheckerSource::UpdateCheckerSource(UpdateChecker& checker, QObject* parent)
    : UpdateSource(parent)
    , m_checker(checker)
{
    connect(&m_checker, &UpdateChecker::changed, this, &UpdateSource::changed);
}

const UpdateStatus& UpdateCheckerSource::status() const
{
    return m_checker.status();
}

const std::optional<QString>& UpdateCheckerSource::skipped() const
{
    return m_checker.skipped();
}

void UpdateCheckerSource::check(bool userInitiated, bool announce)
{
    m_checker.check(userInitiated, announce);
}

void UpdateCheckerSource::openDownload()
{
    m_checker.openDownload();
}

void UpdateCheckerSource::skip(const QString& version)
{
    m_checker.skip(version);
}

QString UpdateCheckerSource::localVersion() const
{
    return UpdateChecker::localVersion();
}
