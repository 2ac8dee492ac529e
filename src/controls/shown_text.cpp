#include "controls/shown_text.h"

QString ShownText(const QString& text)
{
    if (text.size() <= kShownTextChars)
        return text;
    qsizetype n = kShownTextChars;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}
