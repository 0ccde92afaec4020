#pragma once

#include "engine/VideoProp.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The video encoders of graphics hardware (VAAPI, NVENC, Quick Sync) for H.264, H.265 and AV1,
// offered as the encoder speed "hardware" of today's targets. Such an encoder is used only after
// it passed a test once per program start: the encoder front end lists it, encodes one second
// with it, and the result decodes. The test runs in the background; nothing is offered while it
// runs or when nothing passed.

struct THardwareEncoder
{
    TVideoCodec Codec = vc264;
    QString Name; // ffmpeg's encoder: "h264_vaapi", "hevc_nvenc", "av1_qsv" ...
    bool operator==(const THardwareEncoder &) const = default;
};

// Every encoder tried, in the order of preference for each codec (VAAPI, NVENC, Quick Sync).
QList<THardwareEncoder> HardwareEncoderCandidates();

// The front end's options for encoding the picture with Encoder at a quality mark, or at
// BitrateKbps when above 0 (the codec, its rate and what the device needs).
QString HardwareVideoArgs(const THardwareEncoder &Encoder, TVideoEncodeQuality Quality, int BitrateKbps);

// Tests the candidates through the front end Tool (its encoder list, then a one-second encode of
// each listed one that must decode) and gives those that passed. Blocks; never raises.
QList<THardwareEncoder> TestHardwareEncoders(const QString &Tool);

// The test of this program run. Start begins it on a thread of its own (once; later calls do
// nothing). Passed is what passed; with Wait it starts the test when needed and waits for its
// end (a conversion asks so), without it it answers at once (empty while the test runs).
void StartHardwareEncoderTest();
QList<THardwareEncoder> PassedHardwareEncoders(bool Wait);
bool HardwareEncoderTestDone();
// Ends a test still running (its encoder is ended) and waits for its thread; nothing passed then.
// The window calls it when it ends. Later tests are not started.
void StopHardwareEncoderTest();
// The encoder that passed for Codec; Wait as above. None when none passed.
std::optional<THardwareEncoder> HardwareEncoderFor(TVideoCodec Codec, bool Wait = true);
// The hardware encoder a conversion with Prop uses: its speed is "hardware" and an encoder for
// its target's codec passed (waits for the test). None otherwise.
std::optional<THardwareEncoder> HardwareEncoderOf(const TVideoConvertProperties &Prop);
// Forgets the test, so the next question tests again (for tests that change the front end).
void ResetHardwareEncoderTest();

// Tells the window that the test ended: Tested is emitted on the thread of the application
// object.
class THardwareEncoderNews : public QObject
{
    Q_OBJECT

public:
    static THardwareEncoderNews &Instance();

signals:
    void Tested();
};
