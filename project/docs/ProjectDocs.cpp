#include "project/docs/ProjectDocs.h"

#include "engine/cmProp.h"
#include "foundation/xml/xXMLIni.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Why Text is not a sound document for the program's XML package ("" when it is): it must be
// well-formed XML, except that it may hold several top-level elements (the package writes
// them that way when a document has more than one). An empty text counts as sound.
QString XmlDefect(const QByteArray &Text)
{
    QByteArray Body = Text;
    if (Body.startsWith("\xEF\xBB\xBF"))
        Body.remove(0, 3);
    if (Body.trimmed().isEmpty())
        return QString();
    // The declaration may only open a document; blank it out (keeping the line count) so that
    // the rest can be checked inside one wrapper element.
    const qsizetype Open = Body.indexOf('<');
    if (Open >= 0 && Body.mid(Open, 5) == "<?xml") {
        const qsizetype Close = Body.indexOf("?>", Open);
        if (Close < 0)
            return QStringLiteral("line 1: unterminated XML declaration");
        for (qsizetype i = Open; i < Close + 2; ++i)
            if (Body[i] != '\n')
                Body[i] = ' ';
    }
    // The program's own writer keeps control characters as character references, which XML
    // does not allow but the program reads back exactly: they count as sound.
    for (qsizetype At = Body.indexOf("&#"); At >= 0; At = Body.indexOf("&#", At + 2)) {
        qsizetype End = At + 2;
        int Code = 0;
        while (End < Body.size() && End < At + 5 && Body[End] >= '0' && Body[End] <= '9')
            Code = Code * 10 + (Body[End++] - '0');
        if (End > At + 2 && End < Body.size() && Body[End] == ';' && Code < 32)
            Body.replace(At, End + 1 - At, "&#32;");
    }
    QXmlStreamReader Reader("<r>" + Body + "</r>");
    int Depth = 0;
    while (!Reader.atEnd()) {
        switch (Reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The package leaves out what lies deeper than it reads (see TxmlParser::MaxDepth).
            if (++Depth > TxmlParser::MaxDepth + 1)
                return QStringLiteral("line %1: elements nested deeper than %2 levels")
                    .arg(Reader.lineNumber())
                    .arg(TxmlParser::MaxDepth);
            break;
        case QXmlStreamReader::EndElement:
            --Depth;
            break;
        case QXmlStreamReader::Characters:
            if (Depth == 1 && !Reader.isWhitespace())
                return QStringLiteral("line %1: text outside of any element").arg(Reader.lineNumber());
            break;
        default:
            break;
        }
    }
    if (!Reader.hasError())
        return QString();
    return QStringLiteral("line %1: %2").arg(Reader.lineNumber()).arg(Reader.errorString());
}

namespace {

bool HasSection(const TxmlNode *Node)
{
    return Node->FindNode("filter") || Node->FindNode("converters") || Node->FindNode("options");
}

} // namespace

namespace {

// The description document is a few hundred kilobytes; anything far larger is not one.
constexpr qint64 MaxDescriptionFileSize = 16 << 20;

// Reads a regular file of at most MaxSize bytes like the settings files are read: a pipe or a
// device at the name (also behind a link) is refused at once, since reading it could block
// without end. False when it cannot be read: Why is empty when there is no such file, and says
// what is wrong otherwise.
bool ReadRegularFile(const QString &FileName, qint64 MaxSize, QByteArray *Text, QString *Why)
{
    // Opened without waiting (a pipe's open would wait for a writer), then looked at.
    const int Fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) {
        Why->clear();
        return false;
    }
    struct stat Info;
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        ::close(Fd);
        *Why = QStringLiteral("not a regular file");
        return false;
    }
    if (Info.st_size > MaxSize) {
        ::close(Fd);
        *Why = QStringLiteral("larger than %1 bytes").arg(MaxSize);
        return false;
    }
    Text->clear();
    char Buffer[65536];
    for (;;) {
        const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0) {
            ::close(Fd);
            *Why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (Got == 0)
            break;
        Text->append(Buffer, Got);
        if (Text->size() > MaxSize) {
            ::close(Fd);
            *Why = QStringLiteral("larger than %1 bytes").arg(MaxSize);
            return false;
        }
    }
    ::close(Fd);
    return true;
}

} // namespace

std::unique_ptr<TxmlNode> LoadDescription(const QString &FileName, TxmlNode **Top)
{
    QByteArray Text;
    QString Why;
    if (!ReadRegularFile(FileName, MaxDescriptionFileSize, &Text, &Why)) {
        if (Why.isEmpty())
            throw EInvalidXML(QStringLiteral("Can not find description document ") +
                              QDir::toNativeSeparators(FileName));
        throw EInvalidXML(QStringLiteral("Description document is damaged: ") + QDir::toNativeSeparators(FileName) +
                          QStringLiteral(" (") + Why + QLatin1Char(')'));
    }
    QString Defect = XmlDefect(Text);
    if (Text.trimmed().isEmpty())
        Defect = QStringLiteral("the file is empty");
    if (!Defect.isEmpty())
        throw EInvalidXML(QStringLiteral("Description document is damaged: ") + QDir::toNativeSeparators(FileName) +
                          QStringLiteral(" (") + Defect + QLatin1Char(')'));

    std::unique_ptr<TxmlNode> Root = xmlLoadFromString(Text);
    // The sections live in the document element; a document that lists them at its top level
    // is read as well.
    TxmlNode *Found = HasSection(Root.get()) ? Root.get() : nullptr;
    for (int i = 0; !Found && i < Root->Count(); ++i) {
        TxmlNode *N = Root->Nodes(i);
        if (N->NodeType() != xnComment && HasSection(N))
            Found = N;
    }
    if (!Found)
        throw EInvalidXML(QStringLiteral("Description document is damaged: ") + QDir::toNativeSeparators(FileName) +
                          QStringLiteral(" (no filter, converters or options section)"));
    *Top = Found;
    return Root;
}

QString FilterExtensions(const TxmlNode *Scheme)
{
    const TxmlNode *Filter = Scheme ? Scheme->FindNode("filter") : nullptr;
    if (!Filter)
        throw EInvalidXML(QStringLiteral("Can not find filter description"));
    QString Text;
    for (const TxmlNode *Item : Filter->List("item"))
        Text += Item->Values("ext") + QLatin1Char(';');
    return Text;
}

bool ApplyFavorite(TxmlNode *Favorite, TCustomProperties &Props)
{
    if (!Favorite)
        return false;
    auto Ini = std::make_shared<TXMLIni>(Favorite);
    if (!Ini->OpenKey(QStringLiteral("properties"), false))
        return false;
    Props.LoadFromIni(*Ini);
    Props.SetFileNamePostfix(Favorite->Values("name"));
    return true;
}

TxmlNode *FindFavorite(const TxmlNode *FavXML, const QString &Name)
{
    TxmlNode *Favorites = FavXML ? FavXML->FindNode("favorites") : nullptr;
    if (!Favorites)
        return nullptr;
    for (TxmlNode *F : Favorites->List("favorite"))
        if (F->Values("name").compare(Name, Qt::CaseInsensitive) == 0)
            return F;
    return nullptr;
}
