// The address test of the e-mail extractor.

#include "maildb/email_extractor.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& AddressPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[a-zA-Z0-9-_.]+@[a-zA-Z0-9-_.]+\\.[a-zA-Z0-9]+"));
    return pattern;
}

} // namespace

bool IsValidEmail(const QString& text)
{
    int matches = 0;
    QRegularExpressionMatchIterator it = AddressPattern().globalMatch(text);
    while (it.hasNext() && matches < 2) {
        it.next();
        ++matches;
    }
    return matches == 1;
}

QString ValidEmailIn(const QString& text)
{
    return IsValidEmail(text) ? AddressPattern().match(text).captured(0) : QString();
}

QString EchoEmail(const QString& text)
{
    return text;
}

