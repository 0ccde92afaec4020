#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The subtitles of a web video page. What a site sends as subtitles is data from outside: it is
// read as text within a size limit, parsed cue by cue and written again as plain SubRip, so that
// what reaches the converter (and the player) is only timings and text.

// The largest subtitle file taken from a site; a feature film's subtitles are far smaller.
inline constexpr qsizetype MaxWebSubtitleBytes = 4 * 1024 * 1024;

// The subtitle languages wanted with a web video, most wanted first, as yt-dlp names them:
// the program's language ("pt_BR": "pt-BR", then any Portuguese), then English. A code that is
// not a language code ("C", "x/y") counts as none, which leaves English alone.
QStringList WebSubtitleLanguages(const QString &ProgramLanguage);

// The program's language for the subtitles of web videos ("de", "pt_BR"): the window sets its
// interface language; otherwise the system's locale decides. Safe from any thread.
void SetWebSubtitleLanguage(const QString &Code);
QString WebSubtitleLanguage();

// The subtitles of Data, a subtitle file in SubRip (Format "srt") or WebVTT ("vtt"), as SubRip
// text in UTF-8: numbered cues with "HH:MM:SS,mmm --> HH:MM:SS,mmm" timings and their text lines.
// WebVTT's header, notes, styles, regions, cue settings and markup other than <b>, <i> and <u>
// are dropped and its character references read; control characters are removed. Nothing when
// Data is larger than MaxWebSubtitleBytes, is not UTF-8 text, is of another format or holds no
// cue.
std::optional<QByteArray> SubRipOfSiteSubtitles(const QByteArray &Data, const QString &Format);
