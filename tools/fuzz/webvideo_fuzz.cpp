// Fuzz harness for what the web video portals read from outside: the first byte picks the
// reader (percent decoding, the YouTube watch page with its format map, the Vimeo clip
// description, the Sevenload player configuration), the rest is the text it gets. Pages come
// from the harness's own HTTP stand-in, never from the network.
#include "webvideo/HttpClient.h"
#include "webvideo/WebVideoSevenload.h"
#include "webvideo/WebVideoVimeo.h"
#include "webvideo/WebVideoYouTube.h"
#include "webvideo/xWebVideo.h"

#include "foundation/Exceptions.h"

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray ThePage;

} // namespace

// The HTTP client seen by the portals: every page is the fuzz input, every download fails.
namespace Http {

TTimeouts Timeouts()
{
    return TTimeouts();
}

void SetTimeouts(const TTimeouts &) {}

bool Get(const QByteArray &, QByteArray &Body, QString &Error)
{
    Body = ThePage;
    Error.clear();
    return true;
}

bool Download(const QByteArray &, const QString &, const TProgressFn &, QString &Error, bool *Cancelled)
{
    Error = QStringLiteral("no downloads while fuzzing");
    if (Cancelled)
        *Cancelled = false;
    return false;
}

} // namespace Http

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const QByteArray Input(reinterpret_cast<const char *>(Data) + 1, qsizetype(Size - 1));
    static TYouTubeVideoPortal YouTube;
    static TVimeoVideoPortal Vimeo;
    static TSevenloadVideoPortal Sevenload;
    try {
        switch (Data[0] % 4) {
        case 0: {
            const QByteArray Decoded = URLDecode(Input);
            if (Decoded.size() > Input.size())
                std::abort(); // decoding never grows the text
            break;
        }
        case 1:
            ThePage = Input;
            YouTube.SetURL(QStringLiteral("http://www.youtube.com/watch?v=abc"));
            break;
        case 2:
            ThePage = Input;
            Vimeo.SetURL(QStringLiteral("http://vimeo.com/12345"));
            break;
        default:
            ThePage = Input;
            Sevenload.SetURL(QStringLiteral("http://de.sevenload.com/videos/abc12-title"));
            break;
        }
    } catch (const Exception &E) {
        // Malformed page data is reported by an exception with a short message.
        if (E.Message().size() > 4096)
            std::abort();
    }
    for (TVideoPortal *P : {static_cast<TVideoPortal *>(&YouTube), static_cast<TVideoPortal *>(&Vimeo),
                            static_cast<TVideoPortal *>(&Sevenload)})
        for (int i = 0; i < P->VideoCount(); ++i)
            (void)P->Videos(i)->DirectLink();
    return 0;
}
