#include "engine/VideoTask.h"

#include "core/FileUtils.h"
#include "engine/MEncoderOptions.h"
#include "engine/VideoTaskFF.h"
#include "files/FileList.h"
#include "media/xMediaInfo.h"
#include "runner/EncoderTools.h"
#include "webvideo/WebVideoDownload.h"
#include "webvideo/YtDlp.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QThread>

#include <mutex>

std::optional<int> ParseMEncoderLine(const QString &Line)
{
    const qsizetype At = Line.indexOf(QLatin1String("Pos:"));
    if (At < 0)
        return std::nullopt;
    // "Pos:  12.3s    296f (12%)": the second part of the text split at "(" and ")".
    const QString From = Line.mid(At);
    const qsizetype Open = From.indexOf(u'(');
    QString Part;
    if (Open >= 0) {
        const qsizetype Close = From.indexOf(u')', Open + 1);
        Part = From.mid(Open + 1, Close < 0 ? -1 : Close - Open - 1);
    }
    Part.chop(1); // the percent sign
    bool Ok = false;
    const double Value = Part.trimmed().toDouble(&Ok); // "." in every locale
    return Ok ? RoundHalfEven(Value) : 0;
}

// ---------------------------------------------------------------------------------------------
// TVideoTask

TVideoTask::TVideoTask(TCustomProperties *Properties)
    : TCustomVideoTask(Properties), FMediaInfo(std::make_unique<TxMediaInfo>())
{
}

TVideoTask::~TVideoTask() = default;

TConvertResult TVideoTask::DoConvert(const QString &Source, const QString &Dest)
{
    const TVideoConvertType Type = Prop()->ConvertType();
    if (Prop()->IsWebTarget())
        return ConvertWebSource(Source, Dest);
    if (Type == vctJoin)
        return Convert(Source, Dest);
    return TCustomTask::DoConvert(Source, Dest);
}

// Converts through the FFmpeg task with the given properties; its events reach this task's
// listeners and its state comes back here, also when it throws.
TConvertResult TVideoTask::ConvertByFFmpeg(TCustomProperties *With, const QString &SourceFile, const QString &DestFile)
{
    TVideoTaskFF Worker(With);
    LendEventsTo(Worker);
    try {
        const TConvertResult Result = Worker.Convert(SourceFile, DestFile);
        TakeStateFrom(Worker);
        return Result;
    } catch (...) {
        TakeStateFrom(Worker);
        throw;
    }
}

TConvertResult TVideoTask::Convert(const QString &SourceFile, const QString &DestFile)
{
    if (FJoinWriting)
        return WriteJoin(DestFile);
    TCustomVideoTask::Convert(SourceFile, DestFile);
    Ext = QFileInfo(SourceFile).suffix().toLower();
    const TVideoConvertType Type = Prop()->ConvertType();

    // A join writes the properties' Destination, whatever the file's own output name.
    if (Type == vctJoin)
        return Join(SourceFile);
    if (SourceFile == DestFile && Type != vctRipDVD) {
        ShowMessage(QStringLiteral("Can not convert file to itself"), mtWarning);
        return crOK;
    }

    if (Prop()->IsWebSoundOnly()) {
        // The sound of a web video becomes an MP3 file, as the MP3 target makes it.
        TVideoConvertProperties Sound;
        Sound.SetConvertType(vctMP3);
        for (const char *Name : {"Volume", "AudioBitrate", "AudioSampleRate", "AudioChannels", "Threads"}) {
            const QMetaProperty Property = Sound.metaObject()->property(Sound.metaObject()->indexOfProperty(Name));
            Property.write(&Sound, Property.read(Prop()));
        }
        return ConvertByFFmpeg(&Sound, SourceFile, DestFile);
    }
    if (Ext == u"mts" || Ext == u"m2ts" || Ext == u"wmv") {
        return ConvertByFFmpeg(Properties(), SourceFile, DestFile);
    }
    if (Type == vctHomeDVD)
        Prop()->SetVideoCodec(vcXVID);

    QString Dest = DestFile;
    if (QFileInfo(Dest).suffix().isEmpty())
        Dest += u'.' + Prop()->DefaultExt;
    ForceFolder(ExtractFolderEx(Dest));
    FRealDestination = Dest;
    Cancel = false;
    CheckSourceFile(SourceFile);

    // A fresh reader per source: a reader that cannot read a file keeps the previous file's values.
    // The file is read once, for the record and for the bit rates.
    FMediaInfo = std::make_unique<TxMediaInfo>();
    const bool Loaded = FMediaInfo->Load(SourceFile);
    VideoInfo = TVideoConvertProperties::VideoInfoOf(*FMediaInfo, Loaded);
    NoteSourceStreams(*FMediaInfo, Loaded);
    AwaitSourceCheck();
    if (const QString Warning = SourcePictureWarning(*FMediaInfo, Loaded, Type, SourceFile); !Warning.isEmpty())
        ShowMessage(Warning, mtWarning);
    // Files that hold no video of their own are refused with a message instead of being passed
    // over as if they had been converted.
    if (Ext == u"bup")
        throw Exception(
            QStringLiteral("\"%1\" is a DVD backup file without video; nothing was converted").arg(SourceFile));
    if (!VideoInfo.bExists && Ext == u"vob") {
        const qint64 Size = PathFileSize(SourceFile);
        if (Size < 1048576)
            throw Exception(QStringLiteral("\"%1\" holds no video that can be converted").arg(SourceFile));
    }
    if (Ext == u"swf")
        return ConvertByMCL(SourceFile, Dest);

    const QString Tool = MEncoderToolPath();
    if (Type == vctRipDVD)
        throw Exception(QStringLiteral("Ripping DVDs is not supported; \"%1\" was not converted").arg(SourceFile));

    cmdOut.Clear();
    const TToolCommand Command =
        BuildCommand(Tool, SourceFile, Ext, Dest,
                     Loaded ? TSourceRates::FromMediaInfo(*FMediaInfo, PathFileSize(SourceFile)) : TSourceRates(),
                     QThread::idealThreadCount());
    BeginOutput(Dest);
    RunTool(Command);
    QFile::remove(GetToolFolder() + QStringLiteral("divx2pass.log"));
    CheckOutput(Dest,
                EncoderErrorText(DeviceLine(), Command.Text(), ExcerptFrom(cmdOut.Text(), QStringLiteral("success:"))));
    // A cancelled run wrote nothing that counts; the converter stops the run.
    return Cancel ? crCancel : crOK;
}

TConvertResult TVideoTask::ConvertByMCL(const QString &Source, const QString &)
{
    throw Exception(QStringLiteral("Flash files (swf) cannot be converted; \"%1\" was not converted").arg(Source));
}

TToolCommand TVideoTask::BuildCommand(const QString &Tool, const QString &Source, const QString &SourceExt,
                                      const QString &Dest, const TSourceRates &Rates, int Processors) const
{
    TToolCommand Command(Tool);
    Command.Options(QStringLiteral(" ")).File(Source, false).Options(QStringLiteral(" "));
    Command.Options(MEncoderOptions(*Prop(), SourceExt, Rates, Processors));
    // The front end levels the sound at the source's own rate and channels: told them (as the
    // media information of the source read them), it does not read the source once more.
    if (const TMediaAudioInfo &Audio = FMediaInfo->Audio();
        Prop()->NormaliseLoudness() && Audio.Valid() && Audio.SampleRate() > 0 && Audio.Channels() > 0)
        Command.Options(QStringLiteral("-srcaudio ") + QString::number(Audio.SampleRate()) + u':' +
                        QString::number(Audio.Channels()) + u' ');
    Command.Options(QStringLiteral("-o ")).File(Dest, false);
    return Command;
}

TToolCommand TVideoTask::BuildJoinCommand(const QString &Tool, const QString &JoinFile) const
{
    TToolCommand Command(Tool);
    Command.Options(QStringLiteral(" -oac copy -ovc copy -noodml -o ")).File(JoinFile, false);
    const TFileList &List = *Prop()->List();
    for (int I = 0; I < List.Count(); ++I)
        Command.Options(QStringLiteral(" ")).File(List.FullPath(I), false);
    return Command;
}

TConvertResult TVideoTask::Join(const QString &Source)
{
    // The joined file is the properties' Destination. Without a file name there the tool would
    // take the first source for its output, so the run stops with a message instead.
    const QString JoinFile = Prop()->Destination();
    if (JoinFile.isEmpty() || QFileInfo(JoinFile).isDir())
        throw Exception(QStringLiteral("Choose a file name for the joined video; nothing was joined"));
    const TFileList &List = *Prop()->List();
    for (int I = 0; I < List.Count(); ++I)
        if (QFileInfo(List.FullPath(I)) == QFileInfo(JoinFile))
            throw Exception(
                QStringLiteral("The joined video cannot replace its source \"%1\"; nothing was joined").arg(JoinFile));
    FRealDestination = JoinFile;
    CheckSourceFile(Source);
    AwaitSourceCheck();
    if (Count < Prop()->FileCount())
        return crOK;

    QString Target = JoinFile;
    const TConvertResult Check = CheckDestination(Target);
    if (Check != crOK)
        return Check;
    // Like every other output, the joined file is written under a private name and gets its own
    // name only once it is complete.
    FJoinWriting = true;
    TConvertResult Result = crCancel;
    try {
        Result = ConvertToTarget(Source, Target);
    } catch (...) {
        FJoinWriting = false;
        throw;
    }
    FJoinWriting = false;
    return Result;
}

TConvertResult TVideoTask::WriteJoin(const QString &Written)
{
    Cancel = false;
    cmdOut.Clear();
    const TToolCommand Command = BuildJoinCommand(MEncoderToolPath(), Written);
    BeginOutput(Written);
    RunTool(Command);
    QFile::remove(GetToolFolder() + QStringLiteral("divx2pass.log"));
    CheckOutput(Written,
                EncoderErrorText(DeviceLine(), Command.Text(), ExcerptFrom(cmdOut.Text(), QStringLiteral("success:"))));
    // A cancelled run wrote nothing that counts; the converter stops the run.
    return Cancel ? crCancel : crOK;
}

void TVideoTask::ParseOutput(const QString &Line, bool &bExit)
{
    if (Line.contains(QLatin1String("success:")))
        cmdOut.Clear();
    const std::optional<int> Parsed = ParseMEncoderLine(Line);
    if (!Parsed) {
        cmdOut.Add(Line);
        return;
    }
    ReportProgress(*Parsed, bExit);
}

// ---------------------------------------------------------------------------------------------

void RegisterVideoTasks()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        TConverterManager &Manager = ConverterManager();
        for (TVideoConvertType Type :
             {vctJoin, vctRipDVD, vctYouTube, vctWebVideo, vctFLV, vctMPEG, vctHomeDVD, vctAVI, vctWMV, vctMP4})
            Manager.RegisterTask(Type, &CreateTaskOf<TVideoTask>);
        for (TVideoConvertType Type : {vct3GP, vctMP3, vctDevice, vctHDVideo, vct_iPod, vct_iPhone, vct_iPodTouch,
                                       vct_iPodNano, vct_iPad, vct_AppleTV, vctMKV, vctWebM, vctMP4HEVC, vctAV1})
            Manager.RegisterTask(Type, &CreateTaskOf<TVideoTaskFF>);
    });
}
