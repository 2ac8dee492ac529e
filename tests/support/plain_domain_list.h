#pragma once
// The domain-list reader's rule as written, one round a tag, for the tests and the fuzz
// target that hold the reader's one-pass removal against it: CR LF pairs go; then, as
// long as the first ">" stands after the first "<", the piece from that "<" through
// that ">" goes, every copy of it; then blanks become the delimiter and the delimiter
// becomes "," (an empty one: the blanks go). Quadratic at worst: short texts only.

#include <QString>

inline QString DomainListPlainly(QString text, const QString& delimiter)
{
    text.remove(QStringLiteral("\r\n"));
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('<'));
        const qsizetype close = text.indexOf(QLatin1Char('>'));
        if (open < 0 || close < 0 || close < open)
            break;
        text.replace(text.mid(open, close - open + 1), QString());
    }
    if (delimiter.isEmpty())
        return text.remove(QLatin1Char(' '));
    text.replace(QStringLiteral(" "), delimiter, Qt::CaseInsensitive);
    return text.replace(delimiter, QStringLiteral(","), Qt::CaseInsensitive);
}
