#include "webvideo/WebVideoYouTube.h"

#include <QRegularExpression>

namespace {

// The host name without its "www." label, as a pattern.
QString HostPattern()
{
    return QRegularExpression::escape(QString::fromLatin1(YouTubeHost).mid(4));
}

// The first group of the first match of an ungreedy Pattern in Page; false when none.
bool FirstGroup(const QString &Page, const QString &Pattern, QString &Group)
{
    const QRegularExpression RegEx(Pattern, QRegularExpression::InvertedGreedinessOption);
    const QRegularExpressionMatch Match = RegEx.match(Page);
    Group = Match.captured(1);
    return Match.hasMatch();
}

struct TFormatCode
{
    const char *Code;
    TVideoQuality Quality;
    const char *Extension;
};

// The format codes of the map that name a video the converter can use.
constexpr TFormatCode FormatCodes[] = {
    {"22|", vqHD, "mp4"},
    {"18|", vqHigh, "mp4"},
    {"35|", vqHigh, "flv"},
    {"34|", vqNormal, "flv"},
};

} // namespace

bool TYouTubeVideoPortal::SetURL(const QString &URL)
{
    ClearResult();
    const QString Page = QString::fromUtf8(GetPage(URL));

    QString Title;
    if (!FirstGroup(Page, QStringLiteral("<meta name=\"title\" content=\"(.*)\""), Title))
        return false;
    Title.replace(QStringLiteral("&amp;amp;"), QStringLiteral("&"));
    Title.replace(QStringLiteral("&amp;quot;"), QStringLiteral("\""));
    FTitle = Title;

    QString Map;
    if (FirstGroup(Page, QStringLiteral("\"fmt_url_map\": \"(.*)\""), Map) && !Map.isEmpty()) {
        // Entries are split before decoding, so an escaped comma stays inside its link.
        const QList<QByteArray> Entries = Map.toUtf8().split(',');
        for (const QByteArray &Entry : Entries) {
            QByteArray Decoded = URLDecode(Entry);
            Decoded.replace("\\/", "/");
            for (const TFormatCode &Format : FormatCodes) {
                if (Decoded.startsWith(Format.Code)) {
                    AddVideo(Format.Quality, Decoded.mid(3), QString::fromLatin1(Format.Extension));
                    break;
                }
            }
        }
        if (FVideo.empty()) {
            // No known format: the link of the last entry, in the lowest quality.
            const QByteArray &Last = Entries.last();
            const qsizetype Bar = Last.indexOf('|');
            const QByteArray Link = URLDecode(Bar < 0 ? Last : Last.mid(Bar + 1));
            if (!Link.isEmpty())
                AddVideo(vqLow, Link, QStringLiteral("flv"));
        }
        return true;
    }

    QString Token, VideoId;
    if (!FirstGroup(Page, QStringLiteral("&t=(.*)&"), Token) || !FirstGroup(Page, QStringLiteral("&v=(.*)&"), VideoId))
        return false;
    AddVideo(vqNormal,
             QByteArray("http://") + YouTubeHost + "/get_video?video_id=" + VideoId.toUtf8() + "&t=" + Token.toUtf8(),
             QStringLiteral("flv"));
    return true;
}

void RegisterYouTubePortal(TVideoPortalManager &Manager)
{
    Manager.RegisterPortal(&NewPortal<TYouTubeVideoPortal>,
                           QStringLiteral("http://\\w*\\.") + HostPattern() + QStringLiteral("/watch\\?v\\=.*"));
}
