#pragma once

#include "core/FileUtils.h"
#include "engine/ConvMan.h"
#include "engine/VideoTask.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

// Placing the files a batch converted elsewhere (other machines, a cluster) as a local run would:
// the output names are chosen here before the batch starts, and each returned file is moved to
// its name under the existing-file policy at the last moment.

// Moves a returned file to its chosen name; the run's names are those of a local conversion.
class TPlaceTask : public TCustomTask
{
public:
    TPlaceTask(TCustomProperties *Properties, std::shared_ptr<TRunNames> Names) : TCustomTask(Properties)
    {
        FRunNames = std::move(Names);
    }
    TConvertResult Convert(const QString &Source, const QString &Dest) override
    {
        if (std::rename(QFile::encodeName(Source).constData(), QFile::encodeName(Dest).constData()) != 0)
            throw Exception(WriteErrorText(ExtractFolderEx(Dest), errno));
        return crOK;
    }
};

// The output names of the command line's converter, in OutputDir.
class TNamer : public TCustomConverter
{
public:
    TNamer(TCustomProperties *Properties, QString OutputDir)
        : TCustomConverter(Properties, nullptr), FOutputDir(std::move(OutputDir))
    {
    }

protected:
    QString OutputFolder() const override { return FOutputDir; }

private:
    QString FOutputDir;
};
