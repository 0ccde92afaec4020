// tarsier-thumbnail FILE OUT.png: the picture part of "tarsier-convert --thumbnail", a program
// of its own so that the converter does not load the decoding libraries on every start.

#include "tools/thumbnail/ConvertThumbnail.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = QCoreApplication::arguments().mid(1);
    if (Args.size() != 2) {
        std::fputs("Usage: tarsier-thumbnail FILE OUT.png\n", stderr);
        return 2;
    }
    QString Error;
    const int Code = WriteThumbnail(Args[0], Args[1], &Error);
    if (Code != 0)
        std::fprintf(stderr, "tarsier-convert: %s\n", Error.toUtf8().constData());
    return Code;
}
