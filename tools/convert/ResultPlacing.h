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

// Where the command line's results go. A local run writes them into the output folder; a batch
// converted elsewhere (other machines, a cluster) is placed as a local run would: the output names
// are chosen here before the batch starts, and each returned file is moved to its name under the
// existing-file policy at the last moment.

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

// The converter of the command line: writes into the folder named on the command line (and
// names the outputs of a batch that runs elsewhere).
class TCliConverter : public TCustomConverter
{
public:
    TCliConverter(TCustomProperties *Properties, QString OutputDir)
        : TCustomConverter(Properties, nullptr), FOutputDir(std::move(OutputDir))
    {
    }

protected:
    QString OutputFolder() const override { return FOutputDir; }

private:
    QString FOutputDir;
};
