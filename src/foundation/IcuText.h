#pragma once

#include <QString>
#include <unicode/unistr.h>

// Qt and ICU both keep text as UTF-16, so passing it across is a copy of the code units.
inline icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}
