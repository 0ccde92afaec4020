/*
 * Pure text helpers for ffmpeg's console and progress output. TPieceSplitter turns pipe reads of
 * any size into pieces ending in '\r' or '\n'. It holds an unterminated tail in FPending across
 * Feed calls until its terminator arrives or Finish flushes it. The pieces can then go to
 * RewriteTimeAsSeconds, ParseDurationLine and TWriteErrorWatch, with ParseClock shared by the time
 * rewriting and the duration parsing. TProgressReader folds the key=value lines of "-progress"
 * output into one state kept across blocks, and FormatPos and PercentOf build the progress line.
 */
#include "tools/frontend/OutputText.h"

#include "tools/frontend/FrontendUtil.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace frontend {

void TPieceSplitter::Feed(std::string_view Bytes, const TPieceHandler &OnPiece)
{
    size_t Start = 0;
    for (size_t I = 0; I < Bytes.size(); ++I) {
        if (Bytes[I] != '\r' && Bytes[I] != '\n')
            continue;
        // With nothing pending the piece is a view into Bytes, with no copy; otherwise the stored
        // start is completed first. "ab\r\n" gives two pieces, "ab\r" and "\n".
        if (FPending.empty()) {
            OnPiece(Bytes.substr(Start, I + 1 - Start));
        } else {
            FPending.append(Bytes.substr(Start, I + 1 - Start));
            OnPiece(FPending);
            FPending.clear();
        }
        Start = I + 1;
    }
    // The tail after the last terminator is copied, so it outlives Bytes until a later Feed or
    // Finish.
    FPending.append(Bytes.substr(Start));
}

void TPieceSplitter::Finish(const TPieceHandler &OnPiece)
{
    if (!FPending.empty()) {
        OnPiece(FPending);
        FPending.clear();
    }
}

std::optional<double> ParseClock(std::string_view Text)
{
    bool Negative = false;
    if (!Text.empty() && Text.front() == '-') {
        Negative = true;
        Text.remove_prefix(1);
    }
    const size_t First = Text.find(':');
    // Two colons are required, so "12.5" and "N/A" give nothing. Example: "01:02:03.50" is 3600 +
    // 120 + 3.5 = 3723.5.
    const size_t Second = First == std::string_view::npos ? First : Text.find(':', First + 1);
    if (Second == std::string_view::npos)
        return std::nullopt;
    const auto Hours = ParseInt(Text.substr(0, First));
    const auto Minutes = ParseInt(Text.substr(First + 1, Second - First - 1));
    const std::string_view SecondsText = Text.substr(Second + 1);
    const auto Seconds = ParseNumber(SecondsText);
    if (!Hours || !Minutes || !Seconds || *Hours < 0 || *Minutes < 0 || *Seconds < 0 ||
        SecondsText.find(',') != std::string_view::npos)
        return std::nullopt;
    const double Total = double(*Hours) * 3600.0 + double(*Minutes) * 60.0 + *Seconds;
    return Negative ? -Total : Total;
}

std::string RewriteTimeAsSeconds(std::string_view Piece)
{
    // Audio-only progress has no frame count; its readers take the seconds as a whole number.
    const bool WholeSeconds = Piece.find("frame=") == std::string_view::npos;
    std::string Result;
    size_t Start = 0;
    while (true) {
        const size_t Pos = Piece.find("time=", Start);
        if (Pos == std::string_view::npos)
            break;
        const size_t ValueStart = Pos + 5;
        size_t ValueEnd = ValueStart;
        // The value is digits, ':' and '.', with '-' only as its first character, so the scan
        // stops at the space or letter after it.
        while (ValueEnd < Piece.size() &&
               (std::isdigit((unsigned char)Piece[ValueEnd]) || Piece[ValueEnd] == ':' || Piece[ValueEnd] == '.' ||
                (ValueEnd == ValueStart && Piece[ValueEnd] == '-')))
            ++ValueEnd;
        Result.append(Piece.substr(Start, ValueStart - Start));
        const auto Seconds = ParseClock(Piece.substr(ValueStart, ValueEnd - ValueStart));
        if (Seconds) {
            char Buffer[32];
            // The cast truncates toward zero for whole seconds: 12.9 becomes "time=12".
            if (WholeSeconds)
                std::snprintf(Buffer, sizeof Buffer, "%lld", (long long)*Seconds);
            else
                std::snprintf(Buffer, sizeof Buffer, "%.2f", *Seconds);
            Result.append(Buffer);
        } else {
            // An empty or unparsable value is copied as it stood, so "time=N/A" stays unchanged.
            Result.append(Piece.substr(ValueStart, ValueEnd - ValueStart));
        }
        Start = ValueEnd;
    }
    Result.append(Piece.substr(Start));
    return Result;
}

std::optional<double> ParseDurationLine(std::string_view Line)
{
    const size_t Pos = Line.find("Duration: ");
    if (Pos == std::string_view::npos)
        return std::nullopt;
    // The value runs from after "Duration: " to the first comma, space or line end.
    std::string_view Rest = Line.substr(Pos + 10);
    const size_t End = Rest.find_first_of(", \r\n");
    return ParseClock(Rest.substr(0, End));
}

bool TProgressReader::FeedLine(std::string_view Line)
{
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
        Line.remove_suffix(1);
    const size_t Eq = Line.find('=');
    if (Eq == std::string_view::npos)
        return false;
    const std::string_view Key = Line.substr(0, Eq);
    const std::string_view Value = Line.substr(Eq + 1);
    if (Key == "frame") {
        // Fields are never reset between blocks: a frame value that does not parse, or a block
        // without one, keeps the earlier count.
        FState.Frames = ParseInt(Value).value_or(FState.Frames);
    } else if (Key == "out_time_us" || Key == "out_time_ms") {
        // Both carry microseconds (the second is misnamed in ffmpeg).
        if (const auto Us = ParseInt(Value); Us && *Us >= 0)
            FState.Seconds = double(*Us) / 1e6;
    } else if (Key == "progress") {
        // "progress=continue" sets End back to false; only "end" sets it.
        FState.End = Value == "end";
        return true;
    }
    return false;
}

bool IsWriteErrorLine(std::string_view Line)
{
    static constexpr std::string_view Marks[] = {
        "Error writing trailer",   "Error writing header",
        "Could not write header",  "Error closing file",
        "Error closing logfile",   "av_interleaved_write_frame()",
        "Error muxing a packet",   "Error submitting a packet to the muxer",
        "No space left on device", "Disk quota exceeded",
        "File too large",
    };
    for (std::string_view Mark : Marks)
        if (Line.find(Mark) != std::string_view::npos)
            return true;
    return false;
}

void TWriteErrorWatch::Feed(std::string_view Piece)
{
    // Once a line is kept, later pieces are not even checked.
    if (!FFirst.empty() || !IsWriteErrorLine(Piece))
        return;
    while (!Piece.empty() && (Piece.back() == '\n' || Piece.back() == '\r'))
        Piece.remove_suffix(1);
    FFirst = Piece;
}

std::string FormatPos(double Seconds, long long Frames, int Percent)
{
    char Buffer[96];
    std::snprintf(Buffer, sizeof Buffer, "Pos: %.1fs %lldf (%d%%)", Seconds, Frames, Percent);
    return Buffer;
}

int PercentOf(double Seconds, double Duration)
{
    // The comparisons are negated so that a NaN duration or time also gives 0.
    if (!(Duration > 0) || !(Seconds > 0))
        return 0;
    // Example: 30 s of a 120 s duration gives 25, and times past the duration are held at 100.
    const double Percent = std::floor(Seconds / Duration * 100.0);
    return Percent > 100 ? 100 : int(Percent);
}

} // namespace frontend
