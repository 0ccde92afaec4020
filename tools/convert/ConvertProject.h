#pragma once

#include <QString>

class TVideoConvertProperties;

// The parts of tarsier-convert that use the program's own documents and pictures: the
// description document beside the program and the user's favorites.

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
