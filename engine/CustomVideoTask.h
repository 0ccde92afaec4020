#pragma once

#include "engine/ConvMan.h"
#include "engine/OutputCheck.h"
#include "engine/VideoProp.h"
#include "runner/ConsoleOutput.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <future>
#include <optional>

class TxMediaInfo;

// The common base of the two encoder tasks (TVideoTask over drv2.mv, TVideoTaskFF over drv.mv):
// the record of the files a run produced, the console runner's callbacks, the way command lines
// are put together, the output check after an encoder run and the text of its error.
//
// A task object serves one converter run on the converter's thread; nothing in it is shared
// with other threads.

// What the media information tells about the source's bit rates (kbit/s) and picture size, as
// the option builders of both encoders use it.
struct TSourceRates
{
    bool VideoValid = false;
    int VideoBitrateKbps = 0;
    bool AudioValid = false;
    int AudioBitrateKbps = 0;
    // The source's picture size in pixels (0: unknown), for a resize given by one side.
    int Width = 0;
    int Height = 0;
    double FrameRate = 0; // the picture's frames per second (its average when it varies); 0: unknown

    // FileBytes: the source's size, for a container that gives no bit rate (0: unknown).
    static TSourceRates FromMediaInfo(const TxMediaInfo &Info, qint64 FileBytes = 0);
};

// A video bit rate for a source whose container gives none per stream (Matroska, WebM), in
// kbit/s: the file's overall rate (OverallKbps, else FileBytes over Seconds) less the sound's
// AudioKbps (0: unknown); 0 when neither the overall rate nor a duration of a second or more is
// known.
int EstimatedVideoKbps(int OverallKbps, qint64 FileBytes, double Seconds, int AudioKbps);

// One encoder command, as text (shown to the user, quoted as the tool's dialect expects) and as
// the argument vector the process really gets. The two are built side by side, so a file name
// holding a double quote, "$", ";" or blanks reaches the tool as one argument, unchanged.
class TToolCommand
{
public:
    // Tool: the encoder's path, written unquoted at the start of the text.
    explicit TToolCommand(const QString &Tool);

    // Option text, appended as it is; its words (separated by blanks) become arguments.
    TToolCommand &Options(const QString &Text);
    // One file name: one argument. In the text it is wrapped in double quotes when AlwaysQuote is
    // set or it contains a blank. A name that begins with "-" is written "./-..." so the tool
    // cannot take it for an option.
    TToolCommand &File(const QString &Path, bool AlwaysQuote);

    const QString &Text() const noexcept { return FText; }
    const QStringList &Args() const noexcept { return FArgs; }

private:
    QString FText;
    QStringList FArgs;
};

// A path in a form no tool takes for an option: "./" in front of a name beginning with "-".
QString SafeToolPath(const QString &Path);
// Wraps Path in double quotes when it contains a blank.
QString QuoteIfBlank(const QString &Path);

// The tool's output from the first occurrence of Marker to the end; all of it when Marker does
// not occur.
QString ExcerptFrom(const QString &Output, const QString &Marker);
// At most 2048 characters of Excerpt for an error message: all of it when it is that short,
// otherwise its first 1024 and its last 1024 characters with a line "..." between them.
QString ShortExcerpt(const QString &Excerpt);
// The message of an encoder run that produced no output: the device line, the command line, a
// line break, then the shortened excerpt of the tool's output.
QString EncoderErrorText(const QString &DeviceLine, const QString &CommandLine, const QString &Excerpt);

// Rounds to the nearest integer, halves to the even one.
int RoundHalfEven(double Value);
// A whole number as the encoders' options write it: decimal, no grouping, "-" when negative.
QString Num(qint64 Value);

class TCustomVideoTask : public TCustomTask, public IConsoleCallback
{
public:
    explicit TCustomVideoTask(TCustomProperties *Properties);
    ~TCustomVideoTask() override;

    // Counts the call and records DestFile; both concrete tasks call it first.
    TConvertResult Convert(const QString &SourceFile, const QString &DestFile) override;

    // The output is complete when it opens as a media file and holds the streams the target asks
    // for: video for every target but MP3 (when the source has video or is not known), audio for
    // MP3 and whenever the source has audio; and each of them lasts as long as the source (all
    // sources of a join together), within 2 % or half a second. Otherwise raises an error that
    // names the defect, followed by the last command line and the tool's words.
    void VerifyOutput(const QString &Written) override;

    // IConsoleCallback. Output pieces are put together into lines (ending with "\r" or "\n")
    // before they are read, so a progress line split across two reads is never misread; each
    // complete line goes to ParseOutput. A stop request of the converter ends the run at the
    // next piece even when no progress line comes.
    int MyCallbackFunction(const QString &UserData, bool &bExit) override;
    void SetProcessID(qint64 ProcessID) override;
    // True once the converter was asked to stop, so a cancel also ends a tool that prints nothing.
    bool StopRequested() override;
    // Counts the progress reports of the encoder runs, so a tool that stops reporting progress
    // and uses no CPU is taken for stalled.
    qint64 ProgressMark() override { return FProgressReports; }

    // The task's properties as video conversion properties.
    TVideoConvertProperties *Prop() const;

    // "Device: <name>" and a line break for a device target, else empty.
    QString DeviceLine() const;
    // The encoder output of the current run that was not progress (restarted at the tool's banner):
    // all of it, or its beginning and its end when it is long (see cmdOut).
    QString CollectedOutput() const { return cmdOut.Text(); }

    // The user cancelled while the current encoder run was going.
    bool Cancel = false;
    // The destination names passed to Convert during this run, in order.
    QStringList DestFiles;
    // Number of Convert calls during this run (the current one included).
    int Count = 0;

protected:
    // One line of the encoder's output (with its line end), or the unterminated rest at the end
    // of a run. Sets bExit to stop the encoder.
    virtual void ParseOutput(const QString &Line, bool &bExit) = 0;

    // Runs the command to its end (or until cancelled); the output goes to ParseOutput.
    // EConsoleError when the tool cannot be started. A tool that crashed or ended with a
    // non-zero status is remembered for the output check (the first one of the file counts).
    void RunTool(const TToolCommand &Command);
    // An encoder run of the current file crashed or failed (and was not cancelled).
    bool ToolFailed() const noexcept { return !FToolFailure.isEmpty(); }
    // Reports the encoding progress of the current file (Percent kept within 0..100) through the
    // converter; sets Cancel and bExit when the run is to stop. A web target's download took the
    // first half of the file's progress (ReportDownloadProgress), so its encoding fills the second.
    void ReportProgress(int Percent, bool &bExit);
    // Reports the download progress (0..100) of a web target's source as the first half of the
    // file's progress; sets Cancel and bExit when the run is to stop.
    void ReportDownloadProgress(int Percent, bool &bExit);

    // A web address as the source: fetches its video into a file of its own in Dest's folder (the
    // first half of the file's progress), converts that into Dest through the existing-file policy
    // (the second half) and deletes it, with the subtitle file fetched beside it, however the
    // conversion ends. A target that keeps subtitles gets the page's subtitles as a track (unless
    // they are switched off); the web targets' quality and sound-only choices decide what is fetched.
    TConvertResult ConvertWebSource(const QString &Url, const QString &Dest);

    // Marks the start of an encoder run writing Dest: remembers whether Dest existed, so a
    // cancelled or failed run removes only a file it wrote itself.
    void BeginOutput(const QString &Dest);
    // After the run: raises Exception(ErrorText) when an encoder run of this file crashed or
    // failed, or when Dest is missing or empty, and the run was not cancelled; a tool failure
    // puts its own line ("The encoder crashed (signal 11)") in front of ErrorText. The partial
    // output of a failed or cancelled run, or an empty file the run left, is removed.
    void CheckOutput(const QString &Dest, const QString &ErrorText);

    // Hands this task's converter and events to another task that does the work for it (the
    // MEncoder task passing a source to the FFmpeg task), and takes back its cancel state.
    void LendEventsTo(TCustomVideoTask &Worker) const;
    void TakeStateFrom(const TCustomVideoTask &Worker);

    // Names the folder the encoder keeps its own temporary files of the current file in (the
    // statistics of two passes), so that a run that fails for want of space there names it.
    void NoteScratchFolder(const QString &Folder) { FScratchFolder = Folder; }

    // Remembers which streams the current source has, for VerifyOutput (Loaded: Info could read it).
    void NoteSourceStreams(const TxMediaInfo &Info, bool Loaded);
    // The cause of a failure, in the user's words, for the first line of its error: a disk that
    // the encoder reported full ("No space left on device"), or the source itself (not a media
    // file, no audio for an audio target). Empty otherwise.
    QString SourceCause() const;

    // Raises a clear error when Source is not a readable file. Its reading as a media file (is it
    // encrypted, does it hold video or sound frames at all) and the measure of its play time
    // for VerifyOutput go on in the background, beside the reading of its media information
    // and the encoder's run: AwaitSourceCheck gives the verdict.
    void CheckSourceFile(const QString &Source);
    // Waits for the media reading CheckSourceFile began and raises a clear error when the source
    // is encrypted or holds no video or sound frames at all (an initialisation segment alone);
    // a file the library does not open at all is left to the encoder. Called before an encoder
    // runs on the source.
    void AwaitSourceCheck();

    qint64 FFMpegProcessID = 0; // informative only
    // Encoder output that is not progress. Only its beginning (where the tool describes the input
    // and the first error) and its end (the last words) ever reach an error message, so no more
    // than that is kept, however much a tool writes. The head holds a whole line of the greatest
    // length TConsoleLines hands on and the 1024 characters after it that the message shows.
    static constexpr qsizetype CollectedHeadChars = TConsoleLines::MaxLineChars + 4096;
    static constexpr qsizetype CollectedTailChars = 64 * 1024;
    TConsoleExcerpt cmdOut{CollectedHeadChars, CollectedTailChars};

private:
    // Notes a line of the encoder that says a disk is full, and which folder's it is.
    void NoteNoSpace(const QString &Line);
    // Notes the decoder's first complaint about the source, and whether ffmpeg gave up on a stream
    // of which it decoded nothing.
    void NoteDecodeFailure(const QString &Line);

    TConsoleLines FLines;      // puts the output pieces of the current run together into lines
    QString FToolFailure;      // the first line of the error of a failed encoder run of this file
    bool FToolStalled = false; // that run was stopped because it made no progress
    qint64 FProgressReports = 0;
    bool FWebSource = false; // the current source is the download of a web address
    bool FOutputExisted = false;
    bool FSourceNoted = false; // NoteSourceStreams was called for the current source
    bool FSourceKnown = false; // the media information of the current source could be read
    bool FSourceVideo = false;
    bool FSourceAudio = false;
    QString FLastErrorText; // command line and tool output of the last check, for later errors
    QString FSourceFile;    // the current source
    // Ends the background reading of the previous source, if any, and waits for it.
    void EndSourceCheck();
    // The background reading of the current source (FMeasuredSource): its first packets
    // (FSourceHead, for AwaitSourceCheck), then all of them (FSourceMeasure, the play time for
    // VerifyOutput, taken into FMeasuredStreams once had). FMeasuredSource is empty when none runs.
    QString FMeasuredSource;
    std::future<TOutputStreams> FSourceHead;
    std::future<TOutputStreams> FSourceMeasure;
    std::atomic<bool> FSourceCheckStop{false};
    std::optional<TOutputStreams> FMeasuredStreams;
    QString FOutputFolder;        // the folder of the current file's output
    QString FScratchFolder;       // the encoder's own temporary folder for the current file, if any
    QString FNoSpaceFolder;       // the folder an encoder run of the current file found full
    QString FDecodeError;         // the first "Error while decoding" reason of the current run
    bool FNothingDecoded = false; // a source stream ended without one decoded frame
    QDateTime FOutputStart;
};
