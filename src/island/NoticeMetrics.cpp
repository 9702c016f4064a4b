#include "island/NoticeMetrics.h"

#include "foundation/SystemFont.h"

#include <QFont>

const QFont& NoticeMetrics::titleFont()
{
    static const QFont font = systemFont(13.5, FontWeight::semibold);
    return font;
}

const QFont& NoticeMetrics::statusFont()
{
    static const QFont font = systemFont(11.5, FontWeight::regular);
    return font;
}
