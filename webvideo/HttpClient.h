#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>

// A small blocking HTTP client over the libcurl easy interface, used by the web video portals to
// read pages and download video files. Every call runs on the calling thread and may block until
// the transfer ends, fails or times out. Proxies come from the standard environment variables
// (http_proxy, https_proxy, no_proxy), as libcurl reads them for every transfer.
namespace Http {

// Time-outs of every transfer. A transfer that cannot connect within ConnectTimeoutMs fails, and
// so does one whose speed stays below LowSpeedLimitBytesPerSec for LowSpeedTimeSec seconds (a
// server that stops sending). A page read (Get) also ends after PageTimeoutMs in all, so that a
// server trickling a few bytes a second cannot hold it for ever; a download has no limit on its
// total duration, since videos can be large.
struct TTimeouts
{
    long ConnectTimeoutMs = 15000;
    long LowSpeedLimitBytesPerSec = 1;
    long LowSpeedTimeSec = 30;
    long PageTimeoutMs = 60000;
};

// The time-outs used by transfers started from now on (tests shorten them).
TTimeouts Timeouts();
void SetTimeouts(const TTimeouts &ATimeouts);

// While one lives on a thread, the page reads (Get) of that thread ask IsCancelled about once a
// second and at every piece of data; true stops the read, which then fails and sets Cancelled.
// Scopes nest; the innermost one counts.
class TPageCancelScope
{
public:
    explicit TPageCancelScope(std::function<bool()> AIsCancelled)
        : IsCancelled(std::move(AIsCancelled)), FOuter(Current)
    {
        Current = this;
    }
    ~TPageCancelScope() { Current = FOuter; }
    TPageCancelScope(const TPageCancelScope &) = delete;
    TPageCancelScope &operator=(const TPageCancelScope &) = delete;

    std::function<bool()> IsCancelled;
    bool Cancelled = false;
    static inline thread_local TPageCancelScope *Current = nullptr;

private:
    TPageCancelScope *FOuter;
};

// Reads the resource at Url into Body. False on failure, with a message naming the address and
// the reason in Error. An HTTP status of 400 or above is a failure, and so is a page larger
// than 32 MB or one that takes longer than PageTimeoutMs (see also TPageCancelScope).
bool Get(const QByteArray &Url, QByteArray &Body, QString &Error);

// Called while a download runs with the bytes received so far, the expected total (0 while
// unknown) and the HTTP status received so far (0 before the answer's status line).
// Setting Cancel to true aborts the download.
using TProgressFn = std::function<void(std::uint64_t Received, std::uint64_t Total, long HttpStatus, bool &Cancel)>;

// Downloads Url to the file FileName. The file is replaced only when the whole download
// succeeded; on failure or cancel an earlier file of that name is left untouched and no partial
// file remains. Cancelled is set when OnProgress aborted the transfer.
bool Download(const QByteArray &Url, const QString &FileName, const TProgressFn &OnProgress, QString &Error,
              bool *Cancelled = nullptr);

// Reads the resource at Url into Out as it arrives, at most MaxBytes of it: an answer that
// announces or delivers more fails, saying so, and so does an HTTP status of 400 or above. An
// https:// address is never redirected to anything but https://. Without a limit on the total
// duration (a stalled server still fails by the low-speed time-out). False with a message naming
// the address and the reason in Error; Out then holds what arrived so far.
bool Fetch(const QByteArray &Url, QIODevice &Out, qint64 MaxBytes, QString &Error);

} // namespace Http
