#pragma once

#include "engine/VideoProp.h"
#include "tools/convert/ConvertCli.h"

#include <QString>
#include <QStringList>

// --hosts: a batch converted on other machines. GNU parallel does the distribution: it copies
// each source to a machine over ssh (rsync), runs tarsier-convert there with the run's target
// and settings, brings the result back and removes its files there. This program checks the
// machines first, chooses every output name before the batch starts (the existing-file policy
// applies here, not on the machines), follows the jobs and places each returned file under its
// name, then sums up the run as a local one does.

// The machines of a --sshloginfile text: each line's login as given ("2/user@host", ":"),
// without empty lines and "#" comments.
QStringList HostLogins(const QString &Text);

// The arguments a machine's converter gets for Options with the properties Prop (after
// ApplyOptions): the target, every setting that differs from the target's own as a --set pair
// (so a favorite of this machine needs no favorites file there), --exists overwrite (the name
// on the machine is a fresh folder's) and --jobs 1 (GNU parallel fills the machines).
QStringList RemoteArguments(const TCliOptions &Options, const TVideoConvertProperties &Prop);

// Converts Options.Files on the machines of Options.Hosts; the exit status of RunConversion.
// The converter on the machines is "tarsier-convert" from their PATH, or TV_REMOTE_CONVERT.
int RunOnHosts(const TCliOptions &Options);
