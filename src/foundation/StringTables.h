#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The translation tables built into the program. Each table is a data file compiled in as a Qt resource
// (":/l10n/<name>.json"), read once on its first lookup:
//
//   {"columns": ["zh-Hans", "zh-Hant", "en", "ja", "ko", "de"],
//    "rows": [["设置…", "設定…", "Settings…", "設定…", "설정…", "Einstellungen …"], …]}
//
// The first cell of a row is the key (the Simplified Chinese text); the rest are the translations in
// column order. A row may be shorter than the columns: its missing translations show the key.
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

    // The translation of key in column (0 … 4). Nothing when no table holds the key; the key when the
    // row holding it has no cell for the column; otherwise the cell, even when empty.
    static std::optional<QString> lookup(const QString& key, int column);

    // The table of that name (empty when unknown or unreadable).
    static const Table& table(const char* name);
    // Trouble found while reading the data files: unreadable JSON, wrong columns, duplicate keys, cells
    // that are not text.
    static QList<Problem> problems();
};
