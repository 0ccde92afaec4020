/*
 * Runs blocking libcurl transfers of three kinds: Get reads a page into memory, Fetch streams a
 * size-limited body into a QIODevice, and Download writes to a file that appears only when the
 * transfer succeeds. Each gets its handle from NewHandle, which applies the shared redirect,
 * time-out and protocol settings taken from the process-wide timeouts. Each then attaches its own
 * state struct as user data for the write and progress callbacks. A callback that stops a transfer
 * records why (too large, write failed, cancelled) in that state, and the caller turns either that
 * flag or curl's code into a message, using Reason for the latter. The timeouts are guarded by a
 * mutex, so any thread may read or change them.
 */
#include "webvideo/HttpClient.h"

#include <QSaveFile>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace Http {

namespace {

// A handle copies the timeouts when it is created, so a change affects only transfers started
// afterwards.
std::mutex TimeoutsLock;
TTimeouts CurrentTimeouts;

// curl_global_init is not thread-safe; run it once before the first transfer of the process.
void InitCurl()
{
    static std::once_flag Once;
    // call_once makes concurrent first transfers wait until the initialization is done; its result
    // is not checked.
    std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter
{
    // Holding the handle in a unique_ptr with this deleter cleans it up on every return path.
    void operator()(CURL *Handle) const { curl_easy_cleanup(Handle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;

// A handle with the settings every transfer shares: redirects, time-outs, HTTP(S) only (the
// address of a video comes from a web page and must not reach local files or other schemes).
TCurlHandle NewHandle(const QByteArray &Url, char *ErrorBuffer)
{
    InitCurl();
    TCurlHandle Handle(curl_easy_init());
    // A null handle is passed back, and each caller reports that the HTTP client could not be
    // started.
    if (!Handle)
        return Handle;
    const TTimeouts T = Timeouts();
    CURL *H = Handle.get();
    curl_easy_setopt(H, CURLOPT_URL, Url.constData());
    // curl writes into ErrorBuffer during the transfer, so each caller keeps the buffer on its
    // stack until Reason has read it.
    curl_easy_setopt(H, CURLOPT_ERRORBUFFER, ErrorBuffer);
    // Stops curl from using signals, which matters when transfers run on several threads.
    curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(H, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(H, CURLOPT_MAXREDIRS, 10L);
    // Makes a status of 400 or above end the transfer with CURLE_HTTP_RETURNED_ERROR, so an error
    // page is never kept as data.
    curl_easy_setopt(H, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT_MS, T.ConnectTimeoutMs);
    // A transfer slower than LowSpeedLimitBytesPerSec for LowSpeedTimeSec seconds is aborted. Only
    // Get adds an overall time limit.
    curl_easy_setopt(H, CURLOPT_LOW_SPEED_LIMIT, T.LowSpeedLimitBytesPerSec);
    curl_easy_setopt(H, CURLOPT_LOW_SPEED_TIME, T.LowSpeedTimeSec);
    curl_easy_setopt(H, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64) TarsierVideoConverter/1.0");
#if LIBCURL_VERSION_NUM >= 0x075500
    // The same limit applies to redirect targets, so a redirect cannot lead to another scheme
    // either.
    curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(H, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(H, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(H, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    return Handle;
}

// The reason of a failed transfer, in words a user can act on.
QString Reason(CURL *Handle, CURLcode Code, const char *ErrorBuffer)
{
    // For example, a 404 answer gives "the server answered with HTTP status 404".
    if (Code == CURLE_HTTP_RETURNED_ERROR) {
        long Status = 0;
        curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &Status);
        return QStringLiteral("the server answered with HTTP status %1").arg(Status);
    }
    if (Code == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("the download was cancelled");
    if (Code == CURLE_OPERATION_TIMEDOUT)
        return QStringLiteral("the transfer timed out (%1)").arg(QString::fromUtf8(ErrorBuffer));
    // curl's detailed text is preferred; the generic text for the code is used only when the
    // buffer is empty.
    if (ErrorBuffer[0])
        return QString::fromUtf8(ErrorBuffer);
    return QString::fromUtf8(curl_easy_strerror(Code));
}

// Pages are read into memory; anything larger than this is not a page the portals can use.
constexpr qsizetype MaxPageBytes = 32 * 1024 * 1024;

struct TPageState
{
    QByteArray Body;
    bool TooLarge = false;
    // Cancel is the scope that was current when Get started; it may be null.
    TPageCancelScope *Cancel = nullptr;
};

// curl calls this repeatedly during the transfer. Cancelled latches so IsCancelled is not called
// again once it has said yes, and the nonzero return aborts the transfer with
// CURLE_ABORTED_BY_CALLBACK.
int PageProgress(void *User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    TPageCancelScope *Cancel = static_cast<TPageState *>(User)->Cancel;
    if (Cancel && !Cancel->Cancelled && Cancel->IsCancelled && Cancel->IsCancelled())
        Cancel->Cancelled = true;
    return Cancel && Cancel->Cancelled ? 1 : 0;
}

size_t AppendToBuffer(char *Data, size_t Size, size_t Count, void *User)
{
    auto *State = static_cast<TPageState *>(User);
    const qsizetype Len = qsizetype(Size * Count);
    // The test comes before the append, so Body never exceeds the limit: with 10 bytes left, a 16
    // KiB chunk is refused whole.
    if (State->Body.size() + Len > MaxPageBytes) {
        State->TooLarge = true;
        return 0; // makes curl stop with a write error
    }
    State->Body.append(Data, Len);
    return Size * Count;
}

struct TDownloadState
{
    QSaveFile *File = nullptr;
    const TProgressFn *OnProgress = nullptr;
    CURL *Handle = nullptr;
    bool Cancelled = false;
    bool WriteFailed = false;
};

size_t WriteToFile(char *Data, size_t Size, size_t Count, void *User)
{
    auto *State = static_cast<TDownloadState *>(User);
    const qint64 Len = qint64(Size * Count);
    // A short write counts as a failure; returning a count other than Size * Count makes curl stop
    // with a write error.
    if (State->File->write(Data, Len) != Len) {
        State->WriteFailed = true;
        return 0; // makes curl stop with a write error
    }
    return Size * Count;
}

int Progress(void *User, curl_off_t DownloadTotal, curl_off_t DownloadNow, curl_off_t, curl_off_t)
{
    auto *State = static_cast<TDownloadState *>(User);
    // Without a listener the transfer is never cancelled here.
    if (!State->OnProgress || !*State->OnProgress)
        return 0;
    long Status = 0;
    curl_easy_getinfo(State->Handle, CURLINFO_RESPONSE_CODE, &Status);
    bool Cancel = false;
    (*State->OnProgress)(std::uint64_t(qMax<curl_off_t>(DownloadNow, 0)),
                         std::uint64_t(qMax<curl_off_t>(DownloadTotal, 0)), Status, Cancel);
    if (Cancel)
        State->Cancelled = true;
    return Cancel ? 1 : 0;
}

struct TFetchState
{
    QIODevice *Out = nullptr;
    qint64 MaxBytes = 0;
    qint64 Received = 0;
    bool TooLarge = false;
    bool WriteFailed = false;
};

size_t WriteLimited(char *Data, size_t Size, size_t Count, void *User)
{
    auto *State = static_cast<TFetchState *>(User);
    const qint64 Len = qint64(Size * Count);
    // A chunk that would cross the limit is refused whole, so Out receives at most MaxBytes.
    if (State->Received + Len > State->MaxBytes) {
        State->TooLarge = true;
        return 0;
    }
    if (State->Out->write(Data, Len) != Len) {
        State->WriteFailed = true;
        return 0;
    }
    State->Received += Len;
    return Size * Count;
}

// Stops an answer whose announced length is already over the limit before its body arrives.
int FetchProgress(void *User, curl_off_t DownloadTotal, curl_off_t, curl_off_t, curl_off_t)
{
    auto *State = static_cast<TFetchState *>(User);
    // DownloadTotal is 0 while the length is unknown, so only an announced length triggers this;
    // WriteLimited still bounds bodies that announce none.
    if (DownloadTotal > State->MaxBytes) {
        State->TooLarge = true;
        return 1;
    }
    return 0;
}

} // namespace

TTimeouts Timeouts()
{
    std::lock_guard Guard(TimeoutsLock);
    return CurrentTimeouts;
}

void SetTimeouts(const TTimeouts &ATimeouts)
{
    std::lock_guard Guard(TimeoutsLock);
    CurrentTimeouts = ATimeouts;
}

bool Get(const QByteArray &Url, QByteArray &Body, QString &Error)
{
    // Both outputs are cleared first, so a failed read leaves them empty.
    Body.clear();
    Error.clear();
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    TCurlHandle Handle = NewHandle(Url, ErrorBuffer);
    if (!Handle) {
        Error =
            QStringLiteral("Could not read \"%1\": the HTTP client could not be started").arg(QString::fromUtf8(Url));
        return false;
    }
    curl_easy_setopt(Handle.get(), CURLOPT_ACCEPT_ENCODING, ""); // any compression curl can decode
    TPageState State;
    // TPageCancelScope::Current is read once, here; the progress callback uses only this pointer.
    State.Cancel = TPageCancelScope::Current;
    curl_easy_setopt(Handle.get(), CURLOPT_WRITEFUNCTION, &AppendToBuffer);
    curl_easy_setopt(Handle.get(), CURLOPT_WRITEDATA, &State);
    // Only page reads have an overall time limit; Fetch and Download rely on the low-speed limit.
    curl_easy_setopt(Handle.get(), CURLOPT_TIMEOUT_MS, Timeouts().PageTimeoutMs);
    curl_easy_setopt(Handle.get(), CURLOPT_XFERINFOFUNCTION, &PageProgress);
    curl_easy_setopt(Handle.get(), CURLOPT_XFERINFODATA, &State);
    // Without NOPROGRESS set to 0, curl never calls the progress callback, so neither cancelling
    // nor the checks in it would take effect.
    curl_easy_setopt(Handle.get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode Code = curl_easy_perform(Handle.get());
    if (Code != CURLE_OK) {
        // TooLarge is checked first because curl itself reports only a generic write error. With
        // the 32 MiB limit the message says 32 MB.
        const QString Why = State.TooLarge ? QStringLiteral("the page is larger than %1 MB").arg(MaxPageBytes >> 20)
                                           : Reason(Handle.get(), Code, ErrorBuffer);
        Error = QStringLiteral("Could not read \"%1\": %2").arg(QString::fromUtf8(Url), Why);
        return false;
    }
    Body = std::move(State.Body);
    return true;
}

bool Fetch(const QByteArray &Url, QIODevice &Out, qint64 MaxBytes, QString &Error)
{
    Error.clear();
    const QString Address = QString::fromUtf8(Url);
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    TCurlHandle Handle = NewHandle(Url, ErrorBuffer);
    if (!Handle) {
        Error = QStringLiteral("Could not download \"%1\": the HTTP client could not be started").arg(Address);
        return false;
    }
    // An https address may redirect only to https, never down to plain http.
    if (Url.startsWith("https://")) {
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(Handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
        curl_easy_setopt(Handle.get(), CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTPS));
#endif
    }
    TFetchState State;
    State.Out = &Out;
    State.MaxBytes = MaxBytes;
    curl_easy_setopt(Handle.get(), CURLOPT_WRITEFUNCTION, &WriteLimited);
    curl_easy_setopt(Handle.get(), CURLOPT_WRITEDATA, &State);
    curl_easy_setopt(Handle.get(), CURLOPT_XFERINFOFUNCTION, &FetchProgress);
    curl_easy_setopt(Handle.get(), CURLOPT_XFERINFODATA, &State);
    curl_easy_setopt(Handle.get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode Code = curl_easy_perform(Handle.get());
    if (Code == CURLE_OK)
        return true;
    QString Why;
    if (State.TooLarge)
        Why = QStringLiteral("the file is larger than %1 MB").arg(double(MaxBytes) / (1024 * 1024), 0, 'g', 3);
    else if (State.WriteFailed)
        Why = QStringLiteral("cannot write the file (%1)").arg(Out.errorString());
    else
        Why = Reason(Handle.get(), Code, ErrorBuffer);
    Error = QStringLiteral("Could not download \"%1\": %2").arg(Address, Why);
    return false;
}

bool Download(const QByteArray &Url, const QString &FileName, const TProgressFn &OnProgress, QString &Error,
              bool *Cancelled)
{
    Error.clear();
    // Cancelled is optional; when given, it tells a user cancel apart from other failures.
    if (Cancelled)
        *Cancelled = false;
    const QString Address = QString::fromUtf8(Url);
    // The data goes to a temporary file beside FileName that replaces it only on success.
    QSaveFile File(FileName);
    // Without the direct-write fallback, open fails when no temporary file can be made, so a
    // partial download never sits under FileName.
    File.setDirectWriteFallback(false);
    if (!File.open(QIODevice::WriteOnly)) {
        Error = QStringLiteral("Could not download \"%1\": cannot create \"%2\" (%3)")
                    .arg(Address, FileName, File.errorString());
        return false;
    }
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    TCurlHandle Handle = NewHandle(Url, ErrorBuffer);
    if (!Handle) {
        File.cancelWriting();
        Error = QStringLiteral("Could not download \"%1\": the HTTP client could not be started").arg(Address);
        return false;
    }
    TDownloadState State;
    State.File = &File;
    State.OnProgress = &OnProgress;
    State.Handle = Handle.get();
    curl_easy_setopt(Handle.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(Handle.get(), CURLOPT_WRITEDATA, &State);
    curl_easy_setopt(Handle.get(), CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(Handle.get(), CURLOPT_XFERINFODATA, &State);
    curl_easy_setopt(Handle.get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode Code = curl_easy_perform(Handle.get());
    // This is set before the error check so that a cancel aborted by the progress callback is
    // reported as such.
    if (Cancelled)
        *Cancelled = State.Cancelled;
    if (Code != CURLE_OK) {
        const QString Why = State.WriteFailed
                                ? QStringLiteral("cannot write \"%1\" (%2)").arg(FileName, File.errorString())
                                : Reason(Handle.get(), Code, ErrorBuffer);
        // Discarding the temporary file leaves any earlier file named FileName untouched.
        File.cancelWriting();
        Error = QStringLiteral("Could not download \"%1\": %2").arg(Address, Why);
        return false;
    }
    // A final notification with the whole size, so a listener always sees the end.
    if (OnProgress) {
        curl_off_t Size = 0;
        curl_easy_getinfo(Handle.get(), CURLINFO_SIZE_DOWNLOAD_T, &Size);
        long Status = 0;
        curl_easy_getinfo(Handle.get(), CURLINFO_RESPONSE_CODE, &Status);
        bool Cancel = false;
        // Passing the downloaded size as both the current and the total value marks completion.
        OnProgress(std::uint64_t(Size), std::uint64_t(Size), Status, Cancel);
        // A cancel at this last step still discards the complete data.
        if (Cancel) {
            if (Cancelled)
                *Cancelled = true;
            File.cancelWriting();
            Error = QStringLiteral("Could not download \"%1\": the download was cancelled").arg(Address);
            return false;
        }
    }
    // commit replaces FileName with the temporary file; if that fails the download counts as
    // failed even though every byte arrived.
    if (!File.commit()) {
        Error = QStringLiteral("Could not download \"%1\": cannot write \"%2\" (%3)")
                    .arg(Address, FileName, File.errorString());
        return false;
    }
    return true;
}

} // namespace Http
