/*
 * Finds the video file of a Vimeo clip page. SetURL rewrites the page address into that of the
 * clip description, reads its XML and takes the caption as the title. It then joins the node id,
 * the request signature and its expiry into one play link; a missing caption or a missing one of
 * these three nodes makes it fail.
 */
#include "webvideo/WebVideoVimeo.h"

#include "foundation/xml/xXML.h"

#include <QRegularExpression>

bool TVimeoVideoPortal::SetURL(const QString &URL)
{
    ClearResult();
    // The clip description lives at the page's address with "/moogaloop/load/clip:" after the host.
    const QString Host = QString::fromLatin1(VimeoHost);
    QString PageURL = URL;
    const qsizetype At = PageURL.indexOf(Host + QLatin1Char('/'), 0, Qt::CaseInsensitive);
    if (At >= 0)
        PageURL.replace(At, Host.size() + 1, Host + QStringLiteral("/moogaloop/load/clip:"));

    const std::unique_ptr<TxmlNode> Root = xmlLoadFromString(GetPage(PageURL));
    const TxmlNode *Caption = Root->GetNode("xml\\video\\caption");
    if (!Caption)
        return false;
    FTitle = QString::fromUtf8(Caption->Value());

    const TxmlNode *NodeId = Root->GetNode("xml\\video\\nodeId");
    const TxmlNode *Signature = Root->GetNode("xml\\request_signature");
    const TxmlNode *Expires = Root->GetNode("xml\\request_signature_expires");
    if (!NodeId || !Signature || !Expires)
        return false;
    const QByteArray Link = QByteArray("http://") + VimeoHost + "/moogaloop/play/clip:" + NodeId->Value() + "/" +
                            Signature->Value() + "/" + Expires->Value();

    const TxmlNode *IsHD = Root->GetNode("xml\\video\\isHD");
    // Only the exact value "1" selects the HD link, which ends in "?q=hd".
    if (IsHD && IsHD->Value() == "1")
        AddVideo(vqHD, Link + "?q=hd", QStringLiteral("flv"));
    else
        AddVideo(vqHigh, Link, QStringLiteral("flv"));
    return true;
}

void RegisterVimeoPortal(TVideoPortalManager &Manager)
{
    Manager.RegisterPortal(&NewPortal<TVimeoVideoPortal>,
                           QStringLiteral("http://(www\\.)*") +
                               QRegularExpression::escape(QString::fromLatin1(VimeoHost)) + QStringLiteral("/[0-9]+"));
}
