#pragma once

#include "engine/CustomVideoTask.h"

#include <memory>
#include <optional>

class TxMediaInfo;

// The percent of a drv2.mv progress line ("Pos:  12.3s    296f (12%)"): the number between the
// parentheses after "Pos:", rounded (halves to even); 0 when it is not a number. Nothing when the
// line holds no "Pos:".
std::optional<int> ParseMEncoderLine(const QString &Line);

// Converts one source with the MEncoder front end drv2.mv: AVI, MPEG, WMV, FLV, MP4, home DVD,
// joins, and web videos after downloading them. Sources with extension mts, m2ts or wmv go to
// the FFmpeg task. Runs on the converter's thread.
class TVideoTask : public TCustomVideoTask
{
public:
    explicit TVideoTask(TCustomProperties *Properties);
    ~TVideoTask() override;

    // Web video: fetches the video of the portal page named by Source into a temporary file in
    // Dest's folder (progress 0..50), converts it (50..100) and deletes the download, also after
    // a failure. A join writes every source of the run into the properties' Destination. Every
    // other target goes through the converter's destination check first, so the existing-file
    // policy also holds for this encoder.
    TConvertResult DoConvert(const QString &Source, const QString &Dest) override;
    TConvertResult Convert(const QString &SourceFile, const QString &DestFile) override;
    // Converts through the FFmpeg task with the given properties, its events and state shared.
    TConvertResult ConvertByFFmpeg(TCustomProperties *With, const QString &SourceFile, const QString &DestFile);
    // Sources with extension "swf" are not converted: raises an error that says so.
    TConvertResult ConvertByMCL(const QString &Source, const QString &Dest);

    // The command that converts Source (the source's extension Ext, lower case) into Dest.
    TToolCommand BuildCommand(const QString &Tool, const QString &Source, const QString &Ext, const QString &Dest,
                              const TSourceRates &Rates, int Processors) const;
    // The command that joins the sources of the run into JoinFile.
    TToolCommand BuildJoinCommand(const QString &Tool, const QString &JoinFile) const;

    TVideoInfo VideoInfo;
    QString Ext; // extension of the current source, lower case, without dot
    int Pass = 0;

protected:
    void ParseOutput(const QString &Line, bool &bExit) override;

private:
    TConvertResult Join(const QString &Source);
    // Runs the joining tool into Written, the private name of the joined file.
    TConvertResult WriteJoin(const QString &Written);

    std::unique_ptr<TxMediaInfo> FMediaInfo;
    bool FJoinWriting = false; // Convert is writing the joined file (through ConvertToTarget)
};

// Registers the MEncoder task and the FFmpeg task with the converter manager for the targets
// they convert. Called once at start-up by the programs; later calls do nothing.
void RegisterVideoTasks();
