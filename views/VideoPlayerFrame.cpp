/*
 * Shows a video file from the store in a panel: the stored still of the focused file, or the
 * player's frames once playback starts, under overlay controls (play/pause, previous, next, a seek
 * slider, elapsed and total time). Bus messages for a focused or played file reach ShowFile, which
 * stops the player and shows the still; a "play" subject then opens the file through PlayOrPause
 * on a later event-loop turn. The player's signals drive FileOpened, FrameReady, StateChanged and
 * the seek updates, which keep the slider and time panels in step. FStillVisible decides whether
 * PaintVideo draws the still or the last frame, and every user action runs through Guarded, which
 * turns exceptions into a message.
 */
#include "views/VideoPlayerFrame.h"

#include "core/BusSubjects.h"
#include "core/MessageBusIntf.h"
#include "foundation/Exceptions.h"
#include "player/VideoPlayer.h"
#include "project/dmVideo.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"
#include "videostore/VideoFileStore.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <exception>

namespace {

// Five seconds in player ticks: the arrow keys step by it, it is the slider's single step, and it
// is the smallest page step.
constexpr qint64 KeySeekStep = 5 * PlayerTicksPerSecond;
const QColor TimeTextColor(255, 255, 255);
const QColor DurationTextColor(189, 189, 189);

// A function-local static, so one reporter set by SetErrorReporter is shared by every frame; while
// it is empty, Guarded shows a skin message instead.
TVideoPlayerFrame::TErrorReporter &ErrorReporter()
{
    static TVideoPlayerFrame::TErrorReporter Reporter;
    return Reporter;
}

QFont TimeFont()
{
    return SkinFont(9, true);
}

// The overlay pictures: each button picture in its three states ("play", "play_hot",
// "play_press") and the clock. The states are the same drawing with the disc lighter (hot) or
// darker (pressed); they are rendered from the SVG artwork at the screen's pixel ratio.
class TPlayerPictures
{
public:
    // Images, not pixmaps: the cache outlives the application object, and a pixmap must not.
    static QImage Find(const QString &Name, qreal Dpr)
    {
        // Names are matched without regard to case, so "Play_hot" and "play_hot" share one SVG
        // file and one cache entry.
        const QString Key = Name.toLower();
        QString Base = Key;
        // The artwork paints its disc in #2e2e2e; the hot and pressed states swap in a lighter or
        // darker colour, and the suffix is chopped to find the file, e.g. "play_press" loads
        // player_play.svg.
        QString DiscColor = QStringLiteral("#2e2e2e");
        if (Key.endsWith(QLatin1String("_hot"))) {
            Base.chop(4);
            DiscColor = QStringLiteral("#484848");
        } else if (Key.endsWith(QLatin1String("_press"))) {
            Base.chop(6);
            DiscColor = QStringLiteral("#1c1c1c");
        }
        static QHash<QString, QImage> Cache;
        // The pixel ratio is part of the key, so one state rendered at 1.0 and at 2.0 is kept as
        // two entries.
        const QString CacheKey = Key + QLatin1Char('@') + QString::number(Dpr);
        if (auto It = Cache.constFind(CacheKey); It != Cache.constEnd())
            return *It;
        QFile File(QStringLiteral(":/player/art/player_%1.svg").arg(Base));
        // A missing file or an invalid SVG returns a null image that is not cached, so every later
        // call tries again.
        if (!File.open(QIODevice::ReadOnly))
            return {};
        QByteArray Svg = File.readAll();
        Svg.replace("#2e2e2e", DiscColor.toLatin1());
        QSvgRenderer Renderer(Svg);
        if (!Renderer.isValid())
            return {};
        const QSize Size = Renderer.defaultSize();
        // The image has Size times Dpr device pixels but reports Size as its logical size, e.g. a
        // 24x24 drawing at ratio 2 is 48x48 pixels painted as 24x24.
        QImage Picture(Size * Dpr, QImage::Format_ARGB32_Premultiplied);
        Picture.setDevicePixelRatio(Dpr);
        Picture.fill(Qt::transparent);
        QPainter P(&Picture);
        P.setRenderHint(QPainter::Antialiasing);
        Renderer.render(&P, QRectF(QPointF(0, 0), QSizeF(Size)));
        P.end();
        Cache.insert(CacheKey, Picture);
        return Picture;
    }
};

} // namespace

// ---- the video area and the overlay controls ----

// The panel the picture is drawn on; the overlay controls are its children and show it
// through their own transparent backgrounds.
class TVideoPanel : public QWidget
{
public:
    std::function<void(QPainter &)> OnPaint;
    std::function<void()> OnDblClick;

    explicit TVideoPanel(QWidget *Parent) : QWidget(Parent)
    {
        // PaintVideo always fills the whole panel black first, so Qt need not clear the
        // background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter Canvas(this);
        if (OnPaint)
            OnPaint(Canvas);
    }
    void mouseDoubleClickEvent(QMouseEvent *Event) override
    {
        if (Event->button() == Qt::LeftButton && OnDblClick)
            OnDblClick();
    }
};

// A round overlay button drawn from the picture collection: its name ("Play", "Next",
// "Prev") picks the picture, "_press" while down, "_hot" under the mouse.
class TPlayerButton : public QAbstractButton
{
public:
    std::function<QString()> PictureName;

    TPlayerButton(const QString &Name, QWidget *Parent) : QAbstractButton(Parent)
    {
        setObjectName(Name);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The hot picture at ratio 1 sets the button's logical size; the 24x24 fallback applies
        // where Q_ASSERT is compiled out.
        const QImage Hot = TPlayerPictures::Find(Name + QStringLiteral("_hot"), 1.0);
        // The artwork is part of the program; a missing picture is a build fault.
        Q_ASSERT_X(!Hot.isNull(), "frVideoPlayer", qPrintable(QStringLiteral("Can not find button image ") + Name));
        resize(Hot.isNull() ? QSize(24, 24) : Hot.size());
        setAccessibleName(Name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // PictureName lets the play button switch between "play" and "pause"; the other buttons
        // use their object name.
        const QString Base = PictureName ? PictureName() : objectName();
        QString Name = Base;
        if (isDown())
            Name += QStringLiteral("_press");
        else if (underMouse())
            Name += QStringLiteral("_hot");
        const qreal Dpr = devicePixelRatioF();
        QImage Picture = TPlayerPictures::Find(Name, Dpr);
        // A missing state picture falls back to the plain one; if that is missing too, the button
        // paints nothing.
        if (Picture.isNull())
            Picture = TPlayerPictures::Find(Base, Dpr);
        if (Picture.isNull())
            return;
        QPainter Canvas(this);
        const QSizeF Size = Picture.deviceIndependentSize();
        QPointF At((width() - Size.width()) / 2, (height() - Size.height()) / 2);
        // Pressed, the picture moves down one pixel.
        if (isDown())
            At.ry() += 1;
        Canvas.drawImage(At, Picture);
    }
    bool hitButton(const QPoint &Pos) const override
    {
        // Only clicks inside the inscribed circle count, measured from pixel centres; e.g. on a
        // 24x24 button pixel (0,0) lies about 16.3 from the centre (12,12), beyond the radius of
        // 12, so the transparent corner ignores it.
        const QPointF C = QRectF(rect()).center();
        const double R = std::min(width(), height()) / 2.0;
        return std::hypot(Pos.x() + 0.5 - C.x(), Pos.y() + 0.5 - C.y()) <= R;
    }
};

namespace {

// A panel painted by a callback.
class TPaintPanel : public QWidget
{
public:
    std::function<void(QPainter &)> OnPaint;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter Canvas(this);
        if (OnPaint)
            OnPaint(Canvas);
    }
};

} // namespace

// ---- TPlayPainter ----

void TPlayPainter::CalculateRect(TRectType Part, const QRect &Bounds, QRect &ARect)
{
    // R and Bottom are one past the last pixel, unlike QRect::right() and bottom().
    const int L = Bounds.left();
    const int R = Bounds.left() + Bounds.width();
    const int Top = Bounds.top();
    const int Bottom = Bounds.top() + Bounds.height();
    const int Middle = (Top + Bottom) / 2;
    switch (Part) {
    case rtLine:
        // The line is inset 6 px, the thumb's half width, on each side so the thumb stays within
        // Bounds at either end; e.g. Bounds 0..100 give a 2 px line from 6 with width 88, centred
        // on Middle.
        ARect = QRect(L + 6, Middle - 1, std::max(0, R - 6 - (L + 6)), 2);
        break;
    case rtThumb: {
        // Without an owner the thumb sits at the start of the line.
        const int P = FOwner ? FOwner->ValueToPos(FOwner->Position()) : L + 6;
        ARect = QRect(P - 6, Middle - 6, 12, 12);
        break;
    }
    case rtSelStart:
    case rtSelEnd: {
        const double V = !FOwner ? 0 : Part == rtSelStart ? FOwner->SelStart() : FOwner->SelEnd();
        const int P = FOwner ? FOwner->ValueToPos(V) : L + 6;
        // Selection markers are 12x10 boxes whose bottom edge is 4 px above Bounds' bottom.
        ARect = QRect(P - 6, Bottom - 14, 12, 10);
        break;
    }
    }
}

void TPlayPainter::Paint(QPainter &Canvas, const QRect &Bounds)
{
    // Without an owner there is no position to show, so nothing is drawn.
    if (!FOwner)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    QRect Line;
    CalculateRect(rtLine, Bounds, Line);
    Canvas.fillRect(Line, Qt::white);
    QRect Played = Line;
    // The played part ends one pixel before the thumb's centre and never past the line; at the
    // very start it has no width and is skipped.
    Played.setRight(std::min(Line.right(), FOwner->ValueToPos(FOwner->Position()) - 1));
    if (Played.width() > 0) {
        QLinearGradient Gradient(Played.topLeft(), Played.bottomLeft());
        Gradient.setColorAt(0, QColor(128, 128, 128));
        Gradient.setColorAt(1, QColor(105, 105, 105));
        Canvas.fillRect(Played, Gradient);
    }
    if (FOwner->Options().testFlag(soShowThumb)) {
        QRect Thumb;
        CalculateRect(rtThumb, Bounds, Thumb);
        // The thumb is half-transparent gold when enabled and grey when disabled, with a
        // half-transparent white rim.
        const QColor Fill = FOwner->isEnabled() ? QColor(218, 165, 32, 192) : QColor(192, 192, 192, 192);
        Canvas.setBrush(Fill);
        Canvas.setPen(QPen(QColor(255, 255, 255, 192), 1));
        // Inset half a pixel so that the 1 px pen lies inside the thumb's rect.
        Canvas.drawEllipse(QRectF(Thumb).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    Canvas.restore();
}

// ---- TVideoPlayerFrame ----

QString TVideoPlayerFrame::FormatPlayTime(qint64 Position)
{
    // Each tick is a hundred-thousandth of a hundredth of a second; e.g. 754,000,000 ticks give
    // 7540 hundredths, 75 s, shown as 00.01.15.
    const qint64 C = Position / 100000; // hundredths of a second
    const qint64 S = C / 100;
    const qint64 M = S / 60;
    const qint64 H = M / 60;
    auto Two = [](qint64 V) { return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0')); };
    // Minutes and seconds wrap at 60; the hours are not wrapped, and the field only pads to two
    // digits, so 100 hours print as 100.
    return Two(H) + QLatin1Char('.') + Two(M - 60 * H) + QLatin1Char('.') + Two(S - 60 * M);
}

void TVideoPlayerFrame::SetErrorReporter(TErrorReporter Reporter)
{
    ErrorReporter() = std::move(Reporter);
}

TVideoPlayerFrame::TVideoPlayerFrame(QWidget *Parent, TVideoFileStore *AStore) : QWidget(Parent), FStore(AStore)
{
    setObjectName(QStringLiteral("VideoFrame"));
    resize(320, 240);
    // Tab reaches the player (Space plays, the arrows step); a click on the picture focuses it.
    setFocusPolicy(Qt::StrongFocus);

    FpnlVideo = new TVideoPanel(this);
    FpnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    FpnlVideo->OnPaint = [this](QPainter &Canvas) { PaintVideo(Canvas); };
    // A double-click on the picture plays or pauses, like the play button.
    FpnlVideo->OnDblClick = [this] { Guarded([this] { PlayOrPause(); }); };

    FPlayer = new TVideoPlayer(this);
    connect(FPlayer, &TVideoPlayer::FileOpened, this, [this](qint64 Duration) { FileOpened(Duration); });
    connect(FPlayer, &TVideoPlayer::FrameReady, this, &TVideoPlayerFrame::FrameReady);
    connect(FPlayer, &TVideoPlayer::StateChanged, this, [this] { StateChanged(); });
    connect(FPlayer, &TVideoPlayer::SeekFinished, this, [this] { UpdateSliderFromPlayer(); });

    auto *Time = new TPaintPanel(FpnlVideo);
    Time->setObjectName(QStringLiteral("pnlTime"));
    Time->setGeometry(8, 200, 101, 16);
    Time->OnPaint = [this](QPainter &Canvas) { PaintTime(Canvas); };
    FpnlTime = Time;
    auto *Duration = new TPaintPanel(FpnlVideo);
    Duration->setObjectName(QStringLiteral("pnlDuration"));
    Duration->resize(101, 16);
    Duration->OnPaint = [this](QPainter &Canvas) { PaintDuration(Canvas); };
    FpnlDuration = Duration;

    FbnPlay = new TPlayerButton(QStringLiteral("Play"), FpnlVideo);
    // Shows "pause" while playing and "play" in every other state; the object name "Play" only
    // sets the button's size.
    FbnPlay->PictureName = [this] {
        return FPlayer->State() == TVideoPlayer::psPlay ? QStringLiteral("pause") : QStringLiteral("play");
    };
    connect(FbnPlay, &QAbstractButton::clicked, this, [this] { Guarded([this] { PlayOrPause(); }); });
    FbnNext = new TPlayerButton(QStringLiteral("Next"), FpnlVideo);
    connect(FbnNext, &QAbstractButton::clicked, this, [this] {
        // Next and previous leave the player alone: they only publish a request, and only when a
        // message bus exists.
        Guarded([] {
            if (MessageBus)
                MessageBus->Publish(BusSubject::VideoRequestNext);
        });
    });
    FbnPrev = new TPlayerButton(QStringLiteral("Prev"), FpnlVideo);
    connect(FbnPrev, &QAbstractButton::clicked, this, [this] {
        Guarded([] {
            if (MessageBus)
                MessageBus->Publish(BusSubject::VideoRequestPrev);
        });
    });

    FSlider = new TxSlider(FpnlVideo);
    FSlider->setObjectName(QStringLiteral("Slider"));
    // TPlayPainter draws the line, the played part and the thumb.
    FSlider->SetPainter(std::make_shared<TPlayPainter>());
    // A seek bar without selection handles: they would sit at both ends of the bar and take
    // the clicks meant for seeking there.
    FSlider->SetOptions(soShowThumb);
    // FileOpened replaces this range with 0..duration in player ticks.
    FSlider->SetMax(100);
    FSlider->SetSingleStep(double(KeySeekStep));
    // Disabled until a file with a known duration is open.
    FSlider->setEnabled(false);
    FSlider->setAccessibleName(TranslateText(QStringLiteral("Position")));
    // Every position change that no QSignalBlocker holds back becomes a seek, including the key
    // steps from SeekBy.
    connect(FSlider, &TxSlider::OnChange, this, [this] { Guarded([this] { SeekToSlider(); }); });

    ShowBlack();
    if (MessageBus) {
        // Focus and play subjects both go to BusShowFile; ShowFile tells them apart by part 3 of
        // the subject.
        MessageBus->Subscribe(QStringList{BusSubject::ViewFileFocused, BusSubject::ViewFilePlay},
                              TMessageBusClientEvent(this, &TVideoPlayerFrame::BusShowFile));
        MessageBus->Subscribe(BusSubject::FilesFileUpdate,
                              TMessageBusClientEvent(this, &TVideoPlayerFrame::BusFileUpdate));
    }
}

TVideoPlayerFrame::~TVideoPlayerFrame()
{
    // The flag and the disconnect keep the player's signals raised during Stop from reaching the
    // handlers of a frame that is being destroyed.
    FDestroying = true;
    disconnect(FPlayer, nullptr, this, nullptr);
    FPlayer->Stop();
    if (MessageBus)
        MessageBus->Unsubscribe(this);
}

TVideoFileStore *TVideoPlayerFrame::Store() const
{
    // A store given to the constructor takes precedence; otherwise the current project's store is
    // used if it is a video project, else null.
    if (FStore)
        return FStore;
    auto *Project = dynamic_cast<TVideoProjectData *>(ProjectData);
    return Project ? Project->Store() : nullptr;
}

QAbstractButton *TVideoPlayerFrame::PlayButton() const
{
    return FbnPlay;
}

QAbstractButton *TVideoPlayerFrame::NextButton() const
{
    return FbnNext;
}

QAbstractButton *TVideoPlayerFrame::PrevButton() const
{
    return FbnPrev;
}

QWidget *TVideoPlayerFrame::VideoPanel() const
{
    return FpnlVideo;
}

// Runs an action and reports a thrown Exception or std::exception through the shared reporter, or
// in a skin error box when none is set; other exception types propagate.
void TVideoPlayerFrame::Guarded(const std::function<void()> &Action)
{
    QString Message;
    try {
        Action();
        return;
    } catch (const Exception &E) {
        Message = E.Message();
    } catch (const std::exception &E) {
        Message = QString::fromUtf8(E.what());
    }
    if (ErrorReporter())
        ErrorReporter()(Message);
    else
        SkinMessage(window(), Message, mkError);
}

void TVideoPlayerFrame::StopPlayer()
{
    FPlayer->Stop();
    // Blocking the slider's signals keeps the reset to 0 from becoming a seek.
    const QSignalBlocker Detached(FSlider);
    FSlider->setEnabled(false);
    FSlider->SetPosition(0);
    FSlider->update();
}

void TVideoPlayerFrame::ShowControls(bool bShow)
{
    // The six overlay widgets are shown or hidden together; the video panel itself stays.
    for (QWidget *W : {static_cast<QWidget *>(FbnPlay), static_cast<QWidget *>(FbnNext),
                       static_cast<QWidget *>(FbnPrev), static_cast<QWidget *>(FSlider), FpnlTime, FpnlDuration})
        W->setVisible(bShow);
}

void TVideoPlayerFrame::BusShowFile(void *, const QString &Subject, const QVariant &Data)
{
    Guarded([&] { ShowFile(Subject, Data); });
}

void TVideoPlayerFrame::BusFileUpdate(void *, const QString &, const QVariant &Data)
{
    // Only the file on display is refreshed, and only while its still is visible; during playback
    // the update is ignored.
    Guarded([&] {
        // The pictures of the shown file arrived: show its still without any click.
        if (FCurrentRecNo != 0 && Data.isValid() && !Data.isNull() && Data.toInt() == FCurrentRecNo && FStillVisible)
            ShowFile(BusSubject::ViewFileFocused, FCurrentRecNo);
    });
}

void TVideoPlayerFrame::ShowFile(const QString &Subject, const QVariant &Data)
{
    // Every file change stops playback first, which also resets and disables the slider.
    StopPlayer();
    // An invalid or null payload clears the current record and shows black.
    if (!Data.isValid() || Data.isNull()) {
        FCurrentRecNo = 0;
        ShowBlack();
        RepaintControls();
        return;
    }
    const int RecNo = Data.toInt();
    FCurrentRecNo = RecNo;
    QImage Picture;
    // With no store, a record that is not found or bytes that are not a picture, the still stays
    // null and PaintVideo shows black.
    if (TVideoFileStore *S = Store(); S && S->Locate(RecNo)) {
        try {
            Picture = S->CurrentFrame();
        } catch (const Exception &) {
            Picture = QImage(); // stored bytes that are not a picture show as black
        }
    }
    FStill = Picture;
    // Dropping the scaled copy makes PaintVideo rescale the new still.
    FStillScaled = QPixmap();
    FStillVisible = true;
    FpnlVideo->update();
    RepaintControls();
    if (GetSubjectPart(Subject, 3) == QLatin1String("play")) {
        // Played after this bus delivery has returned, so the still is painted first and no
        // other handler runs nested inside this one; the focus may have moved meanwhile.
        QPointer<TVideoPlayerFrame> Self(this);
        // The QPointer skips the play when the frame is destroyed before the timer fires.
        QTimer::singleShot(0, this, [Self, RecNo] {
            if (Self && Self->FCurrentRecNo == RecNo)
                Self->Guarded([&] { Self->PlayOrPause(); });
        });
    }
}

void TVideoPlayerFrame::PlayOrPause()
{
    // With no current record there is nothing to play.
    if (FCurrentRecNo == 0)
        return;
    // Once a file is open, each call only toggles between play and pause; opening happens on the
    // first call.
    if (FPlayer->FileOpen()) {
        FPlayer->TogglePause();
        RepaintControls();
        return;
    }
    // The player library is loaded on the first play; if it fails to load, the exception goes to
    // Guarded.
    if (!TVideoPlayer::AVLibLoaded() && !TVideoPlayer::LoadAVLib())
        throw Exception(TranslateText(QStringLiteral("Can not load player dll")));
    // A row marked unreadable says why instead of a failure of the player.
    if (OnUnplayable)
        if (const QString Why = OnUnplayable(FCurrentRecNo); !Why.isEmpty())
            throw Exception(TranslateText(QStringLiteral("This file cannot be played: %1")).arg(Why));
    TVideoFileStore *S = Store();
    if (!S || !S->Locate(FCurrentRecNo))
        return;
    const QString Path = S->fieldFilePath()->AsString();
    // Drops any frame kept from the previous file.
    FVideo = QImage();
    // Frames are requested in device pixels, e.g. a 320x240 panel at ratio 2 asks for 640x480.
    FPlayer->Open(Path, FpnlVideo->size() * FpnlVideo->devicePixelRatioF(), false);
}

void TVideoPlayerFrame::ShowBlack()
{
    FStill = QImage();
    FStillScaled = QPixmap();
    FpnlVideo->update();
}

void TVideoPlayerFrame::RepaintControls()
{
    FSlider->update();
    FbnPlay->update();
    FbnNext->update();
    FbnPrev->update();
    FpnlTime->update();
    FpnlDuration->update();
}

void TVideoPlayerFrame::SeekToSlider()
{
    // The slider value is in player ticks, as FileOpened sets its range to the duration; it is
    // rounded to a whole tick.
    FPlayer->Seek(qint64(std::llround(FSlider->Position())));
    FpnlTime->update();
}

void TVideoPlayerFrame::SeekBy(qint64 Delta)
{
    // Keys do nothing until a file is open and the slider is enabled.
    if (!FPlayer->FileOpen() || !FSlider->isEnabled())
        return;
    FSlider->SetPosition(double(FPlayer->CurrentPosition() + Delta)); // seeks through the change event
}

void TVideoPlayerFrame::FileOpened(qint64 Duration)
{
    // Signals are blocked so that setting the position and range does not seek.
    const QSignalBlocker Detached(FSlider);
    FSlider->SetPosition(0);
    // Without a known duration there is nothing to seek over: the slider stays disabled.
    if (Duration > 0) {
        FSlider->SetMin(0);
        FSlider->SetMax(double(Duration));
        // The page step is a tenth of the duration but at least five seconds; e.g. a 30 s file
        // pages by 5 s, a 10 min file by 1 min.
        FSlider->SetPageStep(std::max(double(KeySeekStep), Duration / 10.0));
        FSlider->setEnabled(true);
    }
    FSlider->update();
    FpnlDuration->update();
}

void TVideoPlayerFrame::FrameReady(const QImage &Frame, qint64)
{
    // Each frame also moves the slider unless it is being dragged or a seek is pending.
    FVideo = Frame;
    UpdateSliderFromPlayer();
    FpnlVideo->update();
}

void TVideoPlayerFrame::UpdateSliderFromPlayer()
{
    // The thumb follows playback, but never while the user holds it or a seek is on its way:
    // it would fight the drag and each move would ask for another seek.
    if (FSlider->DragState() != dsNone || FPlayer->SeekPending() || !FSlider->isEnabled())
        return;
    // Blocked so that following playback does not itself start a seek.
    const QSignalBlocker Detached(FSlider);
    FSlider->SetPosition(double(FPlayer->CurrentPosition()));
    FpnlTime->update();
}

void TVideoPlayerFrame::StateChanged()
{
    if (FDestroying)
        return;
    const TVideoPlayer::TPlayState State = FPlayer->State();
    // The still shows whenever the player is stopped, at its end or without an open file, so a
    // finished video returns to the stored picture.
    const bool Still = State == TVideoPlayer::psStop || State == TVideoPlayer::psEnd || !FPlayer->FileOpen();
    // The panel is repainted only when this choice changes.
    if (Still != FStillVisible) {
        FStillVisible = Still;
        FpnlVideo->update();
    }
    // Nothing is open after the end or a failure: a seek would have nothing to act on.
    if (Still && FSlider->isEnabled()) {
        const QSignalBlocker Detached(FSlider);
        FSlider->setEnabled(false);
    }
    RepaintControls();
}

// Lays out the overlay over the whole panel from the bottom edge up.
void TVideoPlayerFrame::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    const int W = width();
    const int H = height();
    FpnlVideo->setGeometry(0, 0, W, H);
    FStillScaled = QPixmap();
    // Buttons are placed from the bottom edge, e.g. H 240 and a 24 px button give 240 - 39 + 10 =
    // 211 as the top.
    auto ButtonTop = [H](const QWidget *B) { return H - (B->height() + 55) / 2 + 10; };
    FbnPlay->move((W - FbnPlay->width()) / 2, ButtonTop(FbnPlay));
    // Prev and Next sit 10 px to either side of the centred play button.
    FbnPrev->move(FbnPlay->x() - FbnPrev->width() - 10, ButtonTop(FbnPrev));
    FbnNext->move(FbnPlay->x() + FbnPlay->width() + 10, ButtonTop(FbnNext));
    // The slider is a 16 px strip starting 50 px above the bottom.
    FSlider->setGeometry(0, H - 50, W, 16);
    // Both time panels are centred on the play button's vertical middle, 20 px in from each side.
    const int TimeTop = (FbnPlay->y() + FbnPlay->y() + FbnPlay->height()) / 2 - FpnlTime->height() / 2;
    FpnlTime->move(20, TimeTop);
    FpnlDuration->move(W - 20 - FpnlDuration->width(), TimeTop);
    // An open player is given the new pixel size, so its frames keep matching the panel.
    if (FPlayer->FileOpen())
        FPlayer->SetScreenSize(FpnlVideo->size() * FpnlVideo->devicePixelRatioF());
}

void TVideoPlayerFrame::keyPressEvent(QKeyEvent *Event)
{
    // Space, Left and Right are handled and accepted; other keys go to QWidget so they can reach
    // the parent.
    switch (Event->key()) {
    case Qt::Key_Space:
        Guarded([this] { PlayOrPause(); });
        break;
    case Qt::Key_Left:
        Guarded([this] { SeekBy(-KeySeekStep); });
        break;
    case Qt::Key_Right:
        Guarded([this] { SeekBy(KeySeekStep); });
        break;
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

void TVideoPlayerFrame::PaintVideo(QPainter &Canvas)
{
    const QRect Box = FpnlVideo->rect();
    Canvas.fillRect(Box, Qt::black);
    // While the still is visible, the last video frame is never drawn, and the other way round.
    if (FStillVisible) {
        if (FStill.isNull())
            return;
        const qreal Dpr = FpnlVideo->devicePixelRatioF();
        const QRect Fit = FitRect(Box.width(), Box.height(), FStill.width(), FStill.height(), false);
        // The scaled pixmap is cached and rebuilt only when the fitted size changes; ShowFile,
        // ShowBlack and resizeEvent drop it.
        if (FStillScaled.isNull() || FStillScaled.deviceIndependentSize().toSize() != Fit.size()) {
            // Scaled to device pixels and tagged with the ratio, so it paints sharply at Fit's
            // logical size; an image that is already that size is used unscaled.
            FStillScaled = QPixmap::fromImage(
                FStill.size() == Fit.size() * Dpr
                    ? FStill
                    : FStill.scaled(Fit.size() * Dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            FStillScaled.setDevicePixelRatio(Dpr);
        }
        Canvas.drawPixmap(Fit.topLeft(), FStillScaled);
        return;
    }
    if (FVideo.isNull())
        return;
    // The player scaled the frame for the panel's pixels already; only a resize in between
    // makes it scale here.
    const qreal Dpr = FpnlVideo->devicePixelRatioF();
    // The frame's device pixels are turned back into a logical size before fitting, e.g. a 640x480
    // frame at ratio 2 fits as 320x240.
    const QSizeF Logical = QSizeF(FVideo.size()) / Dpr;
    const QRect Fit = FitRect(Box.width(), Box.height(), int(std::lround(Logical.width())),
                              int(std::lround(Logical.height())), false);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    Canvas.drawImage(Fit, FVideo);
}

void TVideoPlayerFrame::PaintTime(QPainter &Canvas)
{
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setFont(TimeFont());
    Canvas.setPen(TimeTextColor);
    // The text starts 20 px in, leaving room for the clock at the left.
    const QRect Text(20, 0, FpnlTime->width() - 20, FpnlTime->height());
    Canvas.drawText(Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                    FormatPlayTime(FPlayer->CurrentPosition()));
    // The clock: a grey ring, a white face with a black wedge for the hand.
    const QImage Clock = TPlayerPictures::Find(QStringLiteral("clock"), FpnlTime->devicePixelRatioF());
    // The clock is centred vertically; a missing picture is a null image and draws nothing.
    Canvas.drawImage(QPointF(0, (FpnlTime->height() - Clock.deviceIndependentSize().height()) / 2), Clock);
}

void TVideoPlayerFrame::PaintDuration(QPainter &Canvas)
{
    // The total shows while a file is open and after the end, and not at all when it is zero or
    // unknown.
    const qint64 Duration = FPlayer->FileOpen() || FPlayer->State() == TVideoPlayer::psEnd ? FPlayer->Duration() : 0;
    if (Duration <= 0)
        return;
    Canvas.setFont(TimeFont());
    Canvas.setPen(DurationTextColor);
    Canvas.drawText(FpnlDuration->rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                    QStringLiteral("/ ") + FormatPlayTime(Duration));
}

QImage TVideoPlayerFrame::VideoPicture() const
{
    // Renders the panel's current picture offscreen at its logical size, through the same
    // PaintVideo and its black fill.
    QImage Picture(FpnlVideo->size(), QImage::Format_RGB32);
    QPainter Canvas(&Picture);
    // PaintVideo is not const because it may refresh the FStillScaled cache.
    const_cast<TVideoPlayerFrame *>(this)->PaintVideo(Canvas);
    return Picture;
}
