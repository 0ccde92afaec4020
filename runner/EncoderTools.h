#pragma once

#include <QString>

// Where the two encoder front ends are found. Both live beside the program's executable; a
// name that is not there is left bare, for the PATH search when the process starts.
//
// Tests (and a developer running a build tree) can point the lookup at another folder:
// SetToolFolder() overrides it for this process, else the environment variable TV_TOOL_DIR
// names it, else it is the program's folder.

inline constexpr const char *FFmpegToolName = "drv.mv";    // the FFmpeg-style encoder
inline constexpr const char *MEncoderToolName = "drv2.mv"; // the MEncoder-style encoder

// The folder the tools are looked up in, with a trailing "/". Side files the tools leave
// behind are cleaned up from here as well.
QString GetToolFolder();

// The folder + FileName when that file exists, otherwise the bare FileName.
QString GetToolPath(const QString &FileName);
QString FFmpegToolPath();
QString MEncoderToolPath();

// Overrides the folder for the whole process (empty restores the default). Meant for tests;
// call it before any run starts.
void SetToolFolder(const QString &Folder);
