#pragma once

#include <QString>

// The subjects published on the program's bus, in one place. Parts publish and subscribe by these
// names, never by spelling the text again; doc/ARCHITECTURE.md lists them with their payloads.
namespace BusSubject {

// A file store publishes its name followed by one of these (RecNo, or the path for a delete):
// the window's store is "files", so its rows change under "files.file.update".
inline const QString FileAddSuffix = QStringLiteral(".file.add");
inline const QString FileUpdateSuffix = QStringLiteral(".file.update");
inline const QString FileDeleteSuffix = QStringLiteral(".file.delete");
// A row's information, thumbnail or state changed in the window's file store (RecNo).
inline const QString FilesFileUpdate = QStringLiteral("files.file.update");

// The focused row of the list changed (RecNo, or null when none).
inline const QString ViewFileFocused = QStringLiteral("view.file.focused");
// A row is to be played in the preview (RecNo).
inline const QString ViewFilePlay = QStringLiteral("view.file.play");

// The player asks for the next or the previous row (no payload).
inline const QString VideoRequestNext = QStringLiteral("video.request.next");
inline const QString VideoRequestPrev = QStringLiteral("video.request.prev");

// The colour theme changed (no payload).
inline const QString ColorChanged = QStringLiteral("color.changed");
// The interface language changed (the new language code).
inline const QString LanguageChange = QStringLiteral("language.change");

// A run is to stop (no payload).
inline const QString ConvertStop = QStringLiteral("convert.stop");

} // namespace BusSubject
