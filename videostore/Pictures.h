#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

// Picture helpers shared by the video file store and the views: where a picture goes in a box,
// Lanczos-3 resampling, the thumbnail and preview frame cuts, and the in-memory picture files
// the store keeps. Pure functions; any thread.

// Side of the square thumbnail the file list shows.
inline constexpr int ThumbnailSize = 64;

// Neither side of a preview frame exceeds this many times the requested width: a frame of an
// extremely tall source is fitted into FrameWidth x (MaxPreviewAspect * FrameWidth).
inline constexpr int MaxPreviewAspect = 2;
// Widths outside 1..MaxPreviewWidth are clamped before a preview frame is made.
inline constexpr int MaxPreviewWidth = 4096;

// Where a picture of PictureW x PictureH goes in a box of BoxW x BoxH. A picture that fits the
// box keeps its size; otherwise it is scaled to touch the box: in cover mode it fills the box
// (one side equal, the other larger), in fit mode it lies inside it (one side equal, the other
// smaller). The result is centred on the box, so its left/top are negative when it overhangs.
// An empty picture or box gives an empty rectangle.
QRect FitRect(int BoxW, int BoxH, int PictureW, int PictureH, bool Cover);

// Lanczos-3 resampling (libswscale) of Source to Width x Height; colour channels are resampled
// in RGB, never through a subsampled colour space. A null image for a null source or size.
QImage ResampleLanczos(const QImage &Source, int Width, int Height);

// The Side x Side thumbnail of a frame (64 x 64 unless made for a denser screen): scaled in
// cover mode with Lanczos-3, then the centred square cut out. A frame no larger than the square
// (which cover mode does not enlarge) is placed unscaled in the centre of a black square
// instead. Null for a null frame. The work stays bounded for sources of any shape (a 4 x 16384
// frame is cut before it is scaled).
QImage MakeThumbnail(const QImage &Frame, int Side = ThumbnailSize);

// The preview picture of a frame: Lanczos-3 to Width pixels wide, the height in proportion
// (at least 1). A source so tall that the height would exceed MaxPreviewAspect * Width is
// fitted into Width x (MaxPreviewAspect * Width) instead. Null for a null frame or Width <= 0.
QImage MakePreviewFrame(const QImage &Frame, int Width);

// Complete BMP file image of Picture (empty for a null picture) and back (null when Bytes
// is not a BMP image).
QByteArray EncodeBMP(const QImage &Picture);
QImage DecodeBMP(const QByteArray &Bytes);

// A compact file image of Picture for keeping in memory: JPEG at high quality (about a
// tenth of the BMP for a video frame). Empty for a null picture.
QByteArray EncodeCompact(const QImage &Picture);
// Any picture file image the store writes (BMP, JPEG, PNG), decoded as Format_RGB32; null
// when Bytes is not a picture. Pictures larger than MaxDecodedPixels are refused.
QImage DecodePicture(const QByteArray &Bytes);
inline constexpr qint64 MaxDecodedPixels = 4096LL * 4096;
