#pragma once

#include <QImage>
#include <QString>

#include <atomic>

// Taking one still frame of a video file, for the thumbnail and preview frame of the file list.
//
// Every grab can be stopped from another thread: Stop (may be null) is read while the grab
// runs, and a grab also stops when the calling QThread is asked to stop. A stopped grab ends
// within about 100 ms (a running encoder is killed with its process group, an in-process read
// or decode is interrupted) and returns a null picture. Nothing is left behind: no child
// process, no temporary file.
//
// The source frame of every grab is bounded: a frame larger than MaxSourceSide in either
// dimension is reduced (aspect kept) before it is returned, so a tiny file that declares a
// huge picture cannot make the program allocate gigabytes.

inline constexpr int MaxSourceSide = 4096;

// One frame from one second into the file, written as a picture by the FFmpeg front end
// (drv.mv, found through the tool location) into a private temporary folder, which is removed
// afterwards. Null when the tool cannot run, writes no picture or writes one that cannot be
// read. Blocks while the tool runs.
QImage GrabFrameWithEncoder(const QString &Path, const std::atomic<bool> *Stop = nullptr);

// The frame the encoder grab gives, decoded in-process (libavformat, libavcodec) from the
// file's best video stream: the first frame at or after one second from the start, or, for a
// file shorter than that, the middle frame. The display rotation the file declares is applied,
// as the encoder applies it. The reader seeks (a long file costs no more than a short one).
// Null when the file has no video stream or decoding yields nothing. Only local files are
// opened; a name is never taken for a network address.
QImage GrabFrameFromMedia(const QString &Path, const std::atomic<bool> *Stop = nullptr);

// The frame the thumbnail and preview are built from: the in-process frame, else the
// encoder's grab. Null when neither yields a picture or the grab was stopped. Never throws.
QImage GrabSourceFrame(const QString &Path, const std::atomic<bool> *Stop = nullptr);
