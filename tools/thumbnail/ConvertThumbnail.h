#pragma once

#include <QString>

// Writes the 64 x 64 thumbnail the file list shows for File as a PNG picture to Out.
// Returns 0, or 1 with Error set when no picture could be taken or Out cannot be written.
int WriteThumbnail(const QString &File, const QString &Out, QString *Error);
