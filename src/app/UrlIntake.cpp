#include "app/UrlIntake.h"

#include "sessions/ExternalNotice.h"

#include <variant>

namespace UrlIntake {

void open(const QStringList& urls, const Island* primary)
{
    int handled = 0;
    for (const QString& url : urls) {
        if (handled++ == maxPerEvent)
            break;
        auto result = ExternalNotice::parse(url.toStdString());
        if (!primary)
            continue;
        if (auto* notice = std::get_if<ExternalNotice>(&result))
            primary->noteExternal(*notice);
        else
            primary->logInput(QStringLiteral("url refused: ")
                + QString::fromStdString(std::get<ExternalNotice::Problem>(result).description()));
    }
}

}
