#pragma once

#include "webvideo/xWebVideo.h"

// The host name of the YouTube service, with its "www." label.
inline constexpr char YouTubeHost[] = "www.youtube.com";

// Reads a YouTube watch page: the title from its meta element, the videos from the page's format
// map (one video per known format code), or failing that the old "get_video" address made from
// the page's token and video id.
class TYouTubeVideoPortal : public TVideoPortal
{
public:
    bool SetURL(const QString &URL) override;
};

// Registers the YouTube portal with its address pattern.
void RegisterYouTubePortal(TVideoPortalManager &Manager);
