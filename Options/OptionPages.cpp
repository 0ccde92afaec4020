/*
 * Builds the option pages for the output folder, the video codec and quality, the stream, resize
 * and track edits, and the audio codec. Each frame makes its controls in its constructor. User
 * actions are connected, through EditUi::Guard, to setters of the shared ConvertProperties. Load
 * only writes the properties back into the controls, with signals blocked or through calls that
 * raise no user-action signal, so showing a page changes nothing. Texts keep their English source
 * in a property so they can be translated again, and UpdateColors restyles from the theme. The
 * edit page asks a pool thread whether the first file needs no re-encoding and shows only the
 * newest answer.
 */
#include "Options/OptionPages.h"

#include "core/FileUtils.h"
#include "engine/HardwareEncoders.h"
#include "engine/TodayTargets.h"
#include "engine/VideoProp.h"
#include "files/FileList.h"
#include "formats/UiGlue.h"
#include "project/dmVideo.h"
#include "skin/SkinHub.h"
#include "skin/SkinPaint.h"
#include "skin/Texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QThreadPool>

namespace {

using TProps = TVideoConvertProperties;

// A white rounded panel holding a section's controls.
class TInnerPanel : public QWidget
{
public:
    // Bounds are in the parent's coordinates.
    TInnerPanel(QWidget *Parent, const QRect &Bounds) : QWidget(Parent) { setGeometry(Bounds); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(QPen(QColor(192, 192, 192), 1));
        P.setBrush(Qt::white);
        // The half-pixel inset puts the 1 px grey border inside the widget, with 8 px corners.
        P.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// A button whose face the page paints.
class TPaintedButton : public QAbstractButton
{
public:
    // The painter draws the whole face; no standard button face is drawn. WA_Hover is needed for
    // the hover events that event() repaints on.
    explicit TPaintedButton(QWidget *Parent, std::function<void(QPainter &)> Painter)
        : QAbstractButton(Parent), FPainter(std::move(Painter))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        FPainter(P);
    }
    bool event(QEvent *E) override
    {
        // Repainting on enter and leave lets the painter draw its hot state from underMouse.
        if (E->type() == QEvent::HoverEnter || E->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(E);
    }

private:
    std::function<void(QPainter &)> FPainter;
};

// Sets a control's text from an English source text and keeps the source, so that the page
// can show it again in another interface language.
template <class T> T *Texted(T *Widget, const char *Source)
{
    // tvSource keeps the untranslated text, which is needed to translate it again later.
    Widget->setProperty("tvSource", QString::fromUtf8(Source));
    Widget->setText(TranslateText(Source));
    return Widget;
}

// Each item keeps its source text in UserRole for retranslation and is 22 px high. Scroll bars are
// off, so the list's height must hold every line.
QListWidget *CodecList(QWidget *Parent, std::initializer_list<const char *> Lines)
{
    auto *List = new QListWidget(Parent);
    List->setObjectName(QStringLiteral("lstCodec"));
    List->setFont(SkinFont(13));
    List->setTextElideMode(Qt::ElideRight);
    List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List->setFrameShape(QFrame::NoFrame);
    for (const char *Source : Lines) {
        const QString Line = TranslateText(Source);
        auto *Item = new QListWidgetItem(Line, List);
        Item->setData(Qt::UserRole, QString::fromUtf8(Source));
        Item->setToolTip(Line);
        Item->setSizeHint(QSize(0, 22));
    }
    return List;
}

// The item data that holds a list item's codec.
constexpr int CodecRole = Qt::UserRole + 1;

// Fills List with Codecs (each a source text and its codec) unless it holds them already.
void SetCodecItems(QListWidget *List, const QList<QPair<const char *, int>> &Codecs)
{
    // Only the codec role is compared, in order. When it matches, the list is left alone, and so
    // are its selection and texts.
    bool Same = List->count() == Codecs.size();
    for (int I = 0; Same && I < Codecs.size(); ++I)
        Same = List->item(I)->data(CodecRole).toInt() == Codecs[I].second;
    if (Same)
        return;
    // Blocked so that clearing and refilling does not reach the selection handlers, which would
    // write a codec.
    const QSignalBlocker Block(List);
    List->clear();
    for (const auto &[Source, Codec] : Codecs) {
        const QString Line = TranslateText(Source);
        auto *Item = new QListWidgetItem(Line, List);
        Item->setData(Qt::UserRole, QString::fromUtf8(Source));
        Item->setData(CodecRole, Codec);
        Item->setToolTip(Line);
        Item->setSizeHint(QSize(0, 22));
    }
}

// Selects the item of Codec, or none.
void SelectCodec(QListWidget *List, int Codec)
{
    // Clearing first leaves nothing selected when Codec is -1 or not listed. If a codec were
    // listed twice, the last one would be current.
    List->clearSelection();
    List->setCurrentRow(-1);
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->data(CodecRole).toInt() == Codec)
            List->setCurrentRow(I);
}

// Any codec not named here, vc264 among them, gets the H.264 text.
const char *VideoCodecText(TVideoCodec Codec)
{
    switch (Codec) {
    case vcMP4:
        return SourceText("MPEG 4 -  ISO standard MPEG-4  (DivX, Xvid compatible)");
    case vcMP2:
        return SourceText("'MPEG 2 - DVD format");
    case vcMP1:
        return SourceText("MPEG 1 - Video CD format");
    case vcXVID:
        return SourceText("XviD - MPEG-4 Advanced Simple Profile (ASP) codec");
    case vcH265:
        return SourceText("H.265 (HEVC) - half the size of H.264 at the same quality");
    case vcVP9:
        return SourceText("VP9 - the open codec of WebM");
    case vcAV1:
        return SourceText("AV1 - the newest open codec, the smallest files");
    default:
        return SourceText("H.264 - High Definition video codec");
    }
}

// acMP3 and any codec not named here get the MP3 text.
const char *AudioCodecText(TAudioCodec Codec)
{
    switch (Codec) {
    case acAC3:
        return SourceText("AC3");
    case acAAC:
        return SourceText("AAC");
    case acWMA:
        return SourceText("WMA");
    case acPCM:
        return SourceText("PCM");
    case acOpus:
        return SourceText("Opus");
    default:
        return SourceText("MP3");
    }
}

void StyleList(QListWidget *List)
{
    const QColor Accent = ThemeColor(ListCaption);
    // The whole sheet is replaced on each call. The selected colour is the accent as TextColorOn
    // makes it readable on white.
    List->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 1px solid #C0C0C0; border-radius: 4px;"
                                       " color: #45423D; padding: 1px; outline: 0; }"
                                       "QListWidget::item { padding-left: 6px; border-radius: 3px; }"
                                       "QListWidget::item:hover { background: #F2F2F2; }"
                                       "QListWidget::item:selected { background: %1; color: white; }")
                            .arg(TextColorOn(Qt::white, Accent).name()));
}

// No validator: the text is checked by the page's handlers, and at most 20 characters are taken.
QLineEdit *NumberEdit(QWidget *Parent, const char *Name, const QRect &Bounds)
{
    auto *E = new QLineEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setGeometry(Bounds);
    E->setFont(SkinFont(13));
    E->setMaxLength(20);
    return E;
}

// Two lines of hint text in the 12 px font.
constexpr int HintHeight = 34;

// A hint under an option field that was refused: wrapped at the field's width, with room for
// two lines below Top, so that the longer translations fit.
QLabel *Hint(QWidget *Parent, int Left, int Top, int Width)
{
    auto *L = new QLabel(Parent);
    L->setGeometry(Left, Top, Width, HintHeight);
    L->setFont(SkinFont(12));
    L->setTextFormat(Qt::PlainText);
    L->setWordWrap(true);
    L->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette Pal = L->palette();
    // Dark red text. The label stays hidden until a value is refused.
    Pal.setColor(QPalette::WindowText, QColor(176, 0, 32));
    L->setPalette(Pal);
    L->hide();
    return L;
}

QLabel *Plain(QWidget *Parent, const char *Source, const QRect &Bounds, Qt::Alignment Align = Qt::AlignLeft)
{
    auto *L = Texted(new QLabel(Parent), Source);
    L->setGeometry(Bounds);
    L->setFont(SkinFont(13));
    L->setAlignment(Align | Qt::AlignVCenter);
    return L;
}

// A decimal integer, or -1 when the text is not one (blanks around it are allowed).
int NumberOf(const QString &Text)
{
    bool Ok = false;
    const int N = Text.trimmed().toInt(&Ok, 10);
    return Ok && N >= 0 ? N : -1;
}

} // namespace

// ---- TQualityPainter / TQualitySlider ----

QRect TQualityPainter::LineRect(const QRect &Bounds)
{
    // The line keeps 5 px free on each side for half of the 10 px thumb.
    return Bounds.adjusted(5, 5, -5, -5);
}

int TQualityPainter::PixelPos(const QRect &Bounds, int Value, int Max)
{
    const QRect Line = LineRect(Bounds);
    // Value 0 sits at the line's left and Max at its last pixel. For example, with Bounds at 0 and
    // 283 wide, the line is 5..277; Max 3 and Value 2 give 5 + 2*272/3 = 186. Max 0 puts every
    // value at the left.
    return Line.left() + (Max > 0 ? Value * (Line.width() - 1) / Max : 0);
}

QRect TQualityPainter::ThumbRect(const QRect &Bounds, int Value, int Max)
{
    const int X = PixelPos(Bounds, Value, Max);
    // The thumb is 10 px wide, centred on the value's pixel, and as tall as Bounds.
    return QRect(X - 5, Bounds.top(), 10, Bounds.height());
}

void TQualityPainter::Paint(QPainter &P, const QRect &Bounds, int Value, int Max)
{
    P.setRenderHint(QPainter::Antialiasing);
    const QRect Line = LineRect(Bounds);
    // The ramp reaches 5 px past the line at each end, so its rounded ends lie outside the first
    // and last ticks.
    const QRectF Ramp = QRectF(Line).adjusted(-5, 0, 5, 0);
    QLinearGradient G(Ramp.topLeft(), Ramp.topRight());
    G.setColorAt(0, QColor(0x00, 0xFF, 0xFF));
    G.setColorAt(0.33, QColor(0x7F, 0xFF, 0x00));
    G.setColorAt(0.66, QColor(0xFF, 0xFF, 0x00));
    G.setColorAt(1, QColor(0xFF, 0x7F, 0x50));
    P.setPen(Qt::NoPen);
    P.setBrush(G);
    P.drawRoundedRect(Ramp, 5, 5);
    P.setPen(QPen(QColor(0x69, 0x69, 0x69), 1));
    // One tick per value, 0 to Max inclusive; the +0.5 keeps the 1 px line on a whole pixel.
    for (int V = 0; V <= Max; ++V) {
        const qreal X = PixelPos(Bounds, V, Max) + 0.5;
        P.drawLine(QPointF(X, Line.bottom() - 2), QPointF(X, Line.top() + 2));
    }
    P.setPen(QPen(QColor(0x69, 0x69, 0x69, 160), 1));
    P.setBrush(QColor(0xF5, 0xF5, 0xF5, 192));
    // Drawn last and half-transparent, so the thumb sits over the ramp and its tick.
    P.drawRoundedRect(QRectF(ThumbRect(Bounds, Value, Max)).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
}

TQualitySlider::TQualitySlider(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("FQualitySlider"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TQualitySlider::SetPosition(int Value)
{
    // Clamps and repaints but emits nothing, so Load can use it without writing the setting.
    FPosition = qBound(0, Value, Maximum());
    update();
}

void TQualitySlider::MoveTo(int Value)
{
    const int V = qBound(0, Value, Maximum());
    // Moved is emitted only for a real change. For example, at 0 the Left key asks for -1, which
    // clamps back to 0, and nothing is emitted.
    if (V == FPosition)
        return;
    SetPosition(V);
    emit Moved(V);
}

int TQualitySlider::PositionAt(int X) const
{
    // Picks the nearest tick. On a tie the lower value wins, because only a strictly closer tick
    // replaces Best.
    int Best = 0;
    for (int V = 1; V <= Maximum(); ++V)
        if (qAbs(PixelPos(V) - X) < qAbs(PixelPos(Best) - X))
            Best = V;
    return Best;
}

void TQualitySlider::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    TQualityPainter::Paint(P, rect(), FPosition, Maximum());
}

void TQualitySlider::mousePressEvent(QMouseEvent *Event)
{
    // A click jumps straight to the nearest position.
    EditUi::Guard(this, [&] { MoveTo(PositionAt(Event->position().toPoint().x())); });
}

void TQualitySlider::mouseMoveEvent(QMouseEvent *Event)
{
    // Only a drag with the left button held moves the thumb.
    if (Event->buttons() & Qt::LeftButton)
        EditUi::Guard(this, [&] { MoveTo(PositionAt(Event->position().toPoint().x())); });
}

void TQualitySlider::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Down)
        EditUi::Guard(this, [&] { MoveTo(FPosition - 1); });
    else if (Event->key() == Qt::Key_Right || Event->key() == Qt::Key_Up)
        EditUi::Guard(this, [&] { MoveTo(FPosition + 1); });
    else
        QWidget::keyPressEvent(Event);
}

// ---- TOptionsPathFrame ----

TOptionsPathFrame::TOptionsPathFrame(QWidget *AParent)
    : TOptionsFrame(QStringLiteral("Convert to"), QStringLiteral("page_path"), 168, AParent)
{
    // The dark card is the button: a click opens the folder dialog, and the card shows the default
    // folder.
    FSetDefault = new TPaintedButton(this, [this](QPainter &P) { PaintButton(P); });
    FSetDefault->setObjectName(QStringLiteral("bnSetDefault"));
    FSetDefault->setGeometry(32, 38, 277, 94);
    FSetDefault->setAccessibleName(TranslateText("Set this path as default"));
    connect(FSetDefault, &QAbstractButton::clicked, this,
            [this] { EditUi::Guard(this, [this] { edPathButtonClick(); }); });
    FPath = new QLineEdit(this);
    FPath->setObjectName(QStringLiteral("edPath"));
    // The edit stays hidden; it is written only from the folder dialog, Load and edPathExit.
    FPath->setGeometry(32, 65, 265, 18);
    FPath->hide();
    connect(FPath, &QLineEdit::editingFinished, this, [this] { EditUi::Guard(this, [this] { edPathExit(); }); });
    FPathCaption = Texted(new QLabel(this), "Path to converted files:");
    FPathCaption->hide();
    FCurrentPathCaption = Texted(new QLabel(this), "Current default path:");
    FCurrentPathCaption->hide();
    // The hint sits just below the card and is shown while the last folder was refused.
    FHint = Hint(this, 32, 134, 277);
    FHint->setObjectName(QStringLiteral("lbPathHint"));
    Texted(FHint, "The output folder must be a full path.");
}

void TOptionsPathFrame::Load()
{
    // Shows the project's path without raising the edit's signals.
    const QSignalBlocker Block(FPath);
    FPath->setText(ProjectData->ConvertPath());
}

void TOptionsPathFrame::UpdateColors()
{
    QPalette A = FPathCaption->palette();
    A.setColor(QPalette::WindowText, ThemeColor(OptionParagraph));
    FPathCaption->setPalette(A);
    QPalette B = FCurrentPathCaption->palette();
    B.setColor(QPalette::WindowText, ThemeColor(ListCaption));
    FCurrentPathCaption->setPalette(B);
    FSetDefault->update();
}

bool TOptionsPathFrame::ChooseFolder(const QString &Folder)
{
    // Empty or relative folders are refused, with the hint shown and nothing written. An accepted
    // folder is cleaned and ends with a slash, so "C:/Videos/../Out" becomes "C:/Out/". It is
    // written both as the default folder the card paints and as the project's path.
    if (Folder.isEmpty() || !QDir::isAbsolutePath(Folder)) {
        FHint->show();
        return false;
    }
    FHint->hide();
    const QString Path = IncludeTrailingSlash(QDir::cleanPath(Folder));
    FPath->setText(Path);
    DefaultConvertFolder = Path;
    ProjectData->SetConvertPath(Path);
    FSetDefault->update();
    return true;
}

void TOptionsPathFrame::edPathExit()
{
    const QString Text = FPath->text().trimmed();
    // Refusing here puts the project's path back into the edit, with its signals blocked.
    if (Text.isEmpty() || !QDir::isAbsolutePath(Text)) {
        // A relative folder would follow whatever the current folder is; keep the old one.
        FHint->show();
        const QSignalBlocker Block(FPath);
        FPath->setText(ProjectData->ConvertPath());
        return;
    }
    FHint->hide();
    // Only the project's path changes here: the text is not cleaned, and the card, which paints
    // DefaultConvertFolder, stays as it was.
    ProjectData->SetConvertPath(IncludeTrailingSlash(Text));
}

void TOptionsPathFrame::edPathButtonClick()
{
    // The dialog opens at the path in the edit and offers folders only.
    QFileDialog Dialog(window(), TranslateText("Path to converted files"), FPath->text());
    Dialog.setFileMode(QFileDialog::Directory);
    Dialog.setOption(QFileDialog::ShowDirsOnly);
    Dialog.setMinimumSize(300, 300);
    // A refused choice, such as a relative folder, is only reported by the hint.
    if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
        ChooseFolder(Dialog.selectedFiles().first());
}

void TOptionsPathFrame::PaintButton(QPainter &P)
{
    P.setRenderHint(QPainter::Antialiasing);
    const QRect R = FSetDefault->rect();
    const bool Hot = FSetDefault->underMouse();
    // Pressed, hot and plain faces differ in gradient; pressed also moves the top edge down 1 px.
    const bool Down = FSetDefault->isDown();
    // A dark card, so that the white texts read well on any theme.
    QLinearGradient Face(R.topLeft(), R.bottomLeft());
    Face.setColorAt(0, Down ? QColor(46, 46, 46) : Hot ? QColor(84, 80, 73) : QColor(74, 70, 64));
    Face.setColorAt(1, Down ? QColor(58, 56, 52) : Hot ? QColor(64, 61, 56) : QColor(56, 54, 50));
    P.setPen(Qt::NoPen);
    P.setBrush(Face);
    P.drawRoundedRect(QRectF(R).adjusted(0.5, Down ? 1.5 : 0.5, -0.5, -0.5), 8, 8);
    // The upper half holds the title and the lower half the caption and the path, split by a thin
    // white line.
    const int Mid = R.height() / 2;
    QFont Bold = SkinFont(13, true);
    P.setFont(Bold);
    P.setPen(Qt::white);
    P.drawText(QRect(16, 0, R.width() - 32, Mid), Qt::AlignCenter, TranslateText("Save converted files to..."));
    P.setPen(QPen(QColor(255, 255, 255, 200), 1));
    P.drawLine(QPointF(16, Mid + 0.5), QPointF(R.width() - 16, Mid + 0.5));
    const QFont Normal = SkinFont(13);
    P.setFont(Normal);
    P.setPen(ThemeColor(OptionsBkgnd));
    const QFontMetrics M(Normal);
    P.drawText(QRect(16, Mid + 4, R.width() - 32, M.height()), Qt::AlignHCenter | Qt::AlignTop,
               TranslateText("Current path"));
    P.setPen(Qt::white);
    // The path is shown with the platform's separators and elided in the middle to fit between the
    // 16 px margins.
    const QString Path = QDir::toNativeSeparators(DefaultConvertFolder);
    P.drawText(QRect(16, Mid + 24, R.width() - 32, M.height()), Qt::AlignHCenter | Qt::AlignTop,
               M.elidedText(Path, Qt::ElideMiddle, R.width() - 32));
}

// ---- TOptionsVideoFrame ----

TOptionsVideoFrame::TOptionsVideoFrame(QWidget *AParent)
    : TOptionsFrame(QStringLiteral("Video codec / Quality"), QStringLiteral("page_video"), 379, AParent)
{
    FDirectCopy = Texted(new QRadioButton(this), "Do not reencode, just copy compressed frames");
    FDirectCopy->setObjectName(QStringLiteral("cbDirectCopy"));
    // Not auto-exclusive, because the button shares no group with the codec list. The click
    // handler checks it again itself and Load unchecks it.
    FDirectCopy->setAutoExclusive(false);
    FDirectCopy->setFocusPolicy(Qt::NoFocus);
    FDirectCopy->setFont(SkinFont(12));
    FDirectCopy->setGeometry(30, 38, 304, 22);
    SectionLabel(QStringLiteral("Codec:"), this, 30, 62);
    // The first list. FillCodecs replaces it with the target's codecs whenever they differ.
    FCodec = CodecList(this, {SourceText("MPEG 4 -  ISO standard MPEG-4  (DivX, Xvid compatible)"),
                              SourceText("H.264 - High Definition video codec"), SourceText("'MPEG 2 - DVD format"),
                              SourceText("MPEG 1 - Video CD format"),
                              SourceText("XviD - MPEG-4 Advanced Simple Profile (ASP) codec")});
    FCodec->setGeometry(30, 86, 283, 114);
    FQuality = new TPartPanel(QStringLiteral("Quality"), this);
    FQuality->setGeometry(0, 203, 340, 73);
    SectionLabel(QStringLiteral("Quality:"), FQuality, 30, 0);
    FSlider = new TQualitySlider(FQuality);
    FSlider->setGeometry(30, 40, 283, 20);
    // Four marks above the slider; Translate places them once their texts are sized.
    static const char *const Marks[4] = {SourceText("Low"), SourceText("Normal"), SourceText("High"),
                                         SourceText("Very High")};
    for (int i = 0; i < 4; ++i) {
        FMarks[i] = Texted(new QLabel(FQuality), Marks[i]);
        FMarks[i]->setFont(SkinFont(12, true));
        FMarks[i]->move(30, 21);
    }

    // Copy writes vcCopy and clears the list with its signals blocked, so the selection handler
    // writes no codec back.
    connect(FDirectCopy, &QRadioButton::clicked, this, [this] {
        EditUi::Guard(this, [this] {
            FDirectCopy->setChecked(true);
            ConvertProperties->SetVideoCodec(vcCopy);
            const QSignalBlocker Block(FCodec);
            FCodec->clearSelection();
            FCodec->setCurrentRow(-1);
            emit PropertiesWritten();
        });
    });
    FSpeed = new TPartPanel(QStringLiteral("Speed"), this);
    FSpeed->setProperty("tvRule", QStringLiteral("ShowEncoderSpeed"));
    FSpeed->setGeometry(0, 276, 340, 100);
    SectionLabel(QStringLiteral("Encoder speed:"), FSpeed, 30, 0);
    static const char *const Speeds[3] = {SourceText("Faster"), SourceText("Balanced"), SourceText("Smaller file")};
    auto *SpeedGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        FSpeeds[i] = Texted(new QRadioButton(FSpeed), Speeds[i]);
        FSpeeds[i]->setObjectName(QStringLiteral("rbSpeed%1").arg(i));
        FSpeeds[i]->setFont(SkinFont(13));
        FSpeeds[i]->setGeometry(30, 26 + i * 24, 156, 24);
        // Button ids 0 to 2 are cast to TEncoderSpeed on click, so they follow that enum's order.
        // The hardware button's id is esHardware.
        SpeedGroup->addButton(FSpeeds[i], i);
    }
    // The graphics hardware's encoder, beside the others; shown once one passed its test.
    FHardware = Texted(new QRadioButton(FSpeed), "Hardware");
    FHardware->setObjectName(QStringLiteral("rbSpeedHardware"));
    FHardware->setFont(SkinFont(13));
    FHardware->setGeometry(190, 26, 124, 24);
    FHardware->hide();
    SpeedGroup->addButton(FHardware, int(esHardware));
    // Loading again when an encoder test ends lets the hardware button appear.
    connect(&THardwareEncoderNews::Instance(), &THardwareEncoderNews::Tested, this,
            [this] { EditUi::Guard(this, [this] { Load(); }); });
    connect(SpeedGroup, &QButtonGroup::idClicked, this, [this](int Id) {
        EditUi::Guard(this, [&] { ConvertProperties->SetEncoderSpeed(static_cast<TEncoderSpeed>(Id)); });
    });
    connect(FCodec, &QListWidget::itemSelectionChanged, this, [this] {
        EditUi::Guard(this, [this] {
            const QList<QListWidgetItem *> Selected = FCodec->selectedItems();
            // An empty selection, left by code clearing the list, writes nothing.
            if (Selected.isEmpty())
                return;
            ConvertProperties->SetVideoCodec(static_cast<TVideoCodec>(Selected.first()->data(CodecRole).toInt()));
            FDirectCopy->setChecked(false);
            emit PropertiesWritten();
        });
    });
    // The slider runs opposite to the quality value: position 0 writes 3 and position 3 writes 0,
    // and Load maps back the same way.
    connect(FSlider, &TQualitySlider::Moved, this, [this](int Position) {
        EditUi::Guard(
            this, [&] { ConvertProperties->SetVideoEncodeQuality(static_cast<TVideoEncodeQuality>(3 - Position)); });
    });
}

void TOptionsVideoFrame::FillCodecs()
{
    const QList<TVideoCodec> Today = TargetVideoCodecs(ConvertProperties->ConvertType(), ConvertProperties->DeviceID());
    QList<QPair<const char *, int>> Items;
    // A target with no codec list of its own gets the five classic codecs.
    for (TVideoCodec Codec : Today.isEmpty() ? QList<TVideoCodec>{vcMP4, vc264, vcMP2, vcMP1, vcXVID} : Today)
        Items.append({VideoCodecText(Codec), int(Codec)});
    SetCodecItems(FCodec, Items);
}

void TOptionsVideoFrame::Load()
{
    FillCodecs();
    const QSignalBlocker BlockList(FCodec);
    // The HD target encodes in two passes: it offers no copy, and shows the codec it writes.
    // Today's targets copy by themselves what fits, and show the codec they write.
    const bool HD = ConvertProperties->ConvertType() == vctHDVideo;
    const bool Today = IsTodayTarget(*ConvertProperties);
    // The codec shown is the one written. HD maps the stored codec through HDVideoCodec, and
    // today's targets take TargetVideoCodec.
    const TVideoCodec Codec = HD      ? TProps::HDVideoCodec(ConvertProperties->VideoCodec())
                              : Today ? TargetVideoCodec(*ConvertProperties)
                                      : ConvertProperties->VideoCodec();
    FDirectCopy->setVisible(!HD && !Today);
    // A copied video checks the copy button and selects no codec.
    FDirectCopy->setChecked(Codec == vcCopy);
    SelectCodec(FCodec, Codec == vcCopy ? -1 : int(Codec));
    FSlider->SetPosition(3 - int(ConvertProperties->VideoEncodeQuality()));
    // Without a hardware encoder for the codec the conversion takes the balanced speed.
    const bool Hardware = Today && HardwareEncoderFor(TargetVideoCodec(*ConvertProperties), false).has_value();
    FHardware->setVisible(Hardware);
    const TEncoderSpeed Speed = ConvertProperties->EncoderSpeed();
    // A stored hardware speed with no encoder shows Balanced but leaves the stored value. Other
    // speeds are clamped to the three buttons.
    if (Speed == esHardware)
        (Hardware ? FHardware : FSpeeds[int(esBalanced)])->setChecked(true);
    else
        FSpeeds[qBound(0, int(Speed), 2)]->setChecked(true);
}

void TOptionsVideoFrame::Translate()
{
    // Marks are sized to their new texts before placing. Low aligns to the slider's left, Normal
    // and High centre on ticks 1 and 2, and Very High ends at the slider's right edge.
    for (QLabel *Mark : FMarks)
        Mark->adjustSize();
    const int Left = FSlider->x();
    const QRect S = FSlider->geometry();
    FMarks[0]->move(Left, 21);
    for (int i = 1; i <= 2; ++i)
        FMarks[i]->move(Left + FSlider->PixelPos(i) - FMarks[i]->width() / 2, 21);
    FMarks[3]->move(S.right() + 1 - FMarks[3]->width(), 21);
}

void TOptionsVideoFrame::UpdateColors()
{
    static const QColor MarkColors[4] = {QColor(0x00, 0x80, 0xFF), QColor(0x00, 0x80, 0x40), QColor(0xFF, 0x80, 0x40),
                                         QColor(0x80, 0x40, 0x40)};
    const QColor Bkgnd = ThemeColor(OptionsBkgnd);
    for (int i = 0; i < 4; ++i) {
        QPalette Pal = FMarks[i]->palette();
        // Each mark's colour is adjusted by TextColorOn to read on the options background.
        Pal.setColor(QPalette::WindowText, TextColorOn(Bkgnd, MarkColors[i]));
        FMarks[i]->setPalette(Pal);
    }
    StyleList(FCodec);
    FSlider->update();
}

// ---- TOptionsEditFrame ----

TOptionsEditFrame::TOptionsEditFrame(QWidget *AParent)
    : TOptionsFrame(QStringLiteral("Edit video"), QStringLiteral("page_edit"), 563, AParent)
{
    FStream = new TPartPanel(QStringLiteral("Stream"), this);
    FStream->setGeometry(0, 44, 340, 158);
    SectionLabel(QStringLiteral("Stream"), FStream, 30, 2);
    auto *StreamOptions = new TInnerPanel(FStream, QRect(30, 28, 283, 124));
    StreamOptions->setObjectName(QStringLiteral("pnStreamOptions"));
    FDeinterlace = Texted(new QCheckBox(StreamOptions), "Deinterlace video");
    FDeinterlace->setObjectName(QStringLiteral("cbDeinterlace"));
    FDeinterlace->setGeometry(12, 6, 260, 24);
    FFrameRateBox = Texted(new QCheckBox(StreamOptions), "Constant frame rate");
    FFrameRateBox->setObjectName(QStringLiteral("cbFrameRate"));
    // Unchecked means no rate of the user's: the converted video keeps its source's.
    static const char *const FrameRateTip = SourceText("Unchecked: each video keeps its own frame rate");
    // tvTip keeps the untranslated tooltip so it can be translated again. The accessible
    // description copies the translated one.
    FFrameRateBox->setProperty("tvTip", QString::fromUtf8(FrameRateTip));
    FFrameRateBox->setToolTip(TranslateText(FrameRateTip));
    FFrameRateBox->setAccessibleDescription(FFrameRateBox->toolTip());
    FFrameRateBox->setGeometry(12, 34, 156, 24);
    FFrameRate = NumberEdit(StreamOptions, "edFrameRate", QRect(170, 34, 56, 24));
    Plain(StreamOptions, "fps", QRect(230, 34, 50, 24));
    FBitrateBox = Texted(new QCheckBox(StreamOptions), "Constant bitrate");
    FBitrateBox->setObjectName(QStringLiteral("cbBitrate"));
    FBitrateBox->setGeometry(12, 62, 156, 24);
    FBitrate = NumberEdit(StreamOptions, "edBitrate", QRect(170, 62, 56, 24));
    Plain(StreamOptions, "kbit/s", QRect(230, 62, 50, 24));
    // One hint serves both the frame rate and the bitrate; ShowStreamHint picks its text.
    FStreamHint = Hint(StreamOptions, 12, 90, 262);
    FStreamHint->setObjectName(QStringLiteral("lbStreamHint"));
    for (QWidget *W : std::initializer_list<QWidget *>{FDeinterlace, FFrameRateBox, FBitrateBox})
        W->setFont(SkinFont(13));

    FResizePart = new TPartPanel(QStringLiteral("Resize"), this);
    FResizePart->setGeometry(0, 202, 340, 178);
    SectionLabel(QStringLiteral("Resize"), FResizePart, 30, 2);
    auto *ResizeOptions = new TInnerPanel(FResizePart, QRect(30, 28, 283, 144));
    ResizeOptions->setObjectName(QStringLiteral("pnResizeOptions"));
    FNoResize = Texted(new QRadioButton(ResizeOptions), "No resize");
    FNoResize->setObjectName(QStringLiteral("rbNoResize"));
    FNoResize->setGeometry(12, 6, 260, 24);
    FResize = Texted(new QRadioButton(ResizeOptions), "Resize video to specified size");
    FResize->setObjectName(QStringLiteral("rbResize"));
    FResize->setGeometry(12, 30, 260, 24);
    // The group makes the two resize buttons exclusive with each other.
    FResizeGroup = new QButtonGroup(this);
    FResizeGroup->addButton(FNoResize);
    FResizeGroup->addButton(FResize);
    Plain(ResizeOptions, "Width:", QRect(12, 56, 70, 24), Qt::AlignRight);
    FWidth = NumberEdit(ResizeOptions, "edWidth", QRect(90, 56, 64, 24));
    Plain(ResizeOptions, "Height:", QRect(12, 84, 70, 24), Qt::AlignRight);
    FHeight = NumberEdit(ResizeOptions, "edHeight", QRect(90, 84, 64, 24));
    Plain(ResizeOptions, "pixels", QRect(160, 56, 110, 24));
    Plain(ResizeOptions, "pixels", QRect(160, 84, 110, 24));
    FResizeHint = Hint(ResizeOptions, 12, 110, 262);
    FResizeHint->setObjectName(QStringLiteral("lbResizeHint"));
    Texted(FResizeHint, "Width and height: even numbers from 16 to 8192.");
    for (QWidget *W : std::initializer_list<QWidget *>{FNoResize, FResize})
        W->setFont(SkinFont(13));

    FTracks = new TPartPanel(QStringLiteral("Tracks"), this);
    FTracks->setProperty("tvRule", QStringLiteral("ShowTracks"));
    FTracks->setGeometry(0, 380, 340, 180);
    SectionLabel(QStringLiteral("Tracks"), FTracks, 30, 2);
    auto *TrackOptions = new TInnerPanel(FTracks, QRect(30, 28, 283, 148));
    TrackOptions->setObjectName(QStringLiteral("pnTrackOptions"));
    auto *LanguageLabel = Plain(TrackOptions, "Sound language:", QRect(12, 8, 150, 24));
    FLanguage = NumberEdit(TrackOptions, "edLanguage", QRect(170, 8, 64, 24));
    // NumberEdit only gives the look; a language code takes up to 40 characters.
    FLanguage->setMaxLength(40);
    static const char *const LanguageTip =
        SourceText("A language such as de or eng keeps that sound track alone; empty keeps every track");
    FLanguage->setProperty("tvTip", QString::fromUtf8(LanguageTip));
    FLanguage->setToolTip(TranslateText(LanguageTip));
    // The edit's accessible name is the translated label text.
    FLanguage->setAccessibleName(LanguageLabel->text());
    FLanguage->setAccessibleDescription(FLanguage->toolTip());
    static const char *const Subtitles[3] = {SourceText("Keep subtitles"), SourceText("No subtitles"),
                                             SourceText("Burn in")};
    auto *SubtitleGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        FSubtitles[i] = Texted(new QRadioButton(TrackOptions), Subtitles[i]);
        FSubtitles[i]->setObjectName(QStringLiteral("rbSubtitles%1").arg(i));
        FSubtitles[i]->setFont(SkinFont(13));
        FSubtitles[i]->setGeometry(12, 36 + i * 24, 262, 24);
        // Button ids 0 to 2 are cast to TSubtitleMode on click.
        SubtitleGroup->addButton(FSubtitles[i], i);
    }
    FNoReencode = Texted(new QLabel(TrackOptions), "No re-encoding needed: the streams are copied.");
    FNoReencode->setObjectName(QStringLiteral("lbNoReencode"));
    FNoReencode->setTextFormat(Qt::PlainText);
    FNoReencode->setWordWrap(true);
    FNoReencode->setFont(SkinFont(12, true));
    FNoReencode->setGeometry(12, 108, 262, 36);
    QPalette NoReencodePal = FNoReencode->palette();
    NoReencodePal.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x40));
    FNoReencode->setPalette(NoReencodePal);
    FNoReencode->hide();

    // Wraps a member handler so it runs under Guard and then checks the no-re-encoding note again,
    // since each of these writes changes what is copied.
    auto Guarded = [this](void (TOptionsEditFrame::*Handler)()) {
        return [this, Handler] {
            EditUi::Guard(this, [this, Handler] {
                (this->*Handler)();
                CheckNoReencode();
            });
        };
    };
    // Each keystroke writes the language as typed, untrimmed.
    connect(FLanguage, &QLineEdit::textEdited, this, [this](const QString &Text) {
        EditUi::Guard(this, [&] {
            ConvertProperties->SetAudioLanguage(Text);
            CheckNoReencode();
        });
    });
    connect(SubtitleGroup, &QButtonGroup::idClicked, this, [this](int Id) {
        EditUi::Guard(this, [&] {
            ConvertProperties->SetSubtitleMode(static_cast<TSubtitleMode>(Id));
            CheckNoReencode();
        });
    });
    connect(FDeinterlace, &QCheckBox::clicked, this,
            [this](bool Checked) { EditUi::Guard(this, [&] { ConvertProperties->SetDeinterlace(Checked); }); });
    connect(FFrameRateBox, &QCheckBox::clicked, this, Guarded(&TOptionsEditFrame::cbFrameRateClick));
    connect(FFrameRate, &QLineEdit::textEdited, this, Guarded(&TOptionsEditFrame::edFrameRateChange));
    connect(FBitrateBox, &QCheckBox::clicked, this, Guarded(&TOptionsEditFrame::cbBitrateClick));
    connect(FBitrate, &QLineEdit::textEdited, this, Guarded(&TOptionsEditFrame::edBitrateChange));
    connect(FWidth, &QLineEdit::textEdited, this, Guarded(&TOptionsEditFrame::edSizeChange));
    connect(FHeight, &QLineEdit::textEdited, this, Guarded(&TOptionsEditFrame::edSizeChange));
    connect(FResize, &QRadioButton::clicked, this, Guarded(&TOptionsEditFrame::WriteResizeType));
    connect(FNoResize, &QRadioButton::clicked, this, Guarded(&TOptionsEditFrame::WriteResizeType));
}

void TOptionsEditFrame::Load()
{
    // Shows only: the handlers are bound to user actions, which setting a control is not.
    const TProps *P = ConvertProperties;
    FDeinterlace->setChecked(P->Deinterlace());
    // The frame-rate box is checked for any stored rate, and the bitrate box for a rate above 0.
    // With none, the bitrate edit shows "0".
    FFrameRateBox->setChecked(!P->FrameRate().isEmpty());
    FFrameRate->setText(P->FrameRate());
    FBitrateBox->setChecked(P->VideoBitrate() > 0);
    FBitrate->setText(QString::number(P->VideoBitrate()));
    // Copied video is written as it is: no encoder, so no bit rate of the user's. The setting is
    // kept for a codec chosen later.
    const bool Copy = P->VideoCodec() == vcCopy && P->ShowVideoCodecFrame();
    const QString Why =
        Copy ? TranslateText("Copied video keeps the bit rate of its source; choose a codec to set one.") : QString();
    for (QWidget *W : std::initializer_list<QWidget *>{FBitrateBox, FBitrate}) {
        W->setEnabled(!Copy);
        W->setToolTip(Why);
    }
    (P->ResizeType() == vrtNone ? FNoResize : FResize)->setChecked(true);
    FWidth->setText(QString::number(P->ResizeWidth()));
    FHeight->setText(QString::number(P->ResizeHeight()));
    // Loaded values were accepted, so neither hint may stay from earlier typing.
    FFrameRateBad = FBitrateBad = false;
    ShowStreamHint();
    FResizeHint->hide();
    FLanguage->setText(P->AudioLanguage());
    // Out-of-range modes show the nearest of the three buttons.
    FSubtitles[qBound(0, int(P->SubtitleMode()), 2)]->setChecked(true);
    CheckNoReencode();
}

void TOptionsEditFrame::CheckNoReencode()
{
    // Each call bumps the counter and hides the note; an answer shows only if no later check
    // started.
    const int Number = ++FCheckNumber;
    FNoReencode->hide();
    const TProps *P = ConvertProperties;
    // With no tracks section or no files the note stays hidden. The bumped counter also discards
    // any answer still pending.
    if (!P->ShowTracks() || P->List()->Count() == 0)
        return;
    // The file's name and a copy of the choices are taken here; the pool thread reads the file.
    const QString File = P->List()->FullPath(0);
    // The copy lets the pool thread read choices the UI thread may change meanwhile.
    std::shared_ptr<TProps> Choices(ChoicesCopy(*P));
    QPointer<TOptionsEditFrame> Guard(this);
    QThreadPool::globalInstance()->start([Guard, Number, File, Choices] {
        const bool Copied = NoReencodeNeeded(*Choices, File);
        // The application may have ended while the file was read.
        if (!QCoreApplication::instance())
            return;
        // Queued to the application object, so the label is set on the UI thread. The QPointer
        // skips a frame already destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Guard, Number, Copied] {
                if (Guard && Number == Guard->FCheckNumber)
                    Guard->FNoReencode->setVisible(Copied);
            },
            Qt::QueuedConnection);
    });
}

void TOptionsEditFrame::ShowStreamHint()
{
    // When both are refused, the frame-rate text is shown. The label is hidden only when neither
    // is.
    if (FFrameRateBad)
        FStreamHint->setText(TranslateText("Frame rate: a number such as 25 or 29.97, or 30000/1001."));
    else if (FBitrateBad)
        FStreamHint->setText(TranslateText("Bitrate: a whole number from 1 to 100000."));
    FStreamHint->setVisible(FFrameRateBad || FBitrateBad);
}

void TOptionsEditFrame::cbFrameRateClick()
{
    // Unchecking clears the rate but leaves the text for a later check.
    if (!FFrameRateBox->isChecked()) {
        ConvertProperties->SetFrameRate(QString());
        return;
    }
    const QString Text = FFrameRate->text().trimmed();
    FFrameRateBad = !TProps::IsValidFrameRate(Text);
    if (FFrameRateBad) {
        // The box says whether a fixed rate is used; a refused text is not.
        ConvertProperties->SetFrameRate(QString());
        FFrameRateBox->setChecked(false);
    } else {
        ConvertProperties->SetFrameRate(Text);
    }
    ShowStreamHint();
}

void TOptionsEditFrame::edFrameRateChange()
{
    const QString Text = FFrameRate->text().trimmed();
    FFrameRateBad = !TProps::IsValidFrameRate(Text);
    ConvertProperties->SetFrameRate(FFrameRateBad ? QString() : Text);
    // The box follows the text: checked only for a valid, non-empty rate.
    FFrameRateBox->setChecked(!FFrameRateBad && !Text.isEmpty());
    ShowStreamHint();
}

void TOptionsEditFrame::edBitrateChange()
{
    const QString Text = FBitrate->text().trimmed();
    const int N = NumberOf(Text);
    // Text that is no number gives N = -1. For "abc" the bitrate becomes 0, the box unchecks and
    // the hint shows unless -1 is within the range.
    const bool InRange = N >= TProps::MinVideoBitrate && N <= TProps::MaxVideoBitrate;
    // Empty and 0 mean "no fixed bit rate"; anything else out of range is refused.
    FBitrateBad = !Text.isEmpty() && N != 0 && !InRange;
    ConvertProperties->SetVideoBitrate(InRange ? N : 0);
    FBitrateBox->setChecked(InRange);
    ShowStreamHint();
}

void TOptionsEditFrame::cbBitrateClick()
{
    // Unchecking writes 0 and drops the hint; the text stays for a later check.
    if (!FBitrateBox->isChecked()) {
        ConvertProperties->SetVideoBitrate(0);
        FBitrateBad = false;
        ShowStreamHint();
        return;
    }
    const int N = NumberOf(FBitrate->text());
    const bool InRange = N >= TProps::MinVideoBitrate && N <= TProps::MaxVideoBitrate;
    ConvertProperties->SetVideoBitrate(InRange ? N : 0);
    FBitrateBox->setChecked(InRange);
    // Checking with text out of range is refused: the box unchecks and the hint shows.
    FBitrateBad = !InRange;
    ShowStreamHint();
}

void TOptionsEditFrame::edSizeChange()
{
    bool Bad = false;
    // For each side, empty or 0 means no size and is not an error. A side IsValidFrameSide refuses
    // also writes 0, but sets Bad.
    auto Side = [&Bad](const QLineEdit *Edit) {
        const QString Text = Edit->text().trimmed();
        const int N = NumberOf(Text);
        if (Text.isEmpty() || N == 0)
            return 0;
        if (!TProps::IsValidFrameSide(N)) {
            Bad = true;
            return 0;
        }
        return N;
    };
    // Any side set selects Resize, both at 0 select No resize, and the type is then written from
    // the buttons.
    const int W = Side(FWidth);
    const int H = Side(FHeight);
    ConvertProperties->SetResizeWidth(W);
    ConvertProperties->SetResizeHeight(H);
    (W > 0 || H > 0 ? FResize : FNoResize)->setChecked(true);
    FResizeHint->setVisible(Bad);
    WriteResizeType();
}

void TOptionsEditFrame::WriteResizeType()
{
    // Writes the type from the buttons alone; the sizes were written by edSizeChange.
    ConvertProperties->SetResizeType(FResize->isChecked() ? vrtResample : vrtNone);
}

// ---- TOptionsAudioFrame ----

TOptionsAudioFrame::TOptionsAudioFrame(QWidget *AParent)
    : TOptionsFrame(QStringLiteral("Audio codec"), QStringLiteral("page_audio"), 208, AParent)
{
    FDirectCopy = Texted(new QRadioButton(this), "Direct copy input audio");
    FDirectCopy->setObjectName(QStringLiteral("cbDirectCopy"));
    // Not auto-exclusive, as on the video page; the handlers check and uncheck it themselves.
    FDirectCopy->setAutoExclusive(false);
    FDirectCopy->setFocusPolicy(Qt::NoFocus);
    FDirectCopy->setFont(SkinFont(13));
    FDirectCopy->setGeometry(30, 38, 290, 22);
    SectionLabel(QStringLiteral("Audio"), this, 30, 62);
    FCodec = CodecList(this,
                       {SourceText("AC3"), SourceText("MP3"), SourceText("AAC"), SourceText("WMA"), SourceText("PCM")});
    FCodec->setGeometry(30, 86, 283, 114);
    connect(FDirectCopy, &QRadioButton::clicked, this, [this] {
        EditUi::Guard(this, [this] {
            FDirectCopy->setChecked(true);
            // Blocked so that clearing the list does not run the selection handler.
            const QSignalBlocker Block(FCodec);
            FCodec->clearSelection();
            FCodec->setCurrentRow(-1);
            ConvertProperties->SetAudioCodec(acCopy);
        });
    });
    connect(FCodec, &QListWidget::itemSelectionChanged, this, [this] {
        EditUi::Guard(this, [this] {
            const QList<QListWidgetItem *> Selected = FCodec->selectedItems();
            FDirectCopy->setChecked(false);
            // Unlike the video page, an empty selection writes acCopy. Code changes to the list
            // run with signals blocked, so only the user's change reaches here.
            ConvertProperties->SetAudioCodec(
                Selected.isEmpty() ? acCopy : static_cast<TAudioCodec>(Selected.first()->data(CodecRole).toInt()));
        });
    });
}

void TOptionsAudioFrame::FillCodecs()
{
    const TProps *P = ConvertProperties;
    // MP4 writes MP3 or AAC; today's targets the codecs they hold; the others every codec.
    QList<TAudioCodec> Codecs = TargetAudioCodecs(P->ConvertType(), P->DeviceID());
    if (P->ConvertType() == vctMP4)
        Codecs = {acMP3, acAAC};
    // Targets with no audio list of their own get the five codecs.
    if (Codecs.isEmpty())
        Codecs = {acAC3, acMP3, acAAC, acWMA, acPCM};
    QList<QPair<const char *, int>> Items;
    for (TAudioCodec Codec : Codecs)
        Items.append({AudioCodecText(Codec), int(Codec)});
    SetCodecItems(FCodec, Items);
}

void TOptionsAudioFrame::Load()
{
    FillCodecs();
    const QSignalBlocker Block(FCodec);
    const bool Today = IsTodayTarget(*ConvertProperties);
    // Today's targets and MP4 offer a choice only, with no copy button. A stored copy there shows
    // neither a checked button nor a selected codec.
    const bool ChoiceOnly = Today || ConvertProperties->ConvertType() == vctMP4;
    const TAudioCodec Codec = Today ? TargetAudioCodec(*ConvertProperties) : ConvertProperties->AudioCodec();
    FDirectCopy->setVisible(!ChoiceOnly);
    FDirectCopy->setChecked(Codec == acCopy && !ChoiceOnly);
    SelectCodec(FCodec, Codec == acCopy ? -1 : int(Codec));
}

void TOptionsAudioFrame::UpdateColors()
{
    // The codec list is restyled for the theme's accent.
    StyleList(FCodec);
}
