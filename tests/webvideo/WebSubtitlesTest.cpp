// Subtitles from a site: which languages are asked for, and how a site's SubRip or WebVTT file is
// checked and written again as plain SubRip.
#include "webvideo/WebSubtitles.h"

#include <gtest/gtest.h>

// The expected lists turn a program locale such as "pt_BR" into "pt-BR", then the bare language
// "pt", then "en". "en" always comes last and only once. "C", the empty string, and names holding
// '/', '.' or ',' give only "en".
TEST(WebSubtitles, LanguagesMostWantedFirst)
{
    const struct
    {
        const char *Program;
        QStringList Wanted;
    } Cases[] = {
        {"de", {"de", "en"}},
        {"pt_BR", {"pt-BR", "pt", "en"}},
        {"en_US", {"en-US", "en"}},
        {"en", {"en"}},
        {"", {"en"}},
        {"C", {"en"}},
        {"../fr", {"en"}},
        {"de,.*", {"en"}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Program);
        EXPECT_EQ(WebSubtitleLanguages(QString::fromUtf8(Case.Program)), Case.Wanted);
    }
}

// Expected for WebVTT: the header, NOTE and STYLE blocks, cue names and cue settings are dropped,
// and so are voice, class, timestamp and script tags, while <i> stays. Entities are decoded and
// times widen to hh:mm:ss,mmm. Expected for SubRip: entities stay as written, <b> stays and font
// tags go, ESC is dropped but the text after it stays, and backwards and empty cues are dropped
// with renumbering. The binary case passes length 36 so its NUL byte stays in the data.
TEST(WebSubtitles, SiteFilesBecomePlainSubRip)
{
    const struct
    {
        const char *Name;
        QByteArray Data;
        const char *Format;
        std::optional<QByteArray> SubRip;
    } Cases[] = {
        {"WebVTT with header, note, style, cue names, settings, markup and references",
         "\xEF\xBB\xBFWEBVTT - a title\r\nKind: captions\r\n\r\nNOTE made by hand\r\n\r\nSTYLE\r\n::cue { color: red "
         "}\r\n"
         "\r\nintro\r\n00:01.500 --> 00:03.000 align:start position:10%\r\n<v Bob>Hello &amp; <i>welcome</i></v>\r\n"
         "<c.yellow>second</c> line &lt;3&gt; &#x263A;\r\n\r\n1:02:03.004 --> 1:02:04.000\r\n<00:00:01.000>Late "
         "<script>x</script>\r\n",
         "vtt",
         QByteArray("1\n00:00:01,500 --> 00:00:03,000\nHello & <i>welcome</i>\nsecond line <3> \xE2\x98\xBA\n\n"
                    "2\n01:02:03,004 --> 01:02:04,000\nLate x\n\n")},
        {"SubRip is read cue by cue: empty and backwards cues dropped, control characters removed",
         "1\n00:00:00,000 --> 00:00:01,000\n<b>Bold</b> <font color=\"red\">red</font>\x1b[31m\n\n"
         "2\n00:00:05,000 --> 00:00:04,000\nbackwards\n\n3\n00:00:06,000 --> 00:00:07,000\n\n"
         "4\n00:00:08,000 --> 00:00:09,000\nA &amp; B\n",
         "SRT",
         QByteArray("1\n00:00:00,000 --> 00:00:01,000\n<b>Bold</b> red[31m\n\n"
                    "2\n00:00:08,000 --> 00:00:09,000\nA &amp; B\n\n")},
        {"an error page under a subtitle name", "<html><body>404 Not Found</body></html>", "vtt", std::nullopt},
        {"a SubRip name without a single cue", "<html><body>00:00:01,000</body></html>", "srt", std::nullopt},
        {"a format that is not converted", "<tt><body><p begin=\"0s\" end=\"1s\">x</p></body></tt>", "ttml",
         std::nullopt},
        {"binary data", QByteArray("1\n00:00:00,000 --> 00:00:01,000\nx\0y\n", 36), "srt", std::nullopt},
        {"text that is not UTF-8", "1\n00:00:00,000 --> 00:00:01,000\nf\xFC\x72 alle\n", "srt", std::nullopt},
        {"over the size limit", "1\n00:00:00,000 --> 00:00:01,000\n" + QByteArray(MaxWebSubtitleBytes, 'x') + "\n",
         "srt", std::nullopt},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::optional<QByteArray> SubRip = SubRipOfSiteSubtitles(Case.Data, QString::fromUtf8(Case.Format));
        // Checking has_value with ASSERT first keeps both dereferences below from running when
        // either side has no value.
        ASSERT_EQ(SubRip.has_value(), Case.SubRip.has_value());
        if (SubRip) {
            // Compared as std::string so that gtest prints the two texts readably when they
            // differ.
            EXPECT_EQ(SubRip->toStdString(), Case.SubRip->toStdString());
        }
    }
}
