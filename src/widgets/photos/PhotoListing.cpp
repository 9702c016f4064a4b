#include "widgets/photos/PhotoListing.h"

#include "widgets/photos/PhotoWall.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <numeric>
#include <random>

namespace PhotoListing {

bool isPicture(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = fileName.mid(dot + 1).toLower();
    return PhotoWall::exts().contains(ext);
}

std::vector<QString> list(const QString& folder, bool subfolders)
{
    std::vector<QString> found;
    // Without QDir::Hidden the iterator neither returns nor descends into dot-names; without
    // FollowSymlinks it does not descend into linked folders. Dirs and System are asked for so that
    // the name alone decides, as the listing promises.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
        subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isPicture(it.fileName()))
            continue;
        found.push_back(path);
        if (found.size() >= limit)
            break;
    }
    return found;
}

void sortByName(std::vector<QString>& paths, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> names;
    names.reserve(paths.size());
    for (const QString& path : paths)
        names.push_back(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return collator.compare(names[a], names[b]) < 0; });
    std::vector<QString> sorted;
    sorted.reserve(paths.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(paths[i]));
    paths = std::move(sorted);
}

std::vector<QString> scan(
    const QString& folder, bool subfolders, bool shuffle, const QLocale& locale, std::uint64_t seed)
{
    std::vector<QString> paths = list(folder, subfolders);
    sortByName(paths, locale);
    if (shuffle) {
        std::mt19937_64 engine(seed);
        std::shuffle(paths.begin(), paths.end(), engine);
    }
    return paths;
}

}
