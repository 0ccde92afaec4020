#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's own copy of yt-dlp: installed and updated from yt-dlp's release folder, verified
// against the release's checksum list before it is made executable. Sites change often and the
// yt-dlp of a distribution soon falls behind; this keeps web video working between releases.

// Where yt-dlp publishes its newest release: a folder holding "yt-dlp" and "SHA2-256SUMS".
inline constexpr const char *DefaultYtDlpReleases = "https://github.com/yt-dlp/yt-dlp/releases/latest/download/";

// The release folder to use: the environment variable TV_YTDLP_RELEASES when set and not empty,
// otherwise Setting when not empty, otherwise the default; always with a trailing "/".
QString YtDlpReleaseFolder(const QString &Setting = {});

// The release folder setting of the user's settings file ("YtDlpReleases" of the "Desktop"
// section of desktop.xml); empty when it is not set or the file cannot be read.
QString YtDlpReleasesSetting();

// The program's own copy: "TarsierSoft/TarsierVideoConverter/yt-dlp" in the user's data folder
// (~/.local/share, or $XDG_DATA_HOME).
QString OwnYtDlpPath();

// Why Folder cannot be a release folder (it must be an https:// address; plain http:// only to
// this computer's own loopback address); empty when it can.
QString ReleaseFolderRefusal(const QString &Folder);

// The SHA-256 (64 lower-case hex digits) that a checksum list ("<hex>  <name>" lines, as
// sha256sum writes them) gives for Name; nothing when the text is no such list or has no line
// for Name.
std::optional<QByteArray> ChecksumFromList(const QByteArray &List, const QString &Name);

struct TYtDlpUpdate
{
    enum class TOutcome { Installed, UpToDate, Failed };
    TOutcome Outcome = TOutcome::Failed;
    QString Version; // of the copy in place afterwards (empty when there is none)
    QString Message; // one line for the user: what was done, or why nothing was
};

// Installs the release of Folder as Target (by default the program's own copy) when it differs
// from Target: downloads the release's checksum list and program (at most 50 MB), checks that
// the answer is a program and that its SHA-256 matches the list, that it runs and answers
// "--version", and only then puts it in place atomically (a temporary file in Target's folder,
// flushed to disk, mode 0755, renamed over Target). On any failure Target stays as it was and
// the message says why. Blocks the calling thread (never the UI thread).
TYtDlpUpdate UpdateYtDlp(const QString &Folder, const QString &Target = OwnYtDlpPath());

// What the line about yt-dlp in the window says: the yt-dlp in use and whether the release
// folder holds another one.
struct TYtDlpState
{
    enum class TRelease { Unknown, UpToDate, Newer };
    QString Program; // the yt-dlp in use (FindYtDlp); empty when there is none
    QString Version; // its "--version"
    TRelease Release = TRelease::Unknown;
    QString Error; // why the release is unknown
};

// The yt-dlp in use and how it compares with the release of Folder: UpToDate when it is that
// release (the same SHA-256), Newer when the release is another program (or none is in use).
// Reads the release's checksum list only. Blocks the calling (background) thread.
TYtDlpState CheckYtDlp(const QString &Folder);

// Whether a download's error Message is one that a newer yt-dlp often mends: the site is not
// recognised ("Unsupported URL") or its page has changed ("Unable to extract").
bool IsYtDlpOutdatedError(const QString &Message);
