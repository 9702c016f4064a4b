#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <mutex>
#include <optional>

// The translation tables. The program's own are data files compiled in as Qt resources
// (":/l10n/<name>.json"); each table is read once, on its first lookup:
//
//   {"columns": ["zh-Hans", "zh-Hant", "en", "ja", "ko", "de"],
//    "rows": [["设置…", "設定…", "Settings…", "設定…", "설정…", "Einstellungen …"], …]}
//
// The first cell of a row is the key (the Simplified Chinese text); the rest are the translations in
// column order. A row may be shorter than the columns: its missing translations show the key. A row may
// carry one cell more than the columns: the Simplified Chinese shown instead of the key, where the key
// names something this platform does differently (the key stays what the code passes to L()).
class StringTables {
public:
    // Lookup order: the first table holding a key decides.
    static constexpr std::array<const char*, 7> names = {
        "Strings",
        "Strings2",
        "Strings3",
        "Strings4",
        "StringsRuntime",
        "StringsRevamp",
        "StringsActivities",
    };
    // Translation columns, after the key.
    static constexpr std::array<const char*, 5> columns = { "zh-Hant", "en", "ja", "ko", "de" };

    using Table = QHash<QString, QStringList>;

    struct Problem {
        QString table;
        QString message;
    };

    // The tables compiled into the program.
    static StringTables& builtIn();

    // Tables read from "<folder>/<name>.json"; a missing file is an empty table.
    explicit StringTables(QString folder);
    StringTables(const StringTables&) = delete;
    StringTables& operator=(const StringTables&) = delete;

    // The translation of key in column (0 … 4). Nothing when no table holds the key; the key when the
    // row holding it has no cell for the column; otherwise the cell, even when empty.
    std::optional<QString> lookup(const QString& key, int column);
    // The Simplified Chinese shown for the key, when its row carries one other than the key.
    std::optional<QString> shownKey(const QString& key);

    // The table of that name (empty when unknown or unreadable).
    const Table& table(const QString& name);
    // The Simplified Chinese shown instead of the key, by key, of the table of that name.
    const QHash<QString, QString>& shownKeys(const QString& name);
    // Trouble found while reading the data files: unreadable JSON, wrong columns, repeated keys, cells
    // that are not text.
    QList<Problem> problems();

private:
    struct Loaded {
        std::once_flag once;
        Table rows;
        QHash<QString, QString> shown;
        QList<Problem> problems;
    };
    Loaded& loaded(std::size_t index);

    QString m_folder;
    std::array<Loaded, names.size()> m_tables;
    // Every key once, answered by the first table in lookup order that holds it: one hash look-up
    // instead of up to seven, since L() runs for every visible text on every frame.
    std::once_flag m_mergedOnce;
    QHash<QString, const QStringList*> m_merged;
    QHash<QString, QString> m_mergedShown;
    void merge();
};
