#pragma once

#include "Options/frOptions.h"

#include <QAbstractButton>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;

// Paints the quality slider: a rounded colour ramp from cyan over chartreuse and yellow to
// coral, dim grey ticks at the four positions and a translucent white thumb.
class TQualityPainter
{
public:
    // Line: the slider's bounds shrunk by 5 on every side.
    static QRect LineRect(const QRect &Bounds);
    // Horizontal pixel of a value 0..Max on the line.
    static int PixelPos(const QRect &Bounds, int Value, int Max);
    // Thumb: 10 pixels wide around the value's pixel, full height.
    static QRect ThumbRect(const QRect &Bounds, int Value, int Max);
    static void Paint(QPainter &P, const QRect &Bounds, int Value, int Max);
};

// The quality slider: whole positions 0..3 ("Low" .. "Very High"). Moved by the mouse or the
// arrow keys; Moved is emitted only for the user's moves.
class TQualitySlider : public QWidget
{
    Q_OBJECT

public:
    explicit TQualitySlider(QWidget *AParent = nullptr);
    int Position() const { return FPosition; }
    // Sets the position without emitting Moved.
    void SetPosition(int Value);
    int Maximum() const { return 3; }
    int PixelPos(int Value) const { return TQualityPainter::PixelPos(rect(), Value, Maximum()); }
    // As the user's move to a position.
    void MoveTo(int Value);

signals:
    void Moved(int Position);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    int PositionAt(int X) const;
    int FPosition = 0;
};

// "Convert to": the output folder, shown on a large painted button that opens the folder
// chooser. Stays expanded.
class TOptionsPathFrame : public TOptionsFrame
{
    Q_OBJECT

public:
    explicit TOptionsPathFrame(QWidget *AParent);
    bool KeepExpanded() const override { return true; }
    void Load() override;
    void UpdateColors() override;

    // The folder the user chose: only an absolute folder is taken (it becomes the output folder
    // and the default one); anything else shows the hint and changes nothing. True when taken.
    bool ChooseFolder(const QString &Folder);
    // Leaving the folder edit: its text becomes the output folder when it is absolute.
    void edPathExit();
    void edPathButtonClick();

    QAbstractButton *bnSetDefault() const { return FSetDefault; }
    QLineEdit *edPath() const { return FPath; }
    QLabel *lbHint() const { return FHint; }

private:
    void PaintButton(QPainter &P);

    QAbstractButton *FSetDefault;
    QLineEdit *FPath;
    QLabel *FPathCaption;
    QLabel *FCurrentPathCaption;
    QLabel *FHint;
};

// "Video codec / Quality".
class TOptionsVideoFrame : public TOptionsFrame
{
    Q_OBJECT

public:
    explicit TOptionsVideoFrame(QWidget *AParent);
    void Load() override;
    void Translate() override;
    void UpdateColors() override;

    QRadioButton *cbDirectCopy() const { return FDirectCopy; }
    QListWidget *lstCodec() const { return FCodec; }
    TQualitySlider *QualitySlider() const { return FSlider; }
    QLabel *QualityMark(int Index) const { return FMarks[Index]; }
    // Faster, balanced, smaller file: the encoder speed of today's targets ("Speed" part).
    QRadioButton *rbSpeed(int Index) const { return FSpeeds[Index]; }
    // The encoder of the graphics hardware: shown when one passed its test for the codec.
    QRadioButton *rbHardware() const { return FHardware; }

private:
    // The codecs of the current target in the list, each item holding its codec.
    void FillCodecs();

    QRadioButton *FDirectCopy;
    QListWidget *FCodec;
    TPartPanel *FQuality;
    TQualitySlider *FSlider;
    QLabel *FMarks[4];
    TPartPanel *FSpeed;
    QRadioButton *FSpeeds[3];
    QRadioButton *FHardware;
};

// "Edit video": deinterlacing, constant frame rate and bit rate ("Stream") and the frame size
// ("Resize"). Entries the conversion cannot use are refused with a hint under the controls;
// the property then holds "not set" and the check box shows that.
class TOptionsEditFrame : public TOptionsFrame
{
    Q_OBJECT

public:
    explicit TOptionsEditFrame(QWidget *AParent);
    void Load() override;

    QCheckBox *cbDeinterlace() const { return FDeinterlace; }
    QCheckBox *cbFrameRate() const { return FFrameRateBox; }
    QLineEdit *edFrameRate() const { return FFrameRate; }
    QCheckBox *cbBitrate() const { return FBitrateBox; }
    QLineEdit *edBitrate() const { return FBitrate; }
    QRadioButton *rbNoResize() const { return FNoResize; }
    QRadioButton *rbResize() const { return FResize; }
    QLineEdit *edWidth() const { return FWidth; }
    QLineEdit *edHeight() const { return FHeight; }
    QLabel *lbStreamHint() const { return FStreamHint; }
    QLabel *lbResizeHint() const { return FResizeHint; }
    // Today's targets ("Tracks" part): the one sound language kept (empty: all tracks), the
    // subtitles kept, left out or burnt in, and whether the first file needs no re-encoding.
    QLineEdit *edLanguage() const { return FLanguage; }
    QRadioButton *rbSubtitles(int Index) const { return FSubtitles[Index]; }
    QLabel *lbNoReencode() const { return FNoReencode; }

private:
    // Asks, on a pool thread, whether the first file is copied as it is; the answer shows in
    // lbNoReencode. An answer for older choices is dropped.
    void CheckNoReencode();

    void cbFrameRateClick();
    void edFrameRateChange();
    void cbBitrateClick();
    void edBitrateChange();
    void edSizeChange();
    void WriteResizeType();
    void ShowStreamHint();

    TPartPanel *FStream;
    TPartPanel *FResizePart;
    QCheckBox *FDeinterlace;
    QCheckBox *FFrameRateBox;
    QLineEdit *FFrameRate;
    QCheckBox *FBitrateBox;
    QLineEdit *FBitrate;
    QButtonGroup *FResizeGroup;
    QRadioButton *FNoResize;
    QRadioButton *FResize;
    QLineEdit *FWidth;
    QLineEdit *FHeight;
    QLabel *FStreamHint;
    QLabel *FResizeHint;
    TPartPanel *FTracks;
    QLineEdit *FLanguage;
    QRadioButton *FSubtitles[3];
    QLabel *FNoReencode;
    int FCheckNumber = 0; // of the last copy check asked for
    bool FFrameRateBad = false;
    bool FBitrateBad = false;
};

// "Audio codec".
class TOptionsAudioFrame : public TOptionsFrame
{
    Q_OBJECT

public:
    explicit TOptionsAudioFrame(QWidget *AParent);
    void Load() override;
    void UpdateColors() override;

    QRadioButton *cbDirectCopy() const { return FDirectCopy; }
    QListWidget *lstCodec() const { return FCodec; }

private:
    // The codecs of the current target in the list, each item holding its codec.
    void FillCodecs();

    QRadioButton *FDirectCopy;
    QListWidget *FCodec;
};
