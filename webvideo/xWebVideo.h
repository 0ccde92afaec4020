#pragma once

#include "core/Events.h"

#include <QByteArray>
#include <QMutex>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Web video portals: a portal turns the address of a video page of one video-sharing service into
// direct links to the video file in the qualities the page offers; a TWebVideo downloads one of
// them. The portal manager finds the portal whose address pattern recognises an address.
//
// Threads: the manager is built on first use; Find, Create, SetURL and GetData run on the
// converter's worker thread. A portal instance returned by Find is shared by every later address
// of its service and is used by one conversion at a time; Create gives a conversion a portal of
// its own, so that conversions never wait for each other's page reads.

// Quality classes; a larger value is a better quality.
enum TVideoQuality { vqLow, vqNormal, vqHigh, vqHD };

// "Low", "Normal", "High", "HD".
QString VideoQualityName(TVideoQuality Quality);

// Progress of a download: Sender is the TWebVideo, Progress and ProgressMax the bytes received
// and expected (scaled down together when the size does not fit 32 bits; ProgressMax is 0 while
// the size is unknown), StatusCode the HTTP status received so far (0 before the answer) and
// StatusText the address being downloaded. Setting Cancel to true aborts the download.
using TDownloadProgressEvent = TEvent<void(void *Sender, quint32 Progress, quint32 ProgressMax, quint32 StatusCode,
                                           const QString &StatusText, bool &Cancel)>;

// Decodes the percent escapes of a URL component: "%" and two hexadecimal digits become that
// byte, "%%" becomes "%", "+" becomes a blank. A "%" followed by anything else raises
// EWebVideoError naming the (1-based) position of that "%" with a short excerpt around it.
QByteArray URLDecode(const QByteArray &Text);

// One downloadable video of a page.
class TWebVideo
{
public:
    TWebVideo(TVideoQuality Quality, const QByteArray &DirectLink, const QString &Extension);

    TVideoQuality Quality() const { return FQuality; }
    QString QualityName() const { return VideoQualityName(FQuality); }
    // The address of the video file.
    const QByteArray &DirectLink() const { return FDirectLink; }
    // The extension of the video file without the dot ("mp4", "flv").
    const QString &Extension() const { return FExtension; }
    // Why the last download failed; empty after a success.
    const QString &LastError() const { return FLastError; }

    // Downloads the video to AFileName, reporting progress to OnProgress (may be empty). Never
    // raises: a failure or cancel gives false with the reason in LastError, and leaves no partial
    // file (an earlier file of that name is kept).
    bool GetData(const QString &AFileName, const TDownloadProgressEvent &OnProgress);

private:
    QString FLastError;
    QByteArray FDirectLink;
    TVideoQuality FQuality = vqLow;
    QString FExtension;
};

// The reader of one service's pages. SetURL reads the page of an address and fills the video
// list and the title; both describe the last page read.
class TVideoPortal
{
public:
    TVideoPortal();
    virtual ~TVideoPortal();
    TVideoPortal(const TVideoPortal &) = delete;
    TVideoPortal &operator=(const TVideoPortal &) = delete;

    // Reads the page behind URL. True when the page gave a usable result; the videos of an
    // earlier address are discarded first. May raise an Exception for malformed page data.
    virtual bool SetURL(const QString &URL) = 0;

    // Asked while a page is read; true stops the read (PageCancelled then tells so).
    void SetCancelCheck(const std::function<bool()> &IsCancelled) { FIsCancelled = IsCancelled; }
    bool PageCancelled() const { return FPageCancelled; }

    int VideoCount() const { return int(FVideo.size()); }
    // The videos in the order found, 0-based; none outside the list. Valid until the next SetURL.
    TWebVideo *Videos(int Index) const;
    // The first video of the highest (lowest) quality; none for an empty list.
    TWebVideo *BestQuality() const;
    TWebVideo *LowestQuality() const;
    // The first video of quality Q, or none.
    TWebVideo *FindQuality(TVideoQuality Q) const;

    const QString &Title() const { return FTitle; }
    // Why the last page could not be read (address and reason); empty when it was read.
    const QString &PageError() const { return FPageError; }

protected:
    // Empties the video list, the title and the page error (the start of every SetURL).
    void ClearResult();
    TWebVideo *AddVideo(TVideoQuality Quality, const QByteArray &DirectLink, const QString &Extension);
    // The body of the page at URL with its lines joined by CR LF; empty when it cannot be read
    // (the reason is kept in PageError).
    QByteArray GetPage(const QString &URL);
    // The text MatchRegEx searches.
    void SetSubject(const QString &Subject) { FSubject = Subject; }
    // Compiles Pattern (ungreedy) into the portal's matcher and searches the subject. No match:
    // false and an empty Found. A match: true, and in Found the text of group SubIndex, or the
    // whole match when the pattern has no group.
    bool MatchRegEx(const QString &Pattern, QString &Found, int SubIndex = 1);

    std::vector<std::unique_ptr<TWebVideo>> FVideo;
    QString FTitle;
    QRegularExpression FRegEx;

private:
    QString FSubject;
    QString FPageError;
    std::function<bool()> FIsCancelled;
    bool FPageCancelled = false;
};

// A portal class: makes a new instance of one portal type.
using TVideoPortalClass = std::unique_ptr<TVideoPortal> (*)();

template <typename T> std::unique_ptr<TVideoPortal> NewPortal()
{
    return std::make_unique<T>();
}

// The registrations of the portal classes, tried in the order they were registered.
class TVideoPortalManager
{
public:
    TVideoPortalManager();
    ~TVideoPortalManager();

    // Appends a registration; RegExp (case-sensitive, greedy, may match anywhere in an address)
    // is compiled once here. An invalid expression raises an Exception.
    void RegisterPortal(TVideoPortalClass PortalClass, const QString &RegExp);

    // The portal of the first registration whose expression matches URL, created at its first
    // match and reused afterwards; none when no expression matches.
    TVideoPortal *Find(const QString &URL);
    // A new portal of the first registration whose expression matches URL, owned by the
    // caller; none when no expression matches.
    std::unique_ptr<TVideoPortal> Create(const QString &URL);

private:
    struct TRegistration
    {
        TVideoPortalClass PortalClass = nullptr;
        std::unique_ptr<TVideoPortal> Portal;
        QRegularExpression RegEx;
    };
    std::vector<TRegistration> FList;
    QMutex FLock;
};

// The process's portal manager, made on first use with the Vimeo, YouTube and Sevenload portals
// registered in that order. It lives until the process ends.
TVideoPortalManager &VideoPortalManager();
