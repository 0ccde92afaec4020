// Parses and writes a generated 20 MB XML document and reads the same bytes with
// QXmlStreamReader in the same run. Prints MB/s (best of several rounds) for each.
//   bench_xml [megabytes=20] [rounds=5]
#include "foundation/xml/xXML.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <cstdio>
#include <functional>

namespace {

// A document in the shapes the program's files have: keys with attributes, lists of items
// with text, entity references, comments and some indentation.
QByteArray MakeDocument(qsizetype Bytes)
{
    QByteArray D;
    // The extra 4096 bytes leave room for the last item and the closing tag, which may run past
    // Bytes without a reallocation.
    D.reserve(Bytes + 4096);
    D += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- created by Quarvel XML package -->\r\n<root>\r\n";
    // The loop stops after the first item that brings D to Bytes, so the document is Bytes plus at
    // most one item and the closing tag.
    for (int I = 0; D.size() < Bytes; ++I) {
        const QByteArray N = QByteArray::number(I);
        D += "  <favorite name=\"Favorite &amp; " + N + "\" type=\"dev:" + N + "\" kind=\"device\" >\r\n";
        D += "    <properties VideoCodec=\"vcXVID\" AudioCodec=\"acMP3\" Bitrate=\"" + N +
             "\" Width=\"640\" Height=\"480\" Deinterlace=\"True\" />\r\n";
        D += "    <!-- item " + N + " -->\r\n";
        // The two escaped bytes are a UTF-8 character, so the parser also meets non-ASCII text.
        D += "    <caption>Caption number " + N + " &lt;HD&gt; for the \xc3\xa9quipe</caption>\r\n";
        D += "    <List>\r\n      <Item>/home/user/Videos/clip" + N +
             ".avi</Item>\r\n      <Item>/home/user/Videos/clip" + N + ".mp4</Item>\r\n    </List>\r\n";
        D += "  </favorite>\r\n";
    }
    D += "</root>\r\n";
    return D;
}

// Runs Work Rounds times and keeps the shortest run; with Rounds 0 the result stays 1e9.
double BestSeconds(int Rounds, const std::function<void()> &Work)
{
    double Best = 1e9;
    for (int R = 0; R < Rounds; ++R) {
        QElapsedTimer T;
        T.start();
        Work();
        Best = qMin(Best, T.nsecsElapsed() / 1e9);
    }
    return Best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const int MB = argc > 1 ? atoi(argv[1]) : 20;
    const int Rounds = argc > 2 ? atoi(argv[2]) : 5;
    // Megabytes are taken as 1024 * 1024 bytes, here and in every printed size.
    const QByteArray Doc = MakeDocument(qsizetype(MB) * 1024 * 1024);
    const double Size = Doc.size() / (1024.0 * 1024.0);
    printf("document: %.1f MB\n", Size);

    qsizetype Elements = 0;
    const double Parse = BestSeconds(Rounds, [&] {
        auto Root = xmlLoadFromString(Doc);
        // Counts the children of the last node of the loaded tree; the value is printed only to
        // compare with the reader's count.
        Elements = Root->Nodes(Root->Count() - 1)->Count();
    });

    // Loaded once outside the timing and reused for both write measurements.
    auto Root = xmlLoadFromString(Doc);
    QByteArray Out;
    // Written before any value is read, so this measures the tree as the parser left it.
    const double WriteRaw = BestSeconds(Rounds, [&] { Out = Root->SaveToString(); });
    const double OutRawMB = Out.size() / (1024.0 * 1024.0);
    // Reading every value decodes the whole tree; the writer then encodes everything.
    const double Decode = BestSeconds(1, [&] { Root->PrepareAll(); });
    const double WriteEncoded = BestSeconds(Rounds, [&] { Out = Root->SaveToString(); });
    const double OutEncMB = Out.size() / (1024.0 * 1024.0);

    qsizetype QtElements = 0;
    const double Qt = BestSeconds(Rounds, [&] {
        QXmlStreamReader Reader(Doc);
        qsizetype Count = 0;
        while (!Reader.atEnd()) {
            // Every start element is counted, nested ones included, and its attributes are fetched
            // so that they are parsed as well.
            if (Reader.readNext() == QXmlStreamReader::StartElement) {
                ++Count;
                (void)Reader.attributes();
            }
        }
        // An error is printed, but the timing of that round still counts.
        if (Reader.hasError())
            fprintf(stderr, "QXmlStreamReader: %s\n", qPrintable(Reader.errorString()));
        QtElements = Count;
    });

    printf("top elements parsed: %lld, QXmlStreamReader start elements: %lld\n", (long long)Elements,
           (long long)QtElements);
    // Parse, scan and decode rates are taken over the input size; the two write rates are taken
    // over their own output size.
    printf("parse (tree)             %8.1f MB/s  (%.3f s)\n", Size / Parse, Parse);
    printf("QXmlStreamReader (scan)  %8.1f MB/s  (%.3f s)\n", Size / Qt, Qt);
    printf("write, as read           %8.1f MB/s  (%.3f s, %.1f MB out)\n", OutRawMB / WriteRaw, WriteRaw, OutRawMB);
    printf("decode all values        %8.1f MB/s  (%.3f s)\n", Size / Decode, Decode);
    printf("write, encoded           %8.1f MB/s  (%.3f s, %.1f MB out)\n", OutEncMB / WriteEncoded, WriteEncoded,
           OutEncMB);
    return 0;
}
