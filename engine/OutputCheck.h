#pragma once

#include <QString>

#include <atomic>

// Reads back a file an encoder wrote, to tell a complete result from a truncated or empty one.
// The demuxing library (libavformat) is loaded on first use only, so programs that never check
// an output do not load it at start.

struct TOutputStreams
{
    bool Opened = false; // the file opened as a media file
    bool Video = false;  // it holds a video stream with at least one packet (cover pictures aside)
    bool Audio = false;  // it holds an audio stream with at least one packet
    // With Measure: the play time the packets of the longest stream of each kind span, from the
    // first timestamp to the end of the last packet; negative when unknown (no such stream, or
    // its packets carry no timestamps).
    double VideoSeconds = -1;
    double AudioSeconds = -1;
    // What the container tells without reading on: its play time in seconds (negative when it
    // gives none) and the frame rate of its first video stream (0 when unknown).
    double ContainerSeconds = -1;
    double FrameRate = 0;
    // A stream is encrypted (a key id in its header, or encryption data with its first packets):
    // nothing without the key decodes it.
    bool Encrypted = false;
    // A kind of stream ("video", "sound") the file holds only in formats no decoder here reads,
    // with the format's tag when it has one ("video (vvc1)"); empty when every kind decodes.
    QString Undecodable;
    QString Error; // why it did not open (English source text)
};

// The demuxing library could be loaded: without it ReadOutputStreams opens nothing.
bool OutputCheckAvailable();

// What a reading of a file is for: everything TOutputStreams tells, or the streams and their
// packets only (no ContainerSeconds or FrameRate). For the second, a file whose header names
// the format of every stream is read without decoding a frame, which is most of the time of a
// reading; a file without such a header (an MPEG transport or program stream) is read as for
// the first.
enum class TStreamFacts { All, Packets };

// The streams Path really holds. Without Measure it stops at the first packet of each kind;
// with it, every packet is read (no decoding) to find the play time of each kind. Any thread;
// each call opens the file on its own. Stop (when given) set to true ends the reading of
// packets early: the play times are then unknown (negative).
TOutputStreams ReadOutputStreams(const QString &Path, bool Measure = false, TStreamFacts Facts = TStreamFacts::All,
                                 const std::atomic<bool> *Stop = nullptr);

// The play time a complete copy of something ExpectedSeconds long may fall short by: 2 % of it,
// at least half a second.
double PlayTimeTolerance(double ExpectedSeconds);

// Why Path is not a complete output that holds the streams asked for, as the first line of an
// error ("The output file is incomplete: ..."); empty when it is complete. With ExpectedSeconds
// above 0, each stream asked for must also last that long (within PlayTimeTolerance): a file
// cut short by a full disk or a failed trailer holds its streams, but not all of them.
QString OutputDefect(const QString &Path, bool NeedVideo, bool NeedAudio, double ExpectedSeconds = -1);
