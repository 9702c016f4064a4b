#include "platform/DesktopEntries.h"

#include "records/JsonFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace DesktopEntries {

namespace {

QString folderFromEnv(const char* variable, const QString& fallbackUnderHome)
{
    QByteArray value = qgetenv(variable);
    if (!value.isEmpty() && value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    return QString::fromLocal8Bit(qgetenv("HOME")) + QLatin1Char('/') + fallbackUnderHome;
}

// The escapes of a string value in a key file, applied after the Exec quoting rule.
QString escapeStringValue(const QString& text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Unquotes the first argument of an Exec value, undoing what execArgument() does.
QString firstExecArgument(const QString& value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            QChar n = value[++i];
            unescaped += n == QLatin1Char('n') ? QChar('\n')
                : n == QLatin1Char('t')        ? QChar('\t')
                : n == QLatin1Char('r')        ? QChar('\r')
                                               : n;
        } else {
            unescaped += value[i];
        }
    }
    QString arg;
    if (unescaped.startsWith(QLatin1Char('"'))) {
        for (int i = 1; i < unescaped.size(); ++i) {
            QChar c = unescaped[i];
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size())
                arg += unescaped[++i];
            else if (c == QLatin1Char('"'))
                break;
            else
                arg += c;
        }
    } else {
        arg = unescaped.section(QLatin1Char(' '), 0, 0);
    }
    return arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString entry(const QString& exec, const QStringList& extraLines)
{
    QStringList lines { QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
        QStringLiteral("Name=tarnlight"), QStringLiteral("Exec=") + exec, QStringLiteral("Terminal=false") };
    lines += extraLines;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool writeEntry(const QString& path, const QString& text)
{
    return writeFileAtomically(path.toStdString(), text.toStdString());
}

}

QString execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeStringValue(quoted);
}

QString execLine(const QStringList& arguments, const QString& fieldCode)
{
    QStringList parts;
    for (const auto& a : arguments)
        parts << execArgument(a);
    if (!fieldCode.isEmpty())
        parts << fieldCode;
    return parts.join(QLatin1Char(' '));
}

QString urlHandlerPath()
{
    return folderFromEnv("XDG_DATA_HOME", QStringLiteral(".local/share"))
        + QStringLiteral("/applications/tarnlight.desktop");
}

QString autostartPath()
{
    return folderFromEnv("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/autostart/tarnlight.desktop");
}

QString urlHandlerEntry(const QString& executable)
{
    return entry(execLine({ executable }, QStringLiteral("%u")),
        { QStringLiteral("NoDisplay=true"), QStringLiteral("MimeType=x-scheme-handler/tarnlight;") });
}

QString autostartEntry(const QString& executable)
{
    return entry(
        execLine({ executable, QStringLiteral("--login-item") }), { QStringLiteral("X-GNOME-Autostart-enabled=true") });
}

bool installUrlHandler(const QString& executable, bool setDefault)
{
    if (!writeEntry(urlHandlerPath(), urlHandlerEntry(executable)))
        return false;
    if (setDefault) {
        QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (!xdgMime.isEmpty()) {
            QProcess process;
            process.start(xdgMime,
                { QStringLiteral("default"), QStringLiteral("tarnlight.desktop"),
                    QStringLiteral("x-scheme-handler/tarnlight") });
            if (!process.waitForFinished(5000))
                process.kill();
        }
    }
    return true;
}

bool installAutostart(const QString& executable)
{
    return writeEntry(autostartPath(), autostartEntry(executable));
}

bool removeAutostart()
{
    QByteArray path = autostartPath().toLocal8Bit();
    return ::unlink(path.constData()) == 0 || errno == ENOENT;
}

LoginStatus readLoginStatus(const QString& path)
{
    auto bytes = readWholeFile(path.toStdString());
    if (!bytes)
        return LoginStatus::notRegistered;
    QString text = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QString exec;
    bool inEntry = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        QString value = line.section(QLatin1Char('='), 1).trimmed();
        if ((key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
            || (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false")))
            return LoginStatus::notRegistered;
        if (key == QStringLiteral("Exec"))
            exec = value;
    }
    QString program = firstExecArgument(exec);
    if (program.isEmpty())
        return LoginStatus::notFound;
    QFileInfo info(program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program));
    return info.exists() && info.isExecutable() ? LoginStatus::enabled : LoginStatus::notFound;
}

}
