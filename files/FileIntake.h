#pragma once

#include <QString>
#include <QStringList>

class IFileEnumClient;
class TFileFilter;

// The one way into the file list. Whatever brings the paths (the open-file dialog, a drop, the
// command line, a paste of copied files), the same rule decides what becomes a row: a ".lnk"
// shortcut stands for its target, a folder adds the files directly inside it (sub-folders are
// the client's decision), a file must pass the filter (null: every file). Main thread.

// Whether Path is one the rule takes: an existing folder, a shortcut to a folder, or a file the
// filter accepts (a file that does not exist yet is judged by its name). Only a regular file
// is read as a shortcut: opening a pipe named "*.lnk" would block.
bool IntakeTakes(const QString &Path, const TFileFilter *Filter);

// Whether one of Paths is taken (the drag-over check). Touches the file system: decide once
// per drag, not on every move.
bool IntakeTakesAny(const QStringList &Paths, const TFileFilter *Filter);

// Adds Paths in order through Client (the file store). A folder reached twice is enumerated
// once. Returns what could not be added (folders that cannot be read, names that are not
// UTF-8), one message each, in order; files the filter refuses are left out without one.
QStringList IntakeAdd(IFileEnumClient *Client, const QStringList &Paths, TFileFilter *Filter);
