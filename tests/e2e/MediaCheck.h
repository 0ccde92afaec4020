#pragma once

// What a converted file holds when it is decoded whole: error lines, durations and start times,
// and the state of its first sound stream (NaN or infinite samples, peak level, loudness).

#include <QString>
#include <QStringList>

namespace E2E {

struct TDecoded
{
    bool Ran = false;       // ffmpeg ran to its end
    QStringList Errors;     // error lines of the decode
    double Duration = -1;   // seconds, of the container (-1: none given)
    double VideoStart = -1; // start of the first picture stream (-1: none)
    double AudioStart = -1; // start of the first sound stream (-1: none)
    bool HasAudio = false;
    long long BadSamples = 0; // NaN and infinite samples
    double PeakDb = 0;        // overall peak level of the sound; -inf for digital silence
    double LoudnessLufs = 0;  // integrated loudness (EBU R128); -70 or less for silence
    QString Log;              // the decode's report, for messages
};

// Decodes every picture and the first sound stream of Path, measuring the sound on the way.
TDecoded Decode(const QString &Path);

// The duration of a file by ffprobe (its container's, else its longest stream's); -1 for none.
double DurationOf(const QString &Path);

} // namespace E2E
