/*
 * Turns a Sevenload page address into the item's streams. SetURL takes the item id from the
 * address, reads the player service's XML for that id and takes the title when one is present. It
 * then adds one video for each stream of quality "normal" (flv) or "high" (mp4) that has a
 * location. RegisterSevenloadPortal ties the portal to its address pattern.
 */
#include "webvideo/WebVideoSevenload.h"

#include "foundation/xml/xXML.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

QString HostPattern()
{
    return QRegularExpression::escape(QString::fromLatin1(SevenloadHost));
}

} // namespace

bool TSevenloadVideoPortal::SetURL(const QString &URL)
{
    ClearResult();
    SetSubject(URL);
    QString ItemId;
    // This is stricter than the registered pattern, since neither the id nor the rest after its
    // "-" may contain "/". An address the manager hands over can therefore still fail here.
    if (!MatchRegEx(QStringLiteral("http://.*") + HostPattern() + QStringLiteral("/.*/([^-/]*)-[^/]*$"), ItemId, 1))
        return false;

    // The id comes from the address as typed; escaping keeps it one query value.
    const QString PlayerURL = QStringLiteral("http://") + QString::fromLatin1(SevenloadPlayerHost) +
                              QStringLiteral("/player?itemId=") + QString::fromLatin1(QUrl::toPercentEncoding(ItemId));
    const std::unique_ptr<TxmlNode> Root = xmlLoadFromString(GetPage(PlayerURL));
    TxmlNode *Item = Root->GetNode("playerconfig\\playlists\\playlist\\items\\item");
    if (!Item)
        return false;
    if (const TxmlNode *Title = Item->FindNode("title"))
        FTitle = QString::fromUtf8(Title->Value());

    const TxmlNode *Streams = Item->GetNode("videos\\video\\streams");
    if (!Streams)
        return false;
    for (int i = 0; i < Streams->Count(); ++i) {
        TxmlNode *Stream = Streams->Nodes(i);
        if (Stream->NodeType() != xnText || !Stream->IsName("stream"))
            continue;
        // The quality names are compared exactly: other spellings are not streams we know.
        const QByteArray Quality = Stream->ValuesA("quality");
        const TxmlNode *Location = Stream->GetNode("locations\\location");
        if (!Location)
            continue;
        if (Quality == "normal")
            AddVideo(vqNormal, Location->Value(), QStringLiteral("flv"));
        else if (Quality == "high")
            AddVideo(vqHD, Location->Value(), QStringLiteral("mp4"));
    }
    // True only when at least one known stream was added.
    return !FVideo.empty();
}

void RegisterSevenloadPortal(TVideoPortalManager &Manager)
{
    Manager.RegisterPortal(&NewPortal<TSevenloadVideoPortal>,
                           QStringLiteral("http://.*") + HostPattern() + QStringLiteral("/.*/([^-]*)-.*$"));
}
