#pragma once

#include "webvideo/xWebVideo.h"

// The host name of the Vimeo service.
inline constexpr char VimeoHost[] = "vimeo.com";

// Reads the clip description Vimeo's player loads for a clip page and builds the address of the
// clip's video file: one video, in HD when the clip has it.
class TVimeoVideoPortal : public TVideoPortal
{
public:
    bool SetURL(const QString &URL) override;
};

// Registers the Vimeo portal with its address pattern.
void RegisterVimeoPortal(TVideoPortalManager &Manager);
