#pragma once

#include "webvideo/WebVideoDownload.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// Downloads through yt-dlp, for the addresses the built-in portals do not serve. yt-dlp is an
// outside program the user may update on their own; it always runs from an argument vector with
// its configuration files ignored, without cookies and with the address as one argument after
// "--", so neither the address nor a config file can add options.

// The yt-dlp program to use: the one named by the environment variable TV_YTDLP when that names
// an executable file, otherwise the newest (by "--version") of the program's own copy
// (OwnYtDlpPath) and the "yt-dlp" programs on PATH; empty when there is none. Each candidate runs
// once; the answer is kept while PATH and the own copy stay the same.
QString FindYtDlp();

// What Program answers to "--version" ("2023.03.04"), at most 64 characters; empty when it does
// not run, fails or takes longer than 15 seconds.
QString YtDlpVersion(const QString &Program);

// The percent of a yt-dlp progress line ("[download]  45.3% of 7.50KiB at ..."), rounded half away
// from zero and limited to 0..100; nothing for any other line.
std::optional<int> ParseYtDlpProgress(const QString &Line);

// Line without terminal escape sequences (colours, cursor moves, window titles) and other control
// characters: what a tool prints for a terminal is shown as plain text.
QString WithoutTerminalCodes(const QString &Line);

// The error text of yt-dlp's output for a message: its "ERROR:" lines (without that prefix, the
// terminal's escape sequences and the request to report the problem upstream), or its last
// lines when it printed none.
QString YtDlpErrorText(const QStringList &LastLines);

// Orders yt-dlp version texts ("2023.03.04", "2024.10.22.232935"): negative, 0 or positive when A
// is older than, the same as or newer than B. A text that is not a version is older than any.
int CompareYtDlpVersions(const QString &A, const QString &B);

// What yt-dlp fetches: the best video and sound, the lowest, the best of a frame height at most
// 1080, 720 or 480 lines (the smallest larger one when the page has none that small), or the
// sound alone.
enum class TYtDlpQuality { Best, Lowest, Upto1080, Upto720, Upto480, SoundOnly };

// The format options of yt-dlp ("-f", selector, and "-S", sort order where needed) for Quality.
QStringList YtDlpFormatArguments(TYtDlpQuality Quality);

// Downloads the video of the page at Url into DestFolder (created when missing) under a new unique
// name "webvideo-XXXXXX.<ext>" that never replaces an existing file, and returns its path; the
// caller owns the file. Same contract as DownloadWebVideo: EWebVideoError naming the address and
// yt-dlp's own error text on failure (of its last 8 lines, each cut to 1024 characters: output
// without end is read as it comes and never kept whole), EWebVideoCancelled when OnProgress cancelled; the process
// and everything it started end, and no partial file is left, however it ends. Blocks the calling
// (worker) thread.
// SubtitleLanguages (most wanted first, see WebSubtitleLanguages; empty: none) fetches the page's
// subtitles too: those of the first language the page has that hold usable subtitles are left
// beside the video as SubRip under the video's base name ("webvideo-XXXXXX.srt"), which the caller
// owns as well; none when the page has none of them. Missing subtitles never fail the download.
QString YtDlpDownload(const QString &Url, const QString &DestFolder, const TWebVideoProgress &OnProgress = {},
                      TYtDlpQuality Quality = TYtDlpQuality::Best, const QStringList &SubtitleLanguages = {});

// The title yt-dlp reads from the page at Url, made fit for a file name (control characters,
// "/", "\" and ">" replaced, at most 150 characters); empty when there is no yt-dlp, the page
// gives none or it takes longer than TimeoutMs. Blocks the calling (worker) thread.
QString YtDlpTitle(const QString &Url, int TimeoutMs = 30000);

// The web video download of the converter: the built-in portal that recognises Url, and yt-dlp
// (when available) for an address no portal recognises or whose portal fails to deliver a video.
// An entry "address > title" of the file list stands for its address. QualityIndex as in
// DownloadWebVideo; for yt-dlp, Quality decides (Best with QualityIndex 0: the lowest quality).
// SoundOnly goes to yt-dlp whatever the address: the portals deliver whole videos only.
// SubtitleLanguages as in YtDlpDownload (the portals fetch no subtitles).
QString DownloadAnyWebVideo(const QString &Entry, const QString &DestFolder, const TWebVideoProgress &OnProgress = {},
                            int QualityIndex = -1, TYtDlpQuality Quality = TYtDlpQuality::Best,
                            const QStringList &SubtitleLanguages = {});

// One video of a playlist or channel page.
struct TYtDlpPlaylistEntry
{
    QString Url;          // the video's own page (or file) address, http(s) only
    QString Title;        // as the site gives it, without control characters; may be empty
    double Duration = -1; // seconds; negative when the site gives none
};

// The videos of a playlist that yt-dlp's JSON output (-J with --flat-playlist) describes, at
// most MaxEntries, in order; empty when Json is a single video or no playlist. Entries whose
// address is not http(s) are left out. Raises EWebVideoError when Json is no JSON object.
QList<TYtDlpPlaylistEntry> ParseYtDlpPlaylist(const QByteArray &Json, int MaxEntries = 1000);

// The videos of the playlist or channel page Url as yt-dlp lists them (without downloading
// anything, each page of the list read once); empty when Url is a single video. Raises
// EWebVideoError with yt-dlp's error text when yt-dlp is missing, fails, or takes longer than
// TimeoutMs. Cancel, when set, ends yt-dlp within a tenth of a second (EWebVideoCancelled).
// Blocks the calling (background) thread.
QList<TYtDlpPlaylistEntry> YtDlpPlaylist(const QString &Url, int TimeoutMs = 120000, int MaxEntries = 1000,
                                         const std::atomic<bool> *Cancel = nullptr);
