// Fuzz harness for the media information report parser: the bytes are a report (either
// wording of the library), parsed as a whole, and its value texts parsed one by one.
#include "media/xMediaInfo.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString Text = QString::fromUtf8(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    static TxMediaInfo Reader;
    Reader.ParseReport(Lines);
    (void)FormatPlayTime(Reader.PlayTime());
    (void)FormatFrameRate(Reader.Video().FrameRate());
    (void)Reader.Video().Info();
    (void)Reader.Audio().Info();
    if (!std::isfinite(Reader.PlayTime()) || Reader.PlayTime() < 0 || !std::isfinite(Reader.Video().FrameRate()))
        std::abort();
    for (const QString &Line : Lines) {
        const QString Value = Line.section(QLatin1Char(':'), 1).trimmed();
        const double Days = ParseDuration(Value);
        if (!std::isfinite(Days) || Days < 0 || Days >= 1)
            std::abort(); // a duration is a time of day: 24 hours or more make it 0
        (void)ParseBitrate(Value);
        (void)FindValue(Lines, Line.left(8), 0);
    }
    return 0;
}
