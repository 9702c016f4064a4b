#include "foundation/StringTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <mutex>

Q_LOGGING_CATEGORY(lcStringTables, "tarnlight.l10n")

namespace {

struct LoadedTable {
    std::once_flag once;
    StringTables::Table rows;
    QList<StringTables::Problem> problems;
};

std::array<LoadedTable, StringTables::names.size()>& loadedTables()
{
    static std::array<LoadedTable, StringTables::names.size()> tables;
    return tables;
}

void load(LoadedTable& into, const QString& name)
{
    auto problem = [&](const QString& message) {
        qCWarning(lcStringTables) << "table" << name << message;
        into.problems.append({ name, message });
    };

    QFile file(QStringLiteral(":/l10n/%1.json").arg(name));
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
    if (given != expected) {
        problem(QStringLiteral("has columns %1, expected %2").arg(given.join(u','), expected.join(u',')));
        return;
    }

    const QJsonArray rows = root.value(QStringLiteral("rows")).toArray();
    into.rows.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        if (row.isEmpty() || !row[0].isString()) {
            problem(QStringLiteral("row %1 has no key").arg(i));
            continue;
        }
        const QString key = row[0].toString();
        if (into.rows.contains(key)) {
            // The first row stays, as the lookup order does between tables.
            problem(QStringLiteral("row %1 repeats the key \"%2\"").arg(i).arg(key));
            continue;
        }
        QStringList cells;
        for (qsizetype c = 1; c < row.size() && c <= qsizetype(StringTables::columns.size()); ++c) {
            if (!row[c].isString()) {
                problem(QStringLiteral("row %1 (\"%2\") has a cell that is not text").arg(i).arg(key));
                break;
            }
            cells << row[c].toString();
        }
        if (row.size() > qsizetype(StringTables::columns.size()) + 1)
            problem(QStringLiteral("row %1 (\"%2\") has more cells than columns").arg(i).arg(key));
        into.rows.insert(key, cells);
    }
}

LoadedTable& loaded(std::size_t index)
{
    LoadedTable& table = loadedTables()[index];
    std::call_once(table.once, [&] { load(table, QString::fromLatin1(StringTables::names[index])); });
    return table;
}

}

std::optional<QString> StringTables::lookup(const QString& key, int column)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Table& rows = loaded(i).rows;
        const auto found = rows.constFind(key);
        if (found == rows.constEnd())
            continue;
        if (column >= 0 && column < found->size())
            return found->at(column);
        return key;
    }
    return std::nullopt;
}

const StringTables::Table& StringTables::table(const char* name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (qstrcmp(names[i], name) == 0)
            return loaded(i).rows;
    }
    static const Table empty;
    return empty;
}

QList<StringTables::Problem> StringTables::problems()
{
    QList<Problem> all;
    for (std::size_t i = 0; i < names.size(); ++i)
        all += loaded(i).problems;
    return all;
}
