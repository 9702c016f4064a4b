/*
 * Reads translation tables from JSON and answers look-ups by key. Each table is parsed at most
 * once, behind its own once-flag, and the first look-up merges them all into one index in which an
 * earlier table's row hides a later one's. The index points into the tables' rows instead of
 * copying them, so rows must stay untouched once loaded. Trouble in a file is logged and kept as a
 * problem, while the rows that could be read go on working.
 */
#include "foundation/StringTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
Q_LOGGING_CATEGORY(lcStringTables, "tarnlight.l10n")

namespace {

// Leaves the outputs without rows when the file, its JSON or its column list is unusable; trouble
// inside one row leaves the other rows in place.
void load(const QString& path, const QString& name, StringTables::Table& rowsOut, QHash<QString, QString>& shownOut,
    QList<StringTables::Problem>& problemsOut)
{
    auto problem = [&](const QString& message) {
        qCWarning(lcStringTables) << "table" << name << message;
        problemsOut.append({ name, message });
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem(QStringLiteral("is missing"));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problem(QStringLiteral("is not a JSON object: %1 at %2").arg(error.errorString()).arg(error.offset));
        return;
    }
    const QJsonObject root = document.object();

    QStringList expected { QStringLiteral("zh-Hans") };
    for (const char* column : StringTables::columns)
        expected << QString::fromLatin1(column);
    QStringList given;
    for (const QJsonValue& column : root.value(QStringLiteral("columns")).toArray())
        given << column.toString();
    // Cells are stored by position, so the columns must match in number and order; otherwise a
    // look-up would return another language's text.
    if (given != expected) {
        problem(QStringLiteral("has columns %1, expected %2").arg(given.join(u','), expected.join(u',')));
        return;
    }

    const QJsonArray rows = root.value(QStringLiteral("rows")).toArray();
    rowsOut.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        if (row.isEmpty() || !row[0].isString()) {
            problem(QStringLiteral("row %1 has no key").arg(i));
            continue;
        }
        const QString key = row[0].toString();
        if (rowsOut.contains(key)) {
            // The first row stays, as the lookup order does between tables.
            problem(QStringLiteral("row %1 repeats the key \"%2\"").arg(i).arg(key));
            continue;
        }
        QStringList cells;
        // Stops at the first cell that is not text instead of skipping it, since a gap would shift
        // later translations one column to the left. A row of key, a, b, 7, d keeps a and b, and
        // columns 2 to 4 show the key.
        for (qsizetype c = 1; c < row.size() && c <= qsizetype(StringTables::columns.size()); ++c) {
            if (!row[c].isString()) {
                problem(QStringLiteral("row %1 (\"%2\") has a cell that is not text").arg(i).arg(key));
                break;
            }
            cells << row[c].toString();
        }
        // With five translation columns the shown text is cell 6, so a row needs cells 1 to 5
        // before it can carry one; an eighth cell is reported and ignored.
        const qsizetype shownCell = qsizetype(StringTables::columns.size()) + 1;
        if (row.size() > shownCell + 1)
            problem(QStringLiteral("row %1 (\"%2\") has more cells than columns").arg(i).arg(key));
        if (row.size() > shownCell) {
            if (!row[shownCell].isString() || row[shownCell].toString().trimmed().isEmpty())
                problem(QStringLiteral("row %1 (\"%2\") has a shown text that is not text").arg(i).arg(key));
            else
                shownOut.insert(key, row[shownCell].toString());
        }
        rowsOut.insert(key, cells);
    }
}

}

StringTables& StringTables::builtIn()
{
    static StringTables tables(QStringLiteral(":/l10n"));
    return tables;
}

StringTables::StringTables(QString folder)
    : m_folder(std::move(folder))
{
}

StringTables::Loaded& StringTables::loaded(std::size_t index)
{
    Loaded& table = m_tables[index];
    // Threads that ask for the same table at once wait here until it is read; afterwards its
    // contents no longer change.
    std::call_once(table.once, [&] {
        const QString name = QString::fromLatin1(names[index]);
        load(m_folder + u'/' + name + QStringLiteral(".json"), name, table.rows, table.shown, table.problems);
    });
    return table;
}

void StringTables::merge()
{
    std::call_once(m_mergedOnce, [this] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Loaded& table = loaded(i);
            for (auto row = table.rows.cbegin(); row != table.rows.cend(); ++row) {
                if (m_merged.contains(row.key()))
                    continue;
                // The address stays valid because the table's hash is not modified after loading
                // and lives in the same object as the index.
                m_merged.insert(row.key(), &row.value());
                // Reached only for the row that won the key, so a shown text on a later table's
                // duplicate is ignored.
                if (const auto shown = table.shown.constFind(row.key()); shown != table.shown.constEnd())
                    m_mergedShown.insert(row.key(), *shown);
            }
        }
    });
}

std::optional<QString> StringTables::shownKey(const QString& key)
{
    merge();
    const auto found = m_mergedShown.constFind(key);
    if (found == m_mergedShown.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> StringTables::lookup(const QString& key, int column)
{
    merge();
    const auto found = m_merged.constFind(key);
    if (found == m_merged.constEnd())
        return std::nullopt;
    const QStringList& cells = **found;
    // With two cells, column 1 is answered and column 2 falls through to the key.
    if (column >= 0 && column < cells.size())
        return cells.at(column);
    return key;
}

const QHash<QString, QString>& StringTables::shownKeys(const QString& name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return loaded(i).shown;
    }
    static const QHash<QString, QString> empty;
    return empty;
}

const StringTables::Table& StringTables::table(const QString& name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return loaded(i).rows;
    }
    static const Table empty;
    return empty;
}

QList<StringTables::Problem> StringTables::problems()
{
    QList<Problem> all;
    // Loads any table not read yet, so the list covers all of them.
    for (std::size_t i = 0; i < names.size(); ++i)
        all += loaded(i).problems;
    return all;
}
