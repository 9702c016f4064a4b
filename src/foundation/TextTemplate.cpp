#include "foundation/TextTemplate.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

enum class Conversion { text, integer, real };

struct Placeholder {
    qsizetype begin = 0;
    qsizetype end = 0;
    Conversion conversion = Conversion::text;
    int precision = 6;
    int position = 0; // 1-based when written as "%N$…", else 0
    QString spelling;
};

// Reads one placeholder at pattern[i] == '%'. Nothing when the text there is not one we fill.
std::optional<Placeholder> readPlaceholder(const QString& pattern, qsizetype i)
{
    Placeholder p;
    p.begin = i;
    qsizetype j = i + 1;
    const qsizetype n = pattern.size();
    auto digitsAt = [&](qsizetype& k, int& value) {
        const qsizetype start = k;
        long long v = 0;
        while (k < n && pattern[k].isDigit() && pattern[k].unicode() < 128) {
            v = std::min<long long>(v * 10 + (pattern[k].unicode() - '0'), 1000);
            ++k;
        }
        value = int(v);
        return k > start;
    };

    qsizetype k = j;
    int position = 0;
    if (digitsAt(k, position) && k < n && pattern[k] == u'$' && position > 0) {
        p.position = position;
        j = k + 1;
    }
    bool hasPrecision = false;
    if (j < n && pattern[j] == u'.') {
        qsizetype m = j + 1;
        int precision = 0;
        if (!digitsAt(m, precision))
            precision = 0;
        p.precision = std::min(precision, 17);
        hasPrecision = true;
        j = m;
    }
    if (j >= n)
        return std::nullopt;
    const QChar c = pattern[j];
    if (c == u'@' && !hasPrecision) {
        p.conversion = Conversion::text;
    } else if ((c == u'd' || c == u'i') && !hasPrecision) {
        p.conversion = Conversion::integer;
    } else if (c == u'l' && j + 1 < n && pattern[j + 1] == u'd' && !hasPrecision) {
        p.conversion = Conversion::integer;
        ++j;
    } else if (c == u'f') {
        p.conversion = Conversion::real;
    } else {
        return std::nullopt;
    }
    p.end = j + 1;
    p.spelling = pattern.mid(p.begin, p.end - p.begin);
    return p;
}

QString render(const Placeholder& p, const TemplateArg* arg, const QLocale& locale)
{
    switch (p.conversion) {
    case Conversion::text:
        if (!arg)
            return {};
        switch (arg->kind()) {
        case TemplateArg::Kind::text:
            return arg->text();
        case TemplateArg::Kind::integer:
            return locale.toString(arg->integer());
        case TemplateArg::Kind::real:
            return locale.toString(arg->real(), 'g', QLocale::FloatingPointShortest);
        }
        return {};
    case Conversion::integer: {
        long long value = 0;
        if (arg && arg->kind() == TemplateArg::Kind::integer)
            value = arg->integer();
        else if (arg && arg->kind() == TemplateArg::Kind::real && std::isfinite(arg->real()))
            value = static_cast<long long>(std::trunc(std::clamp(arg->real(), -9.2e18, 9.2e18)));
        return locale.toString(value);
    }
    case Conversion::real: {
        double value = 0;
        if (arg && arg->kind() == TemplateArg::Kind::real)
            value = arg->real();
        else if (arg && arg->kind() == TemplateArg::Kind::integer)
            value = double(arg->integer());
        return locale.toString(value, 'f', p.precision);
    }
    }
    return {};
}

}

namespace TextTemplate {

QString fill(const QString& pattern, const QList<TemplateArg>& args, const QLocale& given)
{
    // Counts in interface texts read "1234 sessions", not "1,234 sessions".
    QLocale locale = given;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);

    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0; // the argument the next unnumbered placeholder takes
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != u'%') {
            out.append(c);
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        const auto placeholder = readPlaceholder(pattern, i);
        if (!placeholder) {
            out.append(c);
            continue;
        }
        const qsizetype index = placeholder->position > 0 ? placeholder->position - 1 : next++;
        const TemplateArg* arg = index < args.size() ? &args[index] : nullptr;
        out.append(render(*placeholder, arg, locale));
        i = placeholder->end - 1;
    }
    return out;
}

QString fill(const QString& pattern, std::initializer_list<TemplateArg> args, const QLocale& locale)
{
    return fill(pattern, QList<TemplateArg>(args), locale);
}

QString placeholders(const QString& pattern)
{
    std::vector<Placeholder> found;
    int percents = 0;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (pattern[i] != u'%')
            continue;
        if (i + 1 < n && pattern[i + 1] == u'%') {
            ++percents;
            ++i;
            continue;
        }
        if (auto p = readPlaceholder(pattern, i)) {
            found.push_back(*p);
            i = p->end - 1;
        }
    }
    // Numbered placeholders may be reordered by a translation; what must match is what each argument
    // is read as.
    int unnumbered = 0;
    for (auto& p : found) {
        if (p.position == 0)
            p.position = ++unnumbered;
    }
    std::stable_sort(
        found.begin(), found.end(), [](const Placeholder& a, const Placeholder& b) { return a.position < b.position; });
    QStringList parts;
    for (const auto& p : found) {
        switch (p.conversion) {
        case Conversion::text:
            parts << QStringLiteral("%@");
            break;
        case Conversion::integer:
            parts << QStringLiteral("%d");
            break;
        case Conversion::real:
            parts << QStringLiteral("%.%1f").arg(p.precision);
            break;
        }
    }
    for (int k = 0; k < percents; ++k)
        parts << QStringLiteral("%%");
    return parts.join(u' ');
}

}
