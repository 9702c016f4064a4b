#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// One .desktop file's "[Desktop Entry]" group, read as the Desktop Entry Specification writes it:
// string escapes (\s \n \t \r \\) undone, localized keys ("Name[de_DE]") kept beside the plain ones.
// Only a regular file of at most 1 MB in valid UTF-8 is read: a FIFO, a folder, a larger or a
// mis-encoded file gives nothing, and nothing blocks.
class DesktopEntryFile {
public:
    static constexpr qint64 sizeCap = 1 << 20;

    static std::optional<DesktopEntryFile> read(const QString& path);
    static std::optional<DesktopEntryFile> parse(const QByteArray& bytes, const QString& path = {});

    const QString& path() const { return m_path; }
    // The value with its escapes undone; "" when the key is absent.
    QString value(const QString& key) const { return m_values.value(key); }
    bool has(const QString& key) const { return m_values.contains(key); }
    // The localized value for a locale name ("zh_CN", "de_DE@euro"), in the order the desktop entry format gives:
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then the plain key.
    QString localized(const QString& key, const QString& localeName) const;
    bool boolean(const QString& key) const { return m_values.value(key) == QLatin1String("true"); }

    // Exec split into an argument vector with its field codes expanded (no files are passed, so the
    // file and URL codes vanish): "%i" → "--icon" and the Icon value (nothing without one), "%c" → the
    // localized Name, "%k" → this file's path, "%%" → "%". Nothing for an unknown field code, an
    // unbalanced quote or an empty command line.
    std::optional<QStringList> command(const QString& localeName = {}) const;

    // The same splitting on its own, for an Exec value that already had its string escapes undone.
    struct Expansion {
        QString icon;
        QString name;
        QString path;
    };
    static std::optional<QStringList> splitExec(const QString& exec, const Expansion& expansion);

private:
    QString m_path;
    QHash<QString, QString> m_values;
};
