#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Reading and rewriting ffmpeg's console output for the two front ends. Pure text functions,
// fed with the pieces as they arrive from the pipe.
namespace frontend {

// Cuts a byte stream into pieces that end with "\r" or "\n" (the terminator stays on the piece),
// so that ffmpeg's carriage-return progress lines are passed on one by one as they come.
class TPieceSplitter
{
public:
    using TPieceHandler = std::function<void(std::string_view Piece)>;
    void Feed(std::string_view Bytes, const TPieceHandler &OnPiece);
    // Hands over what is left without a terminator (at the end of the stream).
    void Finish(const TPieceHandler &OnPiece);

private:
    std::string FPending;
};

// Every "time=HH:MM:SS.cc" in Piece written as seconds, "time=12.50"; other text unchanged.
// Progress without a frame count (audio-only output) gets whole seconds, "time=12".
std::string RewriteTimeAsSeconds(std::string_view Piece);

// "HH:MM:SS.cc" (with optional sign) as seconds; nothing for "N/A" or other text.
std::optional<double> ParseClock(std::string_view Text);

// The duration of an input header line "  Duration: 00:01:02.50, start: ..."; nothing otherwise
// (also for "Duration: N/A").
std::optional<double> ParseDurationLine(std::string_view Line);

// The machine-readable progress ffmpeg writes with "-progress": blocks of key=value lines,
// each closed by "progress=continue" or "progress=end".
struct TProgressState
{
    double Seconds = 0;
    long long Frames = 0;
    bool End = false;
};

class TProgressReader
{
public:
    // Takes one line; true when it closed a block, with the block's values in State().
    bool FeedLine(std::string_view Line);
    const TProgressState &State() const { return FState; }

private:
    TProgressState FState;
};

// ffmpeg's words for an output it could not write completely: a failed packet, header or trailer
// write, a file that could not be closed, a disk or quota that ran out. ffmpeg still exits with 0
// after some of them (a trailer that could not be written), so the front ends watch for them.
bool IsWriteErrorLine(std::string_view Line);

// Remembers the first write error line of a run's output.
class TWriteErrorWatch
{
public:
    void Feed(std::string_view Piece);
    bool Seen() const { return !FFirst.empty(); }
    // The first such line, without its line end.
    const std::string &First() const { return FFirst; }

private:
    std::string FFirst;
};

// The progress line of the MEncoder-style front end: "Pos: 12.3s 296f (12%)".
std::string FormatPos(double Seconds, long long Frames, int Percent);

// Percent of Seconds in Duration, rounded down and kept within 0..100; 0 without a duration.
int PercentOf(double Seconds, double Duration);

} // namespace frontend
