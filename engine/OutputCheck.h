#pragma once

#include <QString>

// Reads back a file an encoder wrote, to tell a complete result from a truncated or empty one.
// The demuxing library (libavformat) is loaded on first use only, so programs that never check
// an output do not load it at start.

struct TOutputStreams
{
    bool Opened = false; // the file opened as a media file
    bool Video = false;  // it holds a video stream with at least one packet
    bool Audio = false;  // it holds an audio stream with at least one packet
    QString Error;       // why it did not open (English source text)
};

// The streams Path really holds. Any thread; each call opens the file on its own.
TOutputStreams ReadOutputStreams(const QString &Path);

// Why Path is not a complete output that holds the streams asked for, as the first line of an
// error ("The output file is incomplete: ..."); empty when it is complete.
QString OutputDefect(const QString &Path, bool NeedVideo, bool NeedAudio);
