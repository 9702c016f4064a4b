#pragma once

#include <QString>

// The one-line outcome under the wizard's agent list: of the last connection or test notice.
class WizardNote {
public:
    enum class Kind {
        none,
        // The install script is not in the application; `detail` is its full path.
        missingScript,
        // The script failed; `detail` is the first line of what it said.
        failed,
        grokConnected,
        // Claude Code's hooks and status line are in place.
        claudeConnected,
        // The hooks are in place; another program's status line was left alone.
        claudeHooksOnly,
        // The hooks are in place, the status line failed; `detail` is the first line of what it said.
        claudeStatusLineFailed,
        claudeConfigUnreadable,
        noIsland,
        testSent,
    };

    WizardNote() = default;
    static WizardNote missingScript(QString path) { return WizardNote(Kind::missingScript, std::move(path)); }
    static WizardNote failed(QString detail) { return WizardNote(Kind::failed, std::move(detail)); }
    static WizardNote statusLineFailed(QString detail)
    {
        return WizardNote(Kind::claudeStatusLineFailed, std::move(detail));
    }
    static WizardNote of(Kind kind) { return WizardNote(kind, QString()); }

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    // In the interface language, worked out on every read so a language change shows at once.
    QString text() const;

    bool operator==(const WizardNote&) const = default;

private:
    WizardNote(Kind kind, QString detail)
        : m_kind(kind)
        , m_detail(std::move(detail))
    {
    }

    Kind m_kind = Kind::none;
    QString m_detail;
};
