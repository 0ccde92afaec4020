#pragma once

#include "webvideo/xWebVideo.h"

// The host name of the Sevenload service, and of its player service that describes an item.
inline constexpr char SevenloadHost[] = "sevenload.com";
inline constexpr char SevenloadPlayerHost[] = "flash.sevenload.com";

// Reads the player configuration of a Sevenload item (its id is the part of the page address's
// last segment before the first "-") and lists its "normal" and "high" streams.
class TSevenloadVideoPortal : public TVideoPortal
{
public:
    bool SetURL(const QString &URL) override;
};

// Registers the Sevenload portal with its address pattern.
void RegisterSevenloadPortal(TVideoPortalManager &Manager);
