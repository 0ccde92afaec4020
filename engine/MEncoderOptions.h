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

// The video bit rate for the options: the source's (lowered to Max when Max > 0 and the rate
// reaches it; a rate above 16000 taken as bit/s and multiplied by 1024; at most 24000000), or
// Default when the source's rate is unknown.
qint64 MEncoderVideoCap(const TSourceRates &Rates, int Default, int Max);
// The audio bit rate: the source's (Max when Max > 0 and the rate reaches it), or Default.
int MEncoderAudioCap(const TSourceRates &Rates, int Default, int Max);
