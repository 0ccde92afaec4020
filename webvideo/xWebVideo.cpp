/*
 * Turns the addresses of video pages into downloadable videos. VideoPortalManager keeps an ordered
 * list of address patterns with portal classes, and the first pattern that matches picks the
 * portal: Find hands out one instance per registration, made at its first match, while Create
 * makes a fresh instance each time. A portal reads a page through GetPage, searches it with
 * MatchRegEx and records its findings with AddVideo. Each TWebVideo then downloads its link,
 * passing progress to the caller scaled to 32-bit figures. The manager's lock guards the
 * registration list and the lazily made instances.
 */
#include "webvideo/xWebVideo.h"

#include "foundation/Exceptions.h"
#include "webvideo/HttpClient.h"
#include "webvideo/WebVideoDownload.h"
#include "webvideo/WebVideoSevenload.h"
#include "webvideo/WebVideoVimeo.h"
#include "webvideo/WebVideoYouTube.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <limits>

QString VideoQualityName(TVideoQuality Quality)
{
    switch (Quality) {
    case vqLow:
        return QStringLiteral("Low");
    case vqNormal:
        return QStringLiteral("Normal");
    case vqHigh:
        return QStringLiteral("High");
    case vqHD:
        return QStringLiteral("HD");
    }
    // Reached only for a value outside the enumeration, since every case returns.
    return QString();
}

namespace {

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace

QByteArray URLDecode(const QByteArray &Text)
{
    QByteArray Result;
    Result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char C = Text[i];
        if (C == '+') {
            Result += ' ';
        } else if (C != '%') {
            Result += C;
        } else if (i + 1 < Text.size() && Text[i + 1] == '%') {
            Result += '%';
            ++i;
        } else {
            // A digit past the end counts as invalid, so a text ending in "%4" raises rather than
            // reading beyond it.
            const int Hi = i + 1 < Text.size() ? HexDigit(Text[i + 1]) : -1;
            const int Lo = i + 2 < Text.size() ? HexDigit(Text[i + 2]) : -1;
            if (Hi < 0 || Lo < 0) {
                // The text can be a whole page entry of megabytes: the message shows only a
                // few characters around the escape.
                const qsizetype From = qMax<qsizetype>(0, i - 16);
                QString Excerpt = QString::fromUtf8(Text.mid(From, 40));
                Excerpt.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral("?"));
                throw EWebVideoError(
                    QStringLiteral("Invalid URL escape at position %1 in the video page (near \"%2%3%4\")")
                        .arg(i + 1)
                        .arg(From > 0 ? QStringLiteral("...") : QString(), Excerpt,
                             From + 40 < Text.size() ? QStringLiteral("...") : QString()));
            }
            // For example "%2F" gives Hi 2 and Lo 15, so 2*16+15 = 47, the byte "/".
            Result += char(Hi * 16 + Lo);
            // Skips the two digits; the loop's own ++i then moves past the second one.
            i += 2;
        }
    }
    return Result;
}

// --- TWebVideo ---

TWebVideo::TWebVideo(TVideoQuality Quality, const QByteArray &DirectLink, const QString &Extension)
    : FDirectLink(DirectLink), FQuality(Quality), FExtension(Extension)
{
}

bool TWebVideo::GetData(const QString &AFileName, const TDownloadProgressEvent &OnProgress)
{
    FLastError.clear();
    const QString Address = QString::fromUtf8(FDirectLink);
    Http::TProgressFn Forward;
    if (OnProgress) {
        // The lambda captures this call's locals by reference, so it is valid only while GetData
        // runs.
        Forward = [&](std::uint64_t Received, std::uint64_t Total, long HttpStatus, bool &Cancel) {
            // Both figures shrink together until they fit the event's 32-bit arguments.
            while (Total > std::numeric_limits<quint32>::max() || Received > std::numeric_limits<quint32>::max()) {
                // Halving both keeps their ratio: a 6 GiB Total of 6442450944 becomes 3221225472
                // after one shift, and Received is halved with it.
                Total >>= 1;
                Received >>= 1;
            }
            // A negative status is passed on as 0.
            OnProgress(this, quint32(Received), quint32(Total), quint32(qMax(HttpStatus, 0L)), Address, Cancel);
        };
    }
    QString Error;
    if (!Http::Download(FDirectLink, AFileName, Forward, Error)) {
        FLastError = Error;
        return false;
    }
    // A download reported as successful still fails when no file exists afterwards.
    if (!QFileInfo::exists(AFileName)) {
        FLastError = QStringLiteral("Error downloading file");
        return false;
    }
    return true;
}

// --- TVideoPortal ---

TVideoPortal::TVideoPortal() : FRegEx(QString(), QRegularExpression::InvertedGreedinessOption) {}

TVideoPortal::~TVideoPortal() = default;

TWebVideo *TVideoPortal::Videos(int Index) const
{
    if (Index < 0 || Index >= VideoCount())
        return nullptr;
    return FVideo[size_t(Index)].get();
}

TWebVideo *TVideoPortal::BestQuality() const
{
    TWebVideo *Best = nullptr;
    for (const auto &Video : FVideo)
        if (!Best || Video->Quality() > Best->Quality())
            Best = Video.get();
    return Best;
}

TWebVideo *TVideoPortal::LowestQuality() const
{
    TWebVideo *Lowest = nullptr;
    for (const auto &Video : FVideo)
        if (!Lowest || Video->Quality() < Lowest->Quality())
            Lowest = Video.get();
    return Lowest;
}

TWebVideo *TVideoPortal::FindQuality(TVideoQuality Q) const
{
    for (const auto &Video : FVideo)
        if (Video->Quality() == Q)
            return Video.get();
    return nullptr;
}

void TVideoPortal::ClearResult()
{
    FVideo.clear();
    FTitle.clear();
    FPageError.clear();
}

TWebVideo *TVideoPortal::AddVideo(TVideoQuality Quality, const QByteArray &DirectLink, const QString &Extension)
{
    FVideo.push_back(std::make_unique<TWebVideo>(Quality, DirectLink, Extension));
    return FVideo.back().get();
}

QByteArray TVideoPortal::GetPage(const QString &URL)
{
    QByteArray Body;
    FPageError.clear();
    FPageCancelled = false;
    Http::TPageCancelScope Scope(FIsCancelled);
    const bool Read = Http::Get(URL.toUtf8(), Body, FPageError);
    // Taken from the scope after the read, whether the read succeeded or not, so PageCancelled
    // always describes this page.
    FPageCancelled = Scope.Cancelled;
    if (!Read)
        return QByteArray();
    // Every line ends with CR LF, whatever line breaks the server sent.
    QByteArray Page;
    // The extra 1/32 leaves room for line feeds that grow into two bytes, and the 2 for a final CR
    // LF.
    Page.reserve(Body.size() + Body.size() / 32 + 2);
    for (qsizetype i = 0; i < Body.size(); ++i) {
        const char C = Body[i];
        if (C == '\r' || C == '\n') {
            Page += "\r\n";
            // A CR LF pair becomes a single CR LF, and a lone CR or LF becomes CR LF as well:
            // "a\rb\nc" turns into "a\r\nb\r\nc\r\n".
            if (C == '\r' && i + 1 < Body.size() && Body[i + 1] == '\n')
                ++i;
        } else {
            Page += C;
        }
    }
    // An empty body stays empty rather than becoming a lone CR LF.
    if (!Page.isEmpty() && !Page.endsWith("\r\n"))
        Page += "\r\n";
    return Page;
}

bool TVideoPortal::MatchRegEx(const QString &Pattern, QString &Found, int SubIndex)
{
    Found.clear();
    FRegEx.setPattern(Pattern);
    // The options are set again on every call, so the search is ungreedy whatever a subclass left
    // in the protected FRegEx.
    FRegEx.setPatternOptions(QRegularExpression::InvertedGreedinessOption);
    if (!FRegEx.isValid())
        return false;
    const QRegularExpressionMatch Match = FRegEx.match(FSubject);
    if (!Match.hasMatch())
        return false;
    // A SubIndex beyond the pattern's groups gives an empty Found, while the result is still true.
    Found = FRegEx.captureCount() == 0 ? Match.captured(0) : Match.captured(SubIndex);
    return true;
}

// --- TVideoPortalManager ---

TVideoPortalManager::TVideoPortalManager() = default;

TVideoPortalManager::~TVideoPortalManager() = default;

void TVideoPortalManager::RegisterPortal(TVideoPortalClass PortalClass, const QString &RegExp)
{
    TRegistration Registration;
    Registration.PortalClass = PortalClass;
    Registration.RegEx.setPattern(RegExp);
    if (!Registration.RegEx.isValid())
        throw Exception(
            QStringLiteral("Invalid address pattern \"%1\": %2").arg(RegExp, Registration.RegEx.errorString()));
    // Compiles the pattern now, before the lock is taken, so a later match does not do it.
    Registration.RegEx.optimize();
    QMutexLocker Guard(&FLock);
    FList.push_back(std::move(Registration));
}

TVideoPortal *TVideoPortalManager::Find(const QString &URL)
{
    QMutexLocker Guard(&FLock);
    for (TRegistration &Registration : FList) {
        if (!Registration.RegEx.match(URL).hasMatch())
            continue;
        // The instance is owned through a pointer, so the address handed out stays valid when a
        // later RegisterPortal grows FList.
        if (!Registration.Portal)
            Registration.Portal = Registration.PortalClass();
        return Registration.Portal.get();
    }
    return nullptr;
}

std::unique_ptr<TVideoPortal> TVideoPortalManager::Create(const QString &URL)
{
    TVideoPortalClass PortalClass = nullptr;
    {
        QMutexLocker Guard(&FLock);
        for (const TRegistration &Registration : FList)
            if (Registration.RegEx.match(URL).hasMatch()) {
                PortalClass = Registration.PortalClass;
                break;
            }
    }
    return PortalClass ? PortalClass() : nullptr;
}

TVideoPortalManager &VideoPortalManager()
{
    // The portal modules register in this order, which is the order Find tries them.
    struct TProcessManager : TVideoPortalManager
    {
        TProcessManager()
        {
            RegisterVimeoPortal(*this);
            RegisterYouTubePortal(*this);
            RegisterSevenloadPortal(*this);
        }
    };
    // As a function-local static it is built once, even when several threads make the first call
    // together, and the three portals are registered only then.
    static TProcessManager Manager;
    return Manager;
}
