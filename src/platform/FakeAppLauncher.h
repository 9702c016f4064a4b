#pragma once

#include "platform/AppLauncher.h"

#include <vector>

// For tests: records every start and activation; starts fail with `failWith` when it is set.
class FakeAppLauncher final : public AppLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    std::vector<Start> starts;
    std::vector<std::uint32_t> activations;
    QString failWith;

    bool startDetached(
        const QString& program, const QStringList& arguments, const QString& workingDirectory, QString* error) override
    {
        starts.push_back({ program, arguments, workingDirectory });
        if (failWith.isEmpty())
            return true;
        if (error)
            *error = failWith;
        return false;
    }
    bool activate(std::uint32_t window) override
    {
        activations.push_back(window);
        return true;
    }
};
