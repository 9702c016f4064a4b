#pragma once

#include "settings/UpdateSource.h"

class UpdateChecker;

// The settings window's view of an update checker (the shared one in the program).
class UpdateCheckerSource final : public UpdateSource {
public:
    explicit UpdateCheckerSource(UpdateChecker& checker, QObject* parent = nullptr);

    const UpdateStatus& status() const override;
    const std::optional<QString>& skipped() const override;
    void check(bool userInitiated, bool announce) override;
    void openDownload() override;
    void skip(const QString& version) override;
    QString localVersion() const override;

private:
    UpdateChecker& m_checker;
};
