/*
 * Decides whether a name contains the filter text, using one ICU search that is set up in the
 * constructor and then pointed at each name in turn. If that setup fails, no search is kept and
 * passes() falls back to Qt's case-insensitive comparison.
 */
#include "settings/ShortcutsFilter.h"

#include <QByteArray>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/usearch.h>

struct ShortcutsFilter::Search {
    UCollator* collator = nullptr;
    UStringSearch* search = nullptr;

    ~Search()
    {
        // The search uses the collator without owning it, so it is closed first.
        if (search)
            usearch_close(search);
        if (collator)
            ucol_close(collator);
    }
};

namespace {

// Borrows the string's own UTF-16 buffer, so the string must outlive the use of the pointer and
// stay unchanged; m_text does so for the pattern.
const UChar* units(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

}

ShortcutsFilter::ShortcutsFilter(const QString& text, const QString& localeName)
    : m_text(text)
{
    if (m_text.isEmpty())
        return;
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(localeName.toUtf8().constData(), locale, sizeof locale, nullptr, &status);
    if (U_FAILURE(status))
        locale[0] = '\0';
    auto search = std::make_unique<Search>();
    status = U_ZERO_ERROR;
    search->collator = ucol_open(locale, &status);
    if (U_FAILURE(status))
        return;
    ucol_setStrength(search->collator, UCOL_SECONDARY);
    // The search needs some text to start with; each name replaces it.
    search->search = usearch_openFromCollator(units(m_text), int32_t(m_text.size()), units(m_text),
        int32_t(m_text.size()), search->collator, nullptr, &status);
    if (U_FAILURE(status)) {
        // Returning here destroys the local Search, which closes the collator already opened.
        search->search = nullptr;
        return;
    }
    m_search = std::move(search);
}

ShortcutsFilter::~ShortcutsFilter() = default;

bool ShortcutsFilter::passes(const QString& name) const
{
    if (m_text.isEmpty())
        return true;
    if (name.isEmpty())
        return false;
    // Without a collator (no ICU data for any locale) the plain comparison is the best left.
    if (!m_search)
        return name.contains(m_text, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    // Replaces the previous name's pointer, so the search never reads a string from an earlier
    // call.
    usearch_setText(m_search->search, units(name), int32_t(name.size()), &status);
    if (U_FAILURE(status))
        return false;
    int32_t at = usearch_first(m_search->search, &status);
    return U_SUCCESS(status) && at != USEARCH_DONE;
}
