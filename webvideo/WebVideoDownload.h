#pragma once

#include "foundation/Exceptions.h"

#include <QString>

#include <functional>

// A web video could not be found or downloaded; the message says which address and why.
class EWebVideoError : public Exception
{
public:
    using Exception::Exception;
};

// The download was aborted by the progress callback.
class EWebVideoCancelled : public EWebVideoError
{
public:
    using EWebVideoError::EWebVideoError;
};

// Progress of a web video download in percent (0 to 100, rounded half away from zero; 0 while the
// size is unknown). Setting Cancel to true aborts the download. Called on the downloading thread,
// also while no data arrives, so a cancel is seen promptly.
using TWebVideoProgress = std::function<void(int Percent, bool &Cancel)>;

// Fetches the video of a portal page: finds the portal whose address pattern recognises Url,
// reads the page, picks the video (the one with index QualityIndex when it is a valid index,
// otherwise the best quality) and downloads it into DestFolder (created when missing) under a
// new unique name ending in the video's extension, which never replaces an existing file.
// Returns the path of the downloaded file; the caller owns it and deletes it when done.
//
// Raises EWebVideoError when no portal recognises the address, the page cannot be read or offers
// no video, or the download fails; EWebVideoCancelled when OnProgress cancelled. On any failure
// no partial file is left behind. Blocks the calling thread (a worker thread) until done.
QString DownloadWebVideo(const QString &Url, const QString &DestFolder, const TWebVideoProgress &OnProgress = {},
                         int QualityIndex = -1);

// Rounds Progress * Scale / ProgressMax half away from zero; 0 when ProgressMax is 0.
int ScaledProgress(quint64 Progress, quint64 ProgressMax, int Scale);
