#pragma once

#include "engine/CustomVideoTask.h"
#include "engine/VideoProp.h"

#include <QString>

// The options text the MEncoder task puts between the quoted source and "-o " on the command
// line of drv2.mv, built from the conversion properties, the source's extension (lower case,
// without dot), the source's bit rates and the number of processors. Fragments keep their exact
// spacing, double blanks included. Numbers are written with "." as the decimal separator.
QString MEncoderOptions(const TVideoConvertProperties &Prop, const QString &Ext, const TSourceRates &Rates,
                        int Processors);

// Constant quality for a picture of no set bit rate, by quality mark. The x264 rate factor:
// "Very high" is meant to look like the source in normal viewing, "High" to match the usual
// "fast" H.264 encodes in size and look, "Low" (veqFast) is for small files to share. A source
// known to be of a low rate (LowRate: below 300 kbit/s) has no fine detail left to keep, so each
// mark takes a coarser factor and the copy does not grow beyond the source. A picture kept at more
// than 30 frames a second (HighRate) takes one step coarser below "Very high".
int X264RateFactor(TVideoEncodeQuality Quality, bool LowRate, bool HighRate = false);
// The fixed quantiser of the MPEG-4 Part 2 encoders (ffmpeg's mpeg4, XviD): 2, their finest
// useful step, for "Very high" up to 5 for "Low".
int MPEG4Quantiser(TVideoEncodeQuality Quality);

// The video bit rate for the options: the source's (lowered to Max when Max > 0 and the rate
// reaches it; a rate above 16000 taken as bit/s and multiplied by 1024; at most 24000000), or
// Default when the source's rate is unknown.
qint64 MEncoderVideoCap(const TSourceRates &Rates, int Default, int Max);
// The audio bit rate: the source's (Max when Max > 0 and the rate reaches it), or Default.
int MEncoderAudioCap(const TSourceRates &Rates, int Default, int Max);
