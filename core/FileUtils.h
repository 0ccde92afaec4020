#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QUrl;

// File and folder functions. They hold no state and may be called from any thread.
// The path helpers take "/" as the only folder delimiter: "\" is an ordinary character of a
// file name on this system ("a\b.avi" is one name).

// Kinds of GetKnownFolder.
enum TKnownFolder : int {
    kfLocalAppData = 0,
    kfDesktop = 1,
    kfPictures = 2,
    kfDocuments = 3,
    kfMusic = 4,
    kfVideos = 5,
};

// The user's folder of that kind (XDG user directories), without a trailing delimiter. A folder
// that is not configured or does not exist counts as missing: pictures, music and videos then
// fall back to documents, and the last resort is the home folder.
QString GetKnownFolder(int Kind);

// The folder of the program file, with a trailing "/".
QString GetAppFolder();
// The extension without its dot, in lower case ("" when there is none).
QString GetFileExtNoDot(const QString &FileName);
// "" stays ""; a path ending with "/" is unchanged; otherwise "/" is appended.
QString IncludeTrailingSlash(const QString &Path);
// Removes one trailing "/", except from paths shorter than 2 characters ("/" stays).
QString ExcludeTrailingSlash(const QString &Path);
// The path up to and including its last "/" ("" when there is none).
QString ExtractFolderEx(const QString &Path);
// The file name part: everything after the last "/".
QString ExtractFileName(const QString &Path);
// The extension of the file name part with its dot ("" when there is none). As for
// GetFileExtNoDot, a leading dot belongs to the name (".profile" has no extension).
QString ExtractFileExt(const QString &Path);
// The path without its extension; only the file name part of that unless KeepFolder.
QString RemoveFileExt(const QString &Path, bool KeepFolder);

// Opens File with the desktop's default application (xdg-open), or, when Parameters is given,
// starts File as a program with Parameters as its arguments (split like a command line, never
// through a shell). The program is started detached in Directory (when given). Returns a
// value greater than 32; throws EOSError when the file does not exist or nothing could be started.
// ShowCommand is accepted for the callers' sake and has no effect here.
int ShellOpen(const QString &File, const QString &Parameters = QString(), const QString &Directory = QString(),
              int ShowCommand = 1);

// Path itself when nothing of that name exists; otherwise the first free one of
// base + "0" + ext, base + "1" + ext, ... (a file, a folder or a dangling link counts as taken).
QString GetUniqueFileName(const QString &Path);
// Size in bytes of the first entry matching Path (which may hold "*" and "?" in its file name
// part); 0 for a folder; -1 when nothing matches.
qint64 GetFileSize64(const QString &Path);
// The target of a Windows shell shortcut (".lnk"), read from its link information; "" when the
// file cannot be read or is not a valid shortcut. Windows paths are converted to this system's
// form ("C:\Videos\a.avi" becomes "/Videos/a.avi"); when that does not exist but the link's
// relative path leads to an existing entry beside the link, that entry is returned.
QString ResolveShortcut(const QString &LinkFile);
// The user's temporary folder with a trailing delimiter.
QString GetTempFolder();
// The temporary folder followed by the smallest number from 1 that names no existing entry
// (no extension). Nothing is created.
QString GetUniqueTempName();
// The per-user application settings folder (~/.config), or GetTempFolder() when it is unknown.
QString GetAppDataFolder();
// Creates the folder and all missing parents; false for "" or when it cannot be created.
bool ForceFolder(const QString &Path);
// Trims blanks at both ends and replaces each of  " * / : ? \  by "_".
QString MakeValidFileName(const QString &Text);
// A title from outside (a web page, a list entry) as one file name that stays in the folder it
// is put in: control and text-direction characters dropped, each of  / \ > ?  replaced by "_",
// blanks trimmed, leading dots removed (no hidden file, no "." or ".."), then cut between
// characters to at most MaxBytes bytes of UTF-8; "_" when nothing is left.
QString FileNameFromTitle(const QString &Title, qsizetype MaxBytes = 255);
// The path as 8-bit text with each existing component in its form on disk. There are no
// short (8.3) names on this system, so existing components keep their long names.
QByteArray GetShortPath(const QString &Path);
// Whether the file's extension (with its dot when KeepDot) equals one of Extensions, ignoring case.
bool IsExtInList(const QString &FileName, const QStringList &Extensions, bool KeepDot);
// Moves the file Path into a freedesktop trash, where the desktop's trash can restore it: the
// home trash ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash) when the file is on the same file
// system and that data folder exists, otherwise the trash of the file's volume ($topdir/.Trash/
// $uid when the administrator made one, else $topdir/.Trash-$uid). Nothing is moved elsewhere:
// without a usable trash the file stays and the result is false with the reason in Error.
bool MoveToTrash(const QString &Path, QString *Error = nullptr);
// True for an "http://" or "https://" address, letter case ignored: such a source is fetched from
// the web, not read from disk.
bool IsWebSource(const QString &Source);

// File names are bytes on this system, and a name from another system's disk or an old archive
// need not be UTF-8. Such a name is held in a QString with each byte that is not part of valid
// UTF-8 stored as a lone low surrogate (U+DC80..U+DCFF), so the path goes back to the very same
// bytes. Qt's own file classes cannot open such a path (they write U+FFFD in its place); file
// operations on a path from outside go through PathBytes and the Path* helpers below.

// The bytes of a name from the system: valid UTF-8 as text, any other byte escaped.
QString PathFromBytes(const QByteArray &Raw);
// The system's bytes of a path made by PathFromBytes (and of any other text, as UTF-8).
QByteArray PathBytes(const QString &Path);
// Whether the path holds a byte that is not valid UTF-8 (one that Qt's file classes lose).
bool HasRawBytes(const QString &Path);
// The path for the eye: each escaped byte shown as the replacement character U+FFFD.
QString ShownPath(const QString &Path);
// The program's arguments (without the program itself) read from the raw vector.
QStringList ArgumentsFromBytes(int argc, char **argv);
// What a stat of the path (following links) finds; false when nothing of that name exists.
bool PathExists(const QString &Path);
bool PathIsFile(const QString &Path);
bool PathIsFolder(const QString &Path);
// Size of the regular file in bytes; 0 for anything else or nothing (as QFileInfo::size).
qint64 PathFileSize(const QString &Path);
// The local path of a "file:" address, its name's bytes kept (QUrl::toLocalFile writes U+FFFD
// for bytes that are not UTF-8); empty for any other address.
QString LocalPathOfUrl(const QUrl &Url);
// The path made absolute (against the current folder) and cleaned, from the text alone: unlike
// QFileInfo::absoluteFilePath it keeps escaped bytes.
QString AbsolutePath(const QString &Path);
// The path with links, "." and ".." resolved by the system; empty when it names nothing.
QString CanonicalPath(const QString &Path);
