#pragma once

#include <QString>

#include <initializer_list>

// Filling of translated sentences. The texts keep the placeholders their
// translators know: "%@" for a text, "%lld" (also "%ld", "%d") for a whole
// number, each taking the next value; "%2$@" or "%1$lld" name the value by
// position, so a translation may reorder them; "%%" is a percent sign.
// A value is inserted as it stands: a name holding "%@" or "%1" is not read
// as a placeholder again, and numbers carry no digit grouping.
namespace tolvan::L10n {

// One value for a placeholder: a text or a whole number.
class Arg {
public:
    Arg(const QString& text) : m_text(text) {}
    Arg(const char* text) : m_text(QString::fromUtf8(text)) {}
    Arg(int number) : m_text(QString::number(number)) {}
    Arg(long number) : m_text(QString::number(number)) {}
    Arg(long long number) : m_text(QString::number(number)) {}
    Arg(unsigned number) : m_text(QString::number(number)) {}
    Arg(unsigned long number) : m_text(QString::number(number)) {}
    Arg(unsigned long long number) : m_text(QString::number(number)) {}

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The pattern with its placeholders filled from `args`. A placeholder
// without a value, or a percent sign that starts none, stays as written.
QString format(const QString& pattern, std::initializer_list<Arg> args);

} // namespace tolvan::L10n
