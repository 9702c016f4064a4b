#include "platform/DesktopEntryFile.h"

#include "records/RegularFile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QChar c = raw[i];
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // Other escapes (the list separator "\;") stay for whoever reads the value as a list.
            out += u'\\';
            out += next;
        }
    }
    return out;
}

bool isFileOrUrlCode(QChar c)
{
    // %f %F %u %U, and the deprecated %d %D %n %N %v %m.
    return QStringView(u"fFuUdDnNvm").contains(c);
}

}

std::optional<DesktopEntryFile> DesktopEntryFile::read(const QString& path)
{
    // Entries are often links into a package's folder, so links are followed.
    FileBytes file = readFileCapped(QFile::encodeName(path).toStdString(), std::size_t(sizeCap));
    if (!file)
        return std::nullopt;
    return parse(QByteArray::fromStdString(file.bytes), path);
}

std::optional<DesktopEntryFile> DesktopEntryFile::parse(const QByteArray& bytes, const QString& path)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    DesktopEntryFile entry;
    entry.m_path = path;
    bool inEntry = false;
    bool seenGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first group of that name counts; a second one is a broken file's leftover.
            inEntry = !seenGroup && line == u"[Desktop Entry]";
            seenGroup |= inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // The first value of a key wins.
        if (!entry.m_values.contains(key))
            entry.m_values.insert(key, unescape(line.mid(eq + 1).trimmed()));
    }
    if (!seenGroup)
        return std::nullopt;
    return entry;
}

QString DesktopEntryFile::localized(const QString& key, const QString& localeName) const
{
    QString lang = localeName;
    QString modifier;
    if (const qsizetype at = lang.indexOf(u'@'); at >= 0) {
        modifier = lang.mid(at);
        lang.truncate(at);
    }
    if (const qsizetype dot = lang.indexOf(u'.'); dot >= 0)
        lang.truncate(dot);
    const QString language = lang.section(u'_', 0, 0);
    QStringList tries;
    if (!modifier.isEmpty())
        tries << lang + modifier;
    tries << lang;
    if (!modifier.isEmpty())
        tries << language + modifier;
    tries << language;
    for (const QString& t : tries) {
        if (t.isEmpty())
            continue;
        const QString localizedKey = key + u'[' + t + u']';
        if (m_values.contains(localizedKey))
            return m_values.value(localizedKey);
    }
    return m_values.value(key);
}

std::optional<QStringList> DesktopEntryFile::command(const QString& localeName) const
{
    return splitExec(value(QStringLiteral("Exec")), { value(QStringLiteral("Icon")), localized(QStringLiteral("Name"), localeName), m_path });
}

std::optional<QStringList> DesktopEntryFile::splitExec(const QString& exec, const Expansion& expansion)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    // An argument that was only a file code vanishes; one that was "%i" becomes two.
    bool onlyDroppedCode = false;
    bool onlyIcon = false;
    const auto finish = [&] {
        if (!inArgument)
            return;
        if (onlyIcon) {
            if (!expansion.icon.isEmpty())
                args << QStringLiteral("--icon") << expansion.icon;
        } else if (!(onlyDroppedCode && current.isEmpty())) {
            args << current;
        }
        current.clear();
        inArgument = onlyDroppedCode = onlyIcon = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            finish();
            continue;
        }
        const bool startsArgument = !inArgument;
        inArgument = true;
        if (c == u'"') {
            quoted = true;
            onlyDroppedCode = onlyIcon = false;
            continue;
        }
        if (c != u'%') {
            // Reserved characters outside quotes stay what they are: nothing here is a shell.
            current += c;
            onlyDroppedCode = onlyIcon = false;
            continue;
        }
        if (i + 1 == exec.size())
            return std::nullopt;
        const QChar code = exec[++i];
        const bool alone = startsArgument && (i + 1 == exec.size() || exec[i + 1] == u' ' || exec[i + 1] == u'\t');
        if (code == u'%') {
            current += u'%';
            onlyDroppedCode = onlyIcon = false;
        } else if (isFileOrUrlCode(code)) {
            onlyDroppedCode = startsArgument || (onlyDroppedCode && current.isEmpty());
        } else if (code == u'i') {
            if (alone)
                onlyIcon = true;
            else
                current += expansion.icon;
        } else if (code == u'c') {
            current += expansion.name;
            onlyDroppedCode = onlyIcon = false;
        } else if (code == u'k') {
            current += expansion.path;
            onlyDroppedCode = onlyIcon = false;
        } else {
            return std::nullopt;
        }
    }
    if (quoted)
        return std::nullopt;
    finish();
    if (args.isEmpty())
        return std::nullopt;
    return args;
}
