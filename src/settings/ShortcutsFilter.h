#pragma once

#include <QString>
#include <memory>

// Whether a shortcut's name contains the filter text the way the interface language reads it: an ICU
// string search at secondary strength, so case and character width do not count but accents do, by the
// locale's own rules. QString::contains knows none of that. Made once per filter text and reused for
// every name; not thread-safe.
class ShortcutsFilter {
public:
    // An empty text lets every name pass. `localeName` is a BCP 47 name such as "de-DE" or "zh-Hans-CN".
    ShortcutsFilter(const QString& text, const QString& localeName);
    ~ShortcutsFilter();
    ShortcutsFilter(const ShortcutsFilter&) = delete;
    ShortcutsFilter& operator=(const ShortcutsFilter&) = delete;

    const QString& text() const { return m_text; }
    bool passes(const QString& name) const;

private:
    struct Search;
    QString m_text;
    std::unique_ptr<Search> m_search;
};
