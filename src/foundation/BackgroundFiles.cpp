#include "foundation/BackgroundFiles.h"

#include "platform/ExclusiveRename.h"
#include "records/FileNames.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BackgroundFiles {

namespace {

QString errorText(const QString& what, const QString& path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// Copies every byte of `from` to `to`; 0 or the errno of the failure.
int copyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
}

QString withSuffix(const QString& name, int n)
{
    int dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return name + u'-' + QString::number(n);
    return name.left(dot) + u'-' + QString::number(n) + name.mid(dot);
}

}

QString folder()
{
    return QString::fromStdString(SessionPaths::root()) + QStringLiteral("/background");
}

QString importName(const QString& kindRaw, double seconds, const QString& chosenFile)
{
    QString name = kindRaw + u'-' + QString::number(static_cast<qint64>(std::trunc(seconds)));
    QString last = QFileInfo(chosenFile).fileName();
    int dot = last.lastIndexOf(u'.');
    // A leading dot starts a hidden file's name, not an extension.
    if (dot > 0 && dot < last.size() - 1)
        name += u'.' + last.mid(dot + 1).toLower();
    return name;
}

Copy copyIn(const QString& source, const QString& folderPath, const QString& name)
{
    errno = 0;
    if (!makeFolders(QFile::encodeName(folderPath).toStdString()))
        return { std::nullopt, errorText(QStringLiteral("cannot create"), folderPath, errno ? errno : ENOTDIR) };

    // Opened without blocking and accepted only as a regular file: opening a pipe would wait for a
    // writer, and reading a device might never end.
    OpenedFile in = openForReading(QFile::encodeName(source).toStdString());
    if (in.failure == FileFailure::notRegular)
        return { std::nullopt, QStringLiteral("not a regular file: %1").arg(source) };
    if (!in)
        return { std::nullopt, errorText(QStringLiteral("cannot read"), source, in.error) };

    // Written under a hidden name first, so the island never shows half a file.
    QByteArray temp = QFile::encodeName(folderPath + QStringLiteral("/.import-XXXXXX"));
    UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0)
        return { std::nullopt, errorText(QStringLiteral("cannot write into"), folderPath, errno) };
    int error = copyBytes(in.fd.get(), out.get());
    int closeError = out.close();
    if (!error)
        error = closeError;
    if (error) {
        ::unlink(temp.constData());
        return { std::nullopt, errorText(QStringLiteral("cannot copy"), source, error) };
    }

    QString target = name;
    for (int n = 2;; ++n) {
        error = renameWithoutReplacing(temp.toStdString(), QFile::encodeName(folderPath + u'/' + target).toStdString());
        if (error != EEXIST || n > 1000)
            break;
        target = withSuffix(name, n);
    }
    if (error) {
        ::unlink(temp.constData());
        return { std::nullopt, errorText(QStringLiteral("cannot copy"), source, error) };
    }
    return { target, QString() };
}

void removeReplaced(const QString& folderPath, const QString& name)
{
    if (!isPlainFileName(name.toStdString()))
        return;
    QByteArray path = QFile::encodeName(folderPath + u'/' + name);
    ::unlink(path.constData());
}

}
