#pragma once
// Random texts for the tests that compare a fast path with its plain rule: up to
// `most` pieces, each picked from `pieces`.

#include <QRandomGenerator>
#include <QStringList>

inline QString RandomPieces(QRandomGenerator& rng, const QStringList& pieces, int most)
{
    QString text;
    const int n = int(rng.bounded(most + 1));
    for (int i = 0; i < n; ++i)
        text += pieces[int(rng.bounded(pieces.size()))];
    return text;
}
