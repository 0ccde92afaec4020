#pragma once

#include <QString>

class TVideoConvertProperties;

// The parts of tarsier-convert that use the program's own documents and pictures: the
// description document beside the program, the user's favorites, and the file list's
// thumbnail.

// The description document beside the program ("XML/Video.xml").
QString DescriptionFileName();

// The targets as the window offers them: the formats and devices of the description document
// SchemeFile (value and caption), then the other conversion types the engine knows. When the
// document cannot be read, the engine's own list follows a line that says why.
QString ListTargetsText(const QString &SchemeFile);

// Applies the user's favorite Name (letter case ignored) from "favorites.xml" to Prop, as a
// click on its button does: its stored values replace the current ones and output names carry
// its name. Raises EUsageError when there is no such favorite or a stored value does not fit.
void ApplyNamedFavorite(const QString &Name, TVideoConvertProperties &Prop);

// Writes the 64 x 64 thumbnail the file list shows for File as a PNG picture to Out.
// Returns 0, or 1 with Error set when no picture could be taken or Out cannot be written.
int WriteThumbnail(const QString &File, const QString &Out, QString *Error);
