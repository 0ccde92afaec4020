#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString and QStringList values in failure messages.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}

inline void PrintTo(const QStringList &L, std::ostream *Os)
{
    *Os << '{';
    for (qsizetype I = 0; I < L.size(); ++I)
        *Os << (I ? ", " : "") << '"' << L[I].toStdString() << '"';
    *Os << '}';
}
