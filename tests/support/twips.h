#pragma once
// Twips (1/1440 inch), the unit the window layouts are given in, as pixels on the
// primary screen: the tests' own reckoning, to check the windows' against.

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

inline int Px(int twips)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return qRound(twips * (s ? s->logicalDotsPerInchX() : 96.0) / 1440.0);
}
