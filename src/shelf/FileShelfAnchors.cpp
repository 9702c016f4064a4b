/*
 * Keeps the islands in order of attachment, recognises each by its guard object, and counts an
 * entry as gone once its guard is null. `attach` and `detach` also throw out such entries, while
 * the const queries skip them, so neither listing returns a dangling pointer.
 */
#include "shelf/FileShelfAnchors.h"

#include <algorithm>

void FileShelfAnchors::dropGone()
{
    std::erase_if(m_entries, [](const Entry& entry) { return !entry.live(); });
}

void FileShelfAnchors::attach(FileShelfIsland& island)
{
    dropGone();
    // A second attach of the same island changes nothing, so its place and its visible flag stay
    // as they were.
    QObject* guard = island.shelfGuard();
    if (std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.guard == guard; }))
        return;
    m_entries.push_back(Entry { guard, &island, true });
}

void FileShelfAnchors::detach(FileShelfIsland& island)
{
    QObject* guard = island.shelfGuard();
    std::erase_if(m_entries, [&](const Entry& entry) { return !entry.live() || entry.guard == guard; });
}

bool FileShelfAnchors::setVisible(bool visible, FileShelfIsland& island)
{
    QObject* guard = island.shelfGuard();
    for (auto& entry : m_entries) {
        if (!entry.live() || entry.guard != guard)
            continue;
        if (entry.visible == visible)
            return false;
        entry.visible = visible;
        return true;
    }
    return false;
}

std::vector<FileShelfIsland*> FileShelfAnchors::visible() const
{
    std::vector<FileShelfIsland*> out;
    for (const auto& entry : m_entries) {
        if (entry.live() && entry.visible)
            out.push_back(entry.island);
    }
    return out;
}

std::vector<FileShelfIsland*> FileShelfAnchors::all() const
{
    std::vector<FileShelfIsland*> out;
    for (const auto& entry : m_entries) {
        if (entry.live())
            out.push_back(entry.island);
    }
    return out;
}

bool FileShelfAnchors::anyVisible() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.live() && e.visible; });
}

void FileShelfAnchors::setOwner(FileShelfIsland* island)
{
    // Pointer and guard are set together, because `owner()` trusts the pointer only while the
    // guard lives. Null clears both.
    m_owner = island;
    m_ownerGuard = island ? island->shelfGuard() : nullptr;
}
