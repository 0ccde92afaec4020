#pragma once

#include <QString>

// Clips the player tests play, made once per test run with the system ffmpeg in a temporary
// folder that lives until the process ends.
namespace PlayerClips {

// Makes the clips; false (see Error) when ffmpeg cannot.
bool Ready();
QString Error();
// 2 seconds of testsrc, 320 x 240, 25 fps, H.264 with a sine tone.
QString Clip();
// 1 second, 160 x 120 stored with 2:1 pixels (displayed 320 x 120), 25 fps.
QString AnamorphicClip();
// 12 seconds of testsrc, 160 x 120, 25 fps.
QString LongClip();
// A sound file without video at Path.
bool MakeTone(const QString &Path);

} // namespace PlayerClips
