// Recognising portal addresses and reading the Vimeo, YouTube and Sevenload pages served by the
// local server.
#include "tests/webvideo/WebVideoFixture.h"

#include "foundation/Exceptions.h"
#include "webvideo/WebVideoSevenload.h"
#include "webvideo/WebVideoVimeo.h"
#include "webvideo/WebVideoYouTube.h"
#include "webvideo/xWebVideo.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

struct TExpectedVideo
{
    TVideoQuality Quality;
    QByteArray Link;
    QString Extension;
};

// ASSERT_EQ in a void helper ends only this helper. That is enough to keep Videos(i) from being
// called past the portal's count when the counts differ.
void ExpectVideos(const TVideoPortal &Portal, const QList<TExpectedVideo> &Expected)
{
    ASSERT_EQ(Portal.VideoCount(), Expected.size());
    for (int i = 0; i < Expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TWebVideo *Video = Portal.Videos(i);
        EXPECT_EQ(Video->Quality(), Expected[i].Quality);
        EXPECT_EQ(Video->DirectLink(), Expected[i].Link);
        EXPECT_EQ(Video->Extension(), Expected[i].Extension);
    }
}

// Asks the process-wide manager and casts. The result is null both when no portal matches and when
// the matching portal is of another class.
template <typename T> T *FindPortal(const QString &Url)
{
    TVideoPortal *Portal = VideoPortalManager().Find(Url);
    return dynamic_cast<T *>(Portal);
}

} // namespace

// --- Finding the portal of an address ---

TEST(WebVideoPortalManager, FindsThePortalOfAnAddress)
{
    enum TKind { None, Vimeo, YouTube, Sevenload };
    // The table expects only plain http addresses to match: vimeo with a number path, with or
    // without www; youtube watch pages on the www or m host only; sevenload video pages. Https,
    // other paths, local file paths and the empty string match nothing.
    const struct
    {
        const char *Url;
        TKind Kind;
    } Cases[] = {
        {"http://vimeo.com/4711", Vimeo},
        {"http://www.vimeo.com/4711", Vimeo},
        {"http://vimeo.com/channels/staffpicks", None},
        {"https://vimeo.com/4711", None},
        {"http://www.youtube.com/watch?v=abc", YouTube},
        {"http://m.youtube.com/watch?v=abc", YouTube},
        {"http://youtube.com/watch?v=abc", None},
        {"https://www.youtube.com/watch?v=abc", None},
        {"http://www.youtube.com/user/someone", None},
        {"http://en.sevenload.com/videos/abc123-My-Title", Sevenload},
        {"https://en.sevenload.com/videos/abc123-My-Title", None},
        {"/home/user/Videos/clip.avi", None},
        {"", None},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Url);
        // Each address is checked on its own against the process-wide manager.
        TVideoPortal *Portal = VideoPortalManager().Find(QString::fromUtf8(Case.Url));
        switch (Case.Kind) {
        case None:
            EXPECT_EQ(Portal, nullptr);
            break;
        case Vimeo:
            // A non-null dynamic_cast is what proves the concrete portal class; the enum only
            // names which cast to try.
            EXPECT_NE(dynamic_cast<TVimeoVideoPortal *>(Portal), nullptr);
            break;
        case YouTube:
            EXPECT_NE(dynamic_cast<TYouTubeVideoPortal *>(Portal), nullptr);
            break;
        case Sevenload:
            EXPECT_NE(dynamic_cast<TSevenloadVideoPortal *>(Portal), nullptr);
            break;
        }
    }
}

TEST(WebVideoPortalManager, ReusesOnePortalPerServiceAndTriesRegistrationsInOrder)
{
    // Two different addresses of one service give the same pointer, so one portal object serves
    // every address of that service.
    EXPECT_EQ(VideoPortalManager().Find("http://vimeo.com/1"), VideoPortalManager().Find("http://www.vimeo.com/2"));

    // Both patterns match: the earlier registration wins.
    TVideoPortalManager Manager;
    Manager.RegisterPortal(&NewPortal<TSevenloadVideoPortal>, "http://");
    Manager.RegisterPortal(&NewPortal<TYouTubeVideoPortal>, "youtube");
    EXPECT_NE(dynamic_cast<TSevenloadVideoPortal *>(Manager.Find("http://www.youtube.com/watch?v=1")), nullptr);
    EXPECT_NE(dynamic_cast<TYouTubeVideoPortal *>(Manager.Find("ftp://youtube")), nullptr);
    // A pattern with an unclosed parenthesis is refused when it is registered, not when an address
    // is looked up.
    EXPECT_THROW(Manager.RegisterPortal(&NewPortal<TYouTubeVideoPortal>, "(unclosed"), Exception);
}

// --- Percent decoding ---

TEST(WebVideoURLDecode, DecodesEscapesAndRejectsMalformedOnes)
{
    // Expected decodings: '+' becomes a space, "%%" becomes one '%', hex digits may be either
    // case, and the empty string decodes to the empty string.
    const struct
    {
        QByteArray In, Out;
    } Good[] = {
        {"a+b", "a b"}, {"100%%", "100%"}, {"%41%62c", "Abc"}, {"a%2cb%2Cc", "a,b,c"}, {"%7C%2F", "|/"}, {"", ""},
    };
    for (const auto &Case : Good)
        EXPECT_EQ(URLDecode(Case.In), Case.Out) << Case.In.constData();

    // Position is the 1-based place of the '%' that starts the bad escape. In "abc%" the '%' is
    // the 4th character, so position 4. In "ok%41%4z" the first escape is valid and the second '%'
    // is the 6th character, so position 6.
    const struct
    {
        QByteArray In;
        int Position;
    } Bad[] = {{"abc%", 4}, {"%4", 1}, {"x%G0", 2}, {"ok%41%4z", 6}};
    for (const auto &Case : Bad) {
        SCOPED_TRACE(Case.In.constData());
        try {
            URLDecode(Case.In);
            ADD_FAILURE() << "no error";
        } catch (const Exception &E) {
            // Only the "position N" part of the message is checked.
            EXPECT_TRUE(E.Message().contains(QStringLiteral("position %1").arg(Case.Position))) << E.what();
        }
    }
}

// --- Vimeo ---

namespace {

// Builds the clip description. IsHD is inserted as given and may be empty. The caption and the
// request signature can each be left out. The caption carries an &amp; entity and a non-ASCII
// UTF-8 character, both of which the title must decode.
QByteArray VimeoClip(const QByteArray &IsHD, bool WithCaption = true, bool WithSignature = true)
{
    QByteArray Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml>\n  <video>\n";
    if (WithCaption)
        Xml += "    <caption>Rock &amp; Roll Caf\xc3\xa9</caption>\n";
    Xml += "    <nodeId>4711</nodeId>\n" + IsHD + "  </video>\n";
    if (WithSignature)
        Xml += "  <request_signature>5ig</request_signature>\n";
    // The expiry is always present, so the cases that leave something out differ only in caption
    // or signature.
    Xml += "  <request_signature_expires>1262304000</request_signature_expires>\n</xml>\n";
    return Xml;
}

} // namespace

TEST_F(WebVideoTest, VimeoReadsTheClipDescriptionAndBuildsThePlayAddress)
{
    // The play address is built from the description's node id 4711, signature "5ig" and expiry
    // 1262304000.
    const QByteArray Play = "http://vimeo.com/moogaloop/play/clip:4711/5ig/1262304000";
    // An isHD of 1 adds "?q=hd" and gives vqHD. Both 0 and a missing isHD give the plain address
    // as vqHigh.
    const struct
    {
        const char *Name;
        QByteArray IsHD;
        TExpectedVideo Video;
    } Cases[] = {
        {"HD", "    <isHD>1</isHD>\n", {vqHD, Play + "?q=hd", "flv"}},
        {"not HD", "    <isHD>0</isHD>\n", {vqHigh, Play, "flv"}},
        {"no isHD", "", {vqHigh, Play, "flv"}},
    };
    auto *Portal = FindPortal<TVimeoVideoPortal>("http://www.vimeo.com/4711");
    ASSERT_NE(Portal, nullptr);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The description is fetched from the same host the address names; www is kept.
        Server.Serve("http://www.vimeo.com/moogaloop/load/clip:4711", VimeoClip(Case.IsHD), "text/xml");
        // Cleared before each SetURL, so the check below sees exactly the one request this case
        // makes.
        Server.ClearRequests();
        ASSERT_TRUE(Portal->SetURL("http://www.vimeo.com/4711"));
        EXPECT_EQ(Server.Requests(), QList<QByteArray>{"http://www.vimeo.com/moogaloop/load/clip:4711"});
        // The caption's entity is decoded and its UTF-8 kept.
        EXPECT_EQ(Portal->Title(), QString::fromUtf8("Rock & Roll Caf\xc3\xa9"));
        ExpectVideos(*Portal, {Case.Video});
    }
}

TEST_F(WebVideoTest, VimeoWithoutCaptionSignatureOrPageGivesNothing)
{
    auto *Portal = FindPortal<TVimeoVideoPortal>("http://vimeo.com/4711");
    ASSERT_NE(Portal, nullptr);
    const QByteArray Page = "http://vimeo.com/moogaloop/load/clip:4711";

    // A description without a caption, or in the next step one without a signature, makes SetURL
    // fail and leaves no videos.
    Server.Serve(Page, VimeoClip("", false, true), "text/xml");
    EXPECT_FALSE(Portal->SetURL("http://vimeo.com/4711"));
    EXPECT_EQ(Portal->VideoCount(), 0);

    Server.Serve(Page, VimeoClip("", true, false), "text/xml");
    EXPECT_FALSE(Portal->SetURL("http://vimeo.com/4711"));
    EXPECT_EQ(Portal->VideoCount(), 0);

    // No answer at all: the reason names the address and the status.
    EXPECT_FALSE(Portal->SetURL("http://vimeo.com/999"));
    EXPECT_TRUE(Portal->PageError().contains("http://vimeo.com/moogaloop/load/clip:999"))
        << qPrintable(Portal->PageError());
    EXPECT_TRUE(Portal->PageError().contains("404")) << qPrintable(Portal->PageError());
}

// --- YouTube ---

namespace {

const char WatchUrl[] = "http://www.youtube.com/watch?v=abc";

// A null Title or Map leaves its element out entirely. An empty but non-null Map still writes
// fmt_url_map with an empty value, which the "empty map counts as none" case relies on.
QByteArray WatchPage(const QByteArray &Title, const QByteArray &Map, const QByteArray &Extra = QByteArray())
{
    QByteArray Page = "<html>\n<head>\n";
    if (!Title.isNull())
        Page += "<meta name=\"title\" content=\"" + Title + "\">\n";
    Page += "<meta name=\"description\" content=\"other\">\n</head>\n<body>\n<script>\n";
    if (!Map.isNull())
        Page += "var swfArgs = {\"fmt_url_map\": \"" + Map + "\", \"other\": \"x\"};\n";
    // Extra goes inside the script after the map, where the token and video id case puts its
    // variable.
    Page += Extra + "</script>\n</body>\n</html>\n";
    return Page;
}

} // namespace

// Map entries are "code|link", separated by commas. The expected videos show 34 as vqNormal flv,
// 18 as vqHigh mp4, 22 as vqHD mp4 and 35 as vqHigh flv. When no code is known, only the last
// entry is kept, as vqLow flv. Best is the index expected from BestQuality, and equal qualities go
// to the earlier entry.
TEST_F(WebVideoTest, YouTubeDecodesTheFormatMap)
{
    const struct
    {
        const char *Name;
        QByteArray Map;
        QList<TExpectedVideo> Videos;
        int Best;
    } Cases[] = {
        {"three codes in page order",
         "34|A,18|B,22|C",
         {{vqNormal, "A", "flv"}, {vqHigh, "B", "mp4"}, {vqHD, "C", "mp4"}},
         2},
        {"equal qualities: first is best", "18|B,35|D", {{vqHigh, "B", "mp4"}, {vqHigh, "D", "flv"}}, 0},
        {"no known code: last entry, low", "5|X,43|Y%3D1", {{vqLow, "Y=1", "flv"}}, 0},
        {"escaped bar, slashes and comma",
         "22%7Chttp%3A%2F%2Fv.example%2Fget%3Fid%3D1%2C2,5%7Cother",
         {{vqHD, "http://v.example/get?id=1,2", "mp4"}},
         0},
        {"JavaScript-escaped slashes",
         "18|http:\\/\\/v.example\\/x.mp4",
         {{vqHigh, "http://v.example/x.mp4", "mp4"}},
         0},
    };
    auto *Portal = FindPortal<TYouTubeVideoPortal>(WatchUrl);
    ASSERT_NE(Portal, nullptr);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The same page address is served anew for each case. A successful SetURL must replace the
        // videos of the case before it.
        Server.Serve(WatchUrl, WatchPage("Clip", Case.Map));
        ASSERT_TRUE(Portal->SetURL(WatchUrl));
        ExpectVideos(*Portal, Case.Videos);
        // BestQuality must return the very object at Videos(Best), not an equal copy.
        EXPECT_EQ(Portal->BestQuality(), Portal->Videos(Case.Best));
    }
}

TEST_F(WebVideoTest, YouTubeTitleIsDecoded)
{
    auto *Portal = FindPortal<TYouTubeVideoPortal>(WatchUrl);
    ASSERT_NE(Portal, nullptr);
    // The title's entities are encoded twice, and both layers must be removed: "&amp;amp;" becomes
    // "&" and "&amp;quot;" becomes a double quote.
    Server.Serve(WatchUrl, WatchPage("Tom &amp;amp; Jerry &amp;quot;Caf\xc3\xa9&amp;quot;", "22|C"));
    ASSERT_TRUE(Portal->SetURL(WatchUrl));
    EXPECT_EQ(Portal->Title(), QString::fromUtf8("Tom & Jerry \"Caf\xc3\xa9\""));
}

TEST_F(WebVideoTest, YouTubeWithoutTitleGivesNothingEvenWithAMap)
{
    auto *Portal = FindPortal<TYouTubeVideoPortal>(WatchUrl);
    ASSERT_NE(Portal, nullptr);
    // A null Title leaves the title meta out. The valid map does not save the page.
    Server.Serve(WatchUrl, WatchPage(QByteArray(), "22|C"));
    EXPECT_FALSE(Portal->SetURL(WatchUrl));
    EXPECT_EQ(Portal->VideoCount(), 0);
    // With no videos, BestQuality is null.
    EXPECT_EQ(Portal->BestQuality(), nullptr);
}

TEST_F(WebVideoTest, YouTubeWithoutMapUsesTokenAndVideoId)
{
    auto *Portal = FindPortal<TYouTubeVideoPortal>(WatchUrl);
    ASSERT_NE(Portal, nullptr);

    // Without a map, the values of v= and t= found in the script build the get_video address,
    // video id first, whatever their order in the page. Each value ends at the next '&'. Other
    // parameters such as fmt are ignored, and the result is one vqNormal flv video.
    Server.Serve(WatchUrl, WatchPage("Clip", QByteArray(), "var u = \"/x?a=1&v=VID42&t=TOK-9&fmt=5&z\";\n"));
    ASSERT_TRUE(Portal->SetURL(WatchUrl));
    ExpectVideos(*Portal, {{vqNormal, "http://www.youtube.com/get_video?video_id=VID42&t=TOK-9", "flv"}});

    // An empty map counts as none.
    Server.Serve(WatchUrl, WatchPage("Clip", "", "var u = \"&t=T&v=V&\";\n"));
    ASSERT_TRUE(Portal->SetURL(WatchUrl));
    ExpectVideos(*Portal, {{vqNormal, "http://www.youtube.com/get_video?video_id=V&t=T", "flv"}});

    // A video id without a token gives no video, and SetURL fails.
    Server.Serve(WatchUrl, WatchPage("Clip", QByteArray(), "var u = \"&v=V&\";\n"));
    EXPECT_FALSE(Portal->SetURL(WatchUrl));
    EXPECT_EQ(Portal->VideoCount(), 0);
}

TEST_F(WebVideoTest, YouTubeMalformedEscapeNamesItsPosition)
{
    auto *Portal = FindPortal<TYouTubeVideoPortal>(WatchUrl);
    ASSERT_NE(Portal, nullptr);
    // The '%' of "%zz" is the 6th character of the entry "22|ab%zz". In the whole map it would be
    // the 11th, so the expected position counts within the entry.
    Server.Serve(WatchUrl, WatchPage("Clip", "18|B,22|ab%zz"));
    try {
        Portal->SetURL(WatchUrl);
        // FAIL ends the test if SetURL returns at all instead of throwing.
        FAIL() << "no error";
    } catch (const Exception &E) {
        EXPECT_TRUE(E.Message().contains("position 6")) << E.what();
    }
}

TEST_F(WebVideoTest, YouTubeSecondAddressReplacesTheVideosOfTheFirst)
{
    const char Second[] = "http://www.youtube.com/watch?v=second";
    auto *Portal = FindPortal<TYouTubeVideoPortal>(WatchUrl);
    ASSERT_NE(Portal, nullptr);
    // Both addresses find the same portal object, so the second SetURL runs on the state the first
    // one left.
    ASSERT_EQ(FindPortal<TYouTubeVideoPortal>(Second), Portal);
    Server.Serve(WatchUrl, WatchPage("First", "34|A,18|B"));
    Server.Serve(Second, WatchPage("Second", "22|C"));
    ASSERT_TRUE(Portal->SetURL(WatchUrl));
    ASSERT_TRUE(Portal->SetURL(Second));
    EXPECT_EQ(Portal->Title(), "Second");
    // Only the second page's video remains; the first page's two are gone.
    ExpectVideos(*Portal, {{vqHD, "C", "mp4"}});
}

// --- Sevenload ---

namespace {

// Builds a player configuration for the fixed item abc123. The title is optional and Streams is
// inserted as given.
QByteArray PlayerConfig(const QByteArray &Streams, bool WithTitle = true)
{
    QByteArray Xml = "<?xml version=\"1.0\"?>\n<playerconfig><playlists><playlist><items><item id=\"abc123\">\n";
    if (WithTitle)
        Xml += "<title>Sch\xc3\xb6ne Aussicht</title>\n";
    Xml += "<videos><video><streams>\n" + Streams + "</streams></video></videos>\n";
    Xml += "</item></items></playlist></playlists></playerconfig>\n";
    return Xml;
}

// A null Location leaves the locations element out, giving a stream without an address.
QByteArray Stream(const QByteArray &Quality, const QByteArray &Location)
{
    QByteArray Xml = "<stream quality=\"" + Quality + "\">";
    if (!Location.isNull())
        Xml += "<locations><location seeking=\"yes\">" + Location + "</location></locations>";
    return Xml + "</stream>\n";
}

} // namespace

TEST_F(WebVideoTest, SevenloadListsNormalAndHighStreams)
{
    const char Url[] = "http://en.sevenload.com/videos/abc123-Schoene-Aussicht";
    const QByteArray Player = "http://flash.sevenload.com/player?itemId=abc123";
    auto *Portal = FindPortal<TSevenloadVideoPortal>(Url);
    ASSERT_NE(Portal, nullptr);
    // Expected outcome: "normal" becomes vqNormal, "high" with an address becomes vqHD, and the
    // comment is ignored. "High" with a capital letter is skipped, so the quality names are
    // matched case by case exactly. A "high" stream without an address is skipped too.
    Server.Serve(Player,
                 PlayerConfig(Stream("normal", "http://vid.example/n.flv") + "<!-- comment -->\n" +
                              Stream("High", "http://vid.example/skipped.mp4") + Stream("high", QByteArray()) +
                              Stream("high", "http://vid.example/h.mp4")),
                 "text/xml");
    ASSERT_TRUE(Portal->SetURL(Url));
    // Only the player configuration is requested, built from the item id; the video page itself is
    // never fetched.
    EXPECT_EQ(Server.Requests(), QList<QByteArray>{Player});
    EXPECT_EQ(Portal->Title(), QString::fromUtf8("Sch\xc3\xb6ne Aussicht"));
    // Each extension follows the link's suffix: .flv gives flv, .mp4 gives mp4.
    ExpectVideos(*Portal, {{vqNormal, "http://vid.example/n.flv", "flv"}, {vqHD, "http://vid.example/h.mp4", "mp4"}});
    EXPECT_EQ(Portal->BestQuality(), Portal->Videos(1));
    EXPECT_EQ(Portal->LowestQuality(), Portal->Videos(0));
    EXPECT_EQ(Portal->FindQuality(vqHD), Portal->Videos(1));
    // No vqHigh is found, because the "high" stream was listed as vqHD.
    EXPECT_EQ(Portal->FindQuality(vqHigh), nullptr);
}

// The item id is the last path segment up to its first '-': "xyz9-Folge-1" gives "xyz9" and
// "abc123-My-Title" gives "abc123".
TEST_F(WebVideoTest, SevenloadTakesTheItemIdFromTheLastPathSegment)
{
    const struct
    {
        const char *Url;
        QByteArray ItemId;
    } Cases[] = {
        {"http://en.sevenload.com/videos/abc123-My-Title", "abc123"},
        {"http://de.sevenload.com/sendungen/show/folgen/xyz9-Folge-1", "xyz9"},
    };
    auto *Portal = FindPortal<TSevenloadVideoPortal>(Cases[0].Url);
    ASSERT_NE(Portal, nullptr);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Url);
        Server.ClearRequests();
        Server.Serve("http://flash.sevenload.com/player?itemId=" + Case.ItemId,
                     PlayerConfig(Stream("normal", "http://vid.example/" + Case.ItemId + ".flv"), false), "text/xml");
        ASSERT_TRUE(Portal->SetURL(Case.Url));
        EXPECT_EQ(Server.Requests().size(), 1);
        // A configuration without a title still succeeds, with an empty title.
        EXPECT_TRUE(Portal->Title().isEmpty());
        ExpectVideos(*Portal, {{vqNormal, "http://vid.example/" + Case.ItemId + ".flv", "flv"}});
    }
}

TEST_F(WebVideoTest, SevenloadWithoutUsableStreamGivesNothing)
{
    const char Url[] = "http://en.sevenload.com/videos/abc123-Title";
    const QByteArray Player = "http://flash.sevenload.com/player?itemId=abc123";
    auto *Portal = FindPortal<TSevenloadVideoPortal>(Url);
    ASSERT_NE(Portal, nullptr);

    // Both streams are unusable: the one with a capital letter, and the one without an address. So
    // SetURL fails and no videos remain.
    Server.Serve(Player, PlayerConfig(Stream("High", "http://vid.example/h.mp4") + Stream("normal", QByteArray())),
                 "text/xml");
    EXPECT_FALSE(Portal->SetURL(Url));
    EXPECT_EQ(Portal->VideoCount(), 0);

    // A configuration without any item fails as well.
    Server.Serve(Player, "<playerconfig><playlists/></playerconfig>", "text/xml");
    EXPECT_FALSE(Portal->SetURL(Url));

    // The last segment has no "-": there is no item id and no page is read.
    Server.ClearRequests();
    // The last segment "abc123" has no '-', so SetURL fails before any request is made.
    EXPECT_FALSE(Portal->SetURL("http://en.sevenload.com/videos-x/abc123"));
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(WebVideoTest, OversizedPageIsNotRead)
{
    auto *Portal = FindPortal<TYouTubeVideoPortal>(WatchUrl);
    ASSERT_NE(Portal, nullptr);
    // About 33 MiB of padding after a valid page. The page is refused by size, with a PageError
    // saying "larger than". A page of just over 5 MiB is read to its end elsewhere in these tests.
    Server.Serve(WatchUrl, WatchPage("Clip", "22|C") + QByteArray(33 * 1024 * 1024, ' '));
    EXPECT_FALSE(Portal->SetURL(WatchUrl));
    EXPECT_TRUE(Portal->PageError().contains("larger than")) << qPrintable(Portal->PageError());
}
