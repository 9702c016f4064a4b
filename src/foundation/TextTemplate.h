#pragma once

#include <QLocale>
#include <QString>
#include <initializer_list>

// One argument of a text template: text, integer or floating-point number.
class TemplateArg {
public:
    enum class Kind { text, integer, real };

    TemplateArg(const QString& text)
        : m_kind(Kind::text)
        , m_text(text)
    {
    }
    TemplateArg(const char* text)
        : m_kind(Kind::text)
        , m_text(QString::fromUtf8(text))
    {
    }
    TemplateArg(int value)
        : m_kind(Kind::integer)
        , m_integer(value)
    {
    }
    TemplateArg(long value)
        : m_kind(Kind::integer)
        , m_integer(value)
    {
    }
    TemplateArg(long long value)
        : m_kind(Kind::integer)
        , m_integer(value)
    {
    }
    TemplateArg(double value)
        : m_kind(Kind::real)
        , m_real(value)
    {
    }

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    long long integer() const { return m_integer; }
    double real() const { return m_real; }

private:
    Kind m_kind;
    QString m_text;
    long long m_integer = 0;
    double m_real = 0;
};

// Fills printf-style templates from the translation tables. Translated templates are outside text as far
// as the program is concerned, so they never reach the C library's printf: this reads only "%@" (text),
// "%d" (integer), "%.Nf" / "%f" (fixed decimals), "%%", and the positional forms "%1$@", "%2$d", …
// An argument of another kind is converted; a missing one reads as empty text or zero; anything else after
// a "%" is kept as written.
namespace TextTemplate {

QString fill(const QString& pattern, std::initializer_list<TemplateArg> args, const QLocale& locale);
QString fill(const QString& pattern, const QList<TemplateArg>& args, const QLocale& locale);

// The placeholders of a template in order, e.g. "%@ %d %.1f %%", so translations can be checked
// against their key.
QString placeholders(const QString& pattern);

}
