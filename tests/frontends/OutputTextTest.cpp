/*
 * Checks the helpers that read the encoder's and prober's text output. They rewrite clock times in
 * progress lines as seconds, read the input's duration, split a byte stream into pieces at line
 * ends and carriage returns, collect key=value progress blocks, format a position line, parse a
 * prober report, pick the integrated loudness and tell write errors from other messages. Most
 * tests feed fixed strings and compare results. TPieceSplitter, TProgressReader and
 * TWriteErrorWatch keep state between calls, so their tests feed in order and read the state
 * afterwards.
 */
#include "tools/frontend/OutputText.h"
#include "tools/frontend/MediaProbe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace frontend;

// Only "time=" values in hh:mm:ss form are rewritten, and "runtime=" counts too because it ends in
// "time=". A line with a frame count keeps the fraction (00:00:12.50 gives 12.50). The audio-only
// line loses it: 01:02:03.94 is 3600+120+3.94 and shows as 3723. A minus sign stays, while N/A and
// the Duration header pass unchanged.
TEST(OutputText, ProgressTimeBecomesSeconds)
{
    struct TCase
    {
        std::string In, Out;
    };
    const TCase Cases[] = {
        {"frame=  296 fps=25 q=2.0 size=  1024kB time=00:00:12.50 bitrate= 671.1kbits/s speed=1x    \r",
         "frame=  296 fps=25 q=2.0 size=  1024kB time=12.50 bitrate= 671.1kbits/s speed=1x    \r"},
        // Audio only: no frame count, whole seconds.
        {"size=     512kB time=01:02:03.94 bitrate= 128.0kbits/s\r",
         "size=     512kB time=3723 bitrate= 128.0kbits/s\r"},
        {"frame=    0 time=-00:00:00.04 bitrate=N/A\r", "frame=    0 time=-0.04 bitrate=N/A\r"},
        {"frame=    0 time=N/A bitrate=N/A\r", "frame=    0 time=N/A bitrate=N/A\r"},
        {"  Duration: 00:00:05.00, start: 0.000000\n", "  Duration: 00:00:05.00, start: 0.000000\n"},
        {"frame=1 runtime=00:00:01.00 time=00:00:02.00", "frame=1 runtime=1.00 time=2.00"},
    };
    // Each failing case is reported with its input line.
    for (const TCase &C : Cases)
        EXPECT_EQ(RewriteTimeAsSeconds(C.In), C.Out) << C.In;
}

TEST(OutputText, DurationOfTheInputHeader)
{
    // 00:01:02.50 is 60+2.5 = 62.5 s and 10:00:00.00 is 36000 s; text after the time, with or
    // without "start:", is ignored.
    EXPECT_DOUBLE_EQ(ParseDurationLine("  Duration: 00:01:02.50, start: 0.000000, bitrate: 443 kb/s\n").value(), 62.5);
    EXPECT_DOUBLE_EQ(ParseDurationLine("  Duration: 10:00:00.00, bitrate: N/A").value(), 36000.0);
    // A duration of N/A and a line that is no Duration line both give an empty optional, not zero.
    EXPECT_FALSE(ParseDurationLine("  Duration: N/A, start: 0.000000, bitrate: N/A\n"));
    EXPECT_FALSE(ParseDurationLine("Stream #0:0: Video: mpeg4\n"));
}

TEST(OutputText, SplitterPassesPiecesWhateverTheChunks)
{
    // The stream holds a newline piece, two carriage-return pieces, a CRLF and an unterminated
    // tail, so every kind of piece end is met.
    const std::string Stream = "Input #0, avi\nframe=1 time=00:00:00.04\rframe=2 time=00:00:00.08\r\nend";
    // Chunks of 1, 3 and 7 bytes and the whole stream at once must give identical pieces, so a
    // piece cut by a chunk edge has to be carried over to the next Feed.
    for (size_t ChunkSize : {size_t(1), size_t(3), size_t(7), Stream.size()}) {
        TPieceSplitter Splitter;
        std::vector<std::string> Pieces;
        auto Collect = [&](std::string_view Piece) { Pieces.emplace_back(Piece); };
        for (size_t I = 0; I < Stream.size(); I += ChunkSize)
            Splitter.Feed(std::string_view(Stream).substr(I, ChunkSize), Collect);
        EXPECT_EQ(Pieces.size(), 4u) << ChunkSize; // nothing waits for the end of the run
        Splitter.Finish(Collect);
        // A piece ends after a \r or a \n, so "\r\n" yields a piece ending in \r and then a lone
        // "\n". The unterminated "end" comes out only through Finish.
        const std::vector<std::string> Expected = {"Input #0, avi\n", "frame=1 time=00:00:00.04\r",
                                                   "frame=2 time=00:00:00.08\r", "\n", "end"};
        EXPECT_EQ(Pieces, Expected) << ChunkSize;
    }
}

TEST(OutputText, ProgressBlocksAndPosLines)
{
    // FeedLine returns true only for a progress= line, which closes the block; the state is read
    // after that.
    TProgressReader Reader;
    const char *Block[] = {"frame=296\n", "fps=25.00\n", "out_time_us=12300000\n", "out_time=00:00:12.300000\n"};
    for (const char *Line : Block)
        EXPECT_FALSE(Reader.FeedLine(Line));
    EXPECT_TRUE(Reader.FeedLine("progress=continue\n"));
    EXPECT_EQ(Reader.State().Frames, 296);
    // out_time_us=12300000 and out_time=00:00:12.300000 both equal 12.3 s.
    EXPECT_DOUBLE_EQ(Reader.State().Seconds, 12.3);
    EXPECT_FALSE(Reader.State().End);
    // Before the first packet ffmpeg reports "N/A"; the last values stay.
    EXPECT_FALSE(Reader.FeedLine("out_time_us=N/A\n"));
    // progress=end closes a block like progress=continue but also sets End.
    EXPECT_TRUE(Reader.FeedLine("progress=end\n"));
    EXPECT_DOUBLE_EQ(Reader.State().Seconds, 12.3);
    EXPECT_TRUE(Reader.State().End);

    // 12.34 s is shown as 12.3s, and 12.34 of 100 gives 12 percent.
    EXPECT_EQ(FormatPos(12.34, 296, PercentOf(12.34, 100)), "Pos: 12.3s 296f (12%)");
    // A zero total gives 0 instead of dividing by zero, and results are clamped to 0..100 at both
    // ends.
    EXPECT_EQ(PercentOf(5, 0), 0);
    EXPECT_EQ(PercentOf(101, 100), 100);
    EXPECT_EQ(PercentOf(-1, 100), 0);
}

TEST(MediaProbe, FirstStreamOfEachKindWhateverTheKeyOrder)
{
    // ffprobe writes a stream's keys in its own order: the kind may come after the values.
    const std::string Report = "[STREAM]\ncodec_name=h264\ncodec_type=video\nwidth=1920\nheight=1080\n"
                               "sample_aspect_ratio=N/A\nr_frame_rate=30000/1001\n[/STREAM]\n"
                               "[STREAM]\ncodec_name=ac3\ncodec_type=audio\nsample_rate=48000\nchannels=6\n"
                               "r_frame_rate=0/0\n[/STREAM]\n"
                               "[STREAM]\ncodec_name=aac\ncodec_type=audio\nsample_rate=44100\nchannels=2\n[/STREAM]\n"
                               "[FORMAT]\nduration=12.500000\n[/FORMAT]\n";
    // Only the first stream of each kind fills the shape: the 6-channel ac3 stream wins over the
    // later 2-channel aac one. Keys are kept until [/STREAM] because codec_type can follow the
    // values it qualifies.
    const TMediaShape S = ParseProbeReport(Report);
    EXPECT_TRUE(S.Ok);
    EXPECT_TRUE(S.HasVideo);
    EXPECT_EQ(S.VideoCodec, "h264");
    EXPECT_EQ(S.Width, 1920);
    EXPECT_EQ(S.Height, 1080);
    // A sample_aspect_ratio of N/A is stored as an empty string.
    EXPECT_EQ(S.SampleAspect, "");
    EXPECT_EQ(S.FrameRate, "30000/1001");
    EXPECT_EQ(S.AudioCodec, "ac3");
    EXPECT_EQ(S.SampleRate, 48000);
    EXPECT_EQ(S.Channels, 6);
    // The duration comes from the [FORMAT] section, not from a stream.
    EXPECT_DOUBLE_EQ(S.Duration, 12.5);
    // Sound only; nothing readable.
    const TMediaShape Sound =
        ParseProbeReport("[STREAM]\ncodec_type=audio\ncodec_name=mp3\n[/STREAM]\n[FORMAT]\nduration=N/A\n[/FORMAT]\n");
    // A report with audio alone is still Ok.
    EXPECT_TRUE(Sound.Ok && Sound.HasAudio && !Sound.HasVideo);
    // A duration of N/A reads as 0, and an empty report is not Ok.
    EXPECT_EQ(Sound.Duration, 0);
    EXPECT_FALSE(ParseProbeReport("").Ok);
}

// The summary of ebur128 at the end of the measuring pass; the running lines before it carry an
// "I:" of their own that must not be taken.
TEST(OutputText, IntegratedLoudnessIsReadFromTheSummary)
{
    // This running line carries "I: -12.5", which a search for the first "I:" would wrongly
    // return.
    const std::string Running = "[Parsed_ebur128_1 @ 0x55] t: 1.9   TARGET:-23 LUFS    M: -16.0 S:-120.7     I: "
                                "-12.5 LUFS       LRA:   0.0 LU\n";
    const std::string Summary = "[Parsed_ebur128_1 @ 0x55] Summary:\n\n  Integrated loudness:\n    I:         %s "
                                "LUFS\n    Threshold: -31.8 LUFS\n\n  Loudness range:\n    LRA:         0.0 LU\n";
    // Puts the value in place of %s in the summary and appends it after the running line, as the
    // filter writes them in that order.
    auto With = [&](const char *Value) {
        std::string Text = Summary;
        Text.replace(Text.find("%s"), 2, Value);
        return Running + Text;
    };
    EXPECT_EQ(ParseIntegratedLoudness(With("-21.8")), -21.8);
    EXPECT_EQ(ParseIntegratedLoudness(With("-70.0")), -70.0);
    // Without the summary there is no value, even though an "I:" is present; "nan" and empty text
    // give none either.
    EXPECT_EQ(ParseIntegratedLoudness(Running), std::nullopt);
    EXPECT_EQ(ParseIntegratedLoudness(With("nan")), std::nullopt);
    EXPECT_EQ(ParseIntegratedLoudness(""), std::nullopt);
}

// Write errors cover the trailer, closing the output or the log file, frame writing, muxing and
// the header, with causes such as a full disk, an exceeded quota or a file that is too large.
// Decoding errors, progress lines and the final "Conversion failed!" are not write errors.
TEST(OutputText, WriteErrorsAreToldFromOtherMessages)
{
    const struct
    {
        const char *Line;
        bool WriteError;
    } Cases[] = {
        {"Error writing trailer of out.avi: No space left on device\n", true},
        {"Error closing file out.avi: No space left on device\n", true},
        {"av_interleaved_write_frame(): No space left on device\n", true},
        {"[mp4 @ 0x55] Error muxing a packet\n", true},
        {"Error submitting a packet to the muxer: Disk quota exceeded\n", true},
        {"Could not write header for output file #0 (incorrect codec parameters ?): File too large\n", true},
        {"Error closing logfile, loss of information possible: No space left on device\n", true},
        {"frame=   25 fps=0.0 q=2.0 size=     10kB time=00:00:01.00 bitrate= 80.0kbits/s speed=2x\r", false},
        {"[mpeg4 @ 0x55] ac-tex damaged at 3 7\n", false},
        {"Error while decoding stream #0:0: Invalid data found when processing input\n", false},
        {"Conversion failed!\n", false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Line);
        EXPECT_EQ(IsWriteErrorLine(C.Line), C.WriteError);
    }
    // The watch ignores progress lines and keeps the first write error it sees, without its line
    // end. The second error fed does not replace the first.
    TWriteErrorWatch Watch;
    Watch.Feed("frame=    1 fps=0.0 q=2.0 size=      10kB time=00:00:00.04\r");
    EXPECT_FALSE(Watch.Seen());
    Watch.Feed("Error writing trailer of o.avi: No space left on device\n");
    Watch.Feed("Error closing file o.avi: No space left on device\n");
    EXPECT_TRUE(Watch.Seen());
    EXPECT_EQ(Watch.First(), "Error writing trailer of o.avi: No space left on device");
}
