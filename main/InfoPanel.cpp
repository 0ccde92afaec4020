/*
 * Turns one row of the video store into display texts and shows them in a fixed-size panel.
 * FileInfoTexts reads the cells of row RecNo and formats each value, leaving a text empty where
 * the stored number is zero or absent. ShowFileInfo keeps that result and passes each text to one
 * TValueLabel, which shortens it to its width and keeps the whole text as its tool tip. All labels
 * are placed by hand from the geometry constants. Retranslate and TakeThemeColors rerun whenever
 * the skin hub announces a new language or new colours.
 */
#include "main/InfoPanel.h"

#include "core/FileUtils.h"
#include "foundation/DayTime.h"
#include "media/xMediaInfo.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "skin/WindowStyle.h"
#include "videostore/VideoFileStore.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Panel geometry (the panel is 359 x 235).
constexpr int Margin = 12;
// The second column starts at Margin + ColumnWidth + ColumnGap = 12 + 162 + 11 = 185, and its
// right edge at 185 + 162 = 347, inside the 359 px width.
constexpr int ColumnWidth = 162;
constexpr int ColumnGap = 11;
constexpr int HeadTop = 42;
constexpr int RuleTop = 64;
constexpr int RowTop = 72;
// Row n of a column sits at RowTop + n * RowStep: the fifth video row (n = 4) at 72 + 104 = 176.
constexpr int RowStep = 26;
constexpr int CaptionWidth = 84; // the widest caption in 12 px and a gap

QString NumberOrEmpty(int Value, const char *Suffix = "")
{
    // Zero stands for an absent value: 1500 with " kbit/s" gives "1500 kbit/s", and 0 gives an
    // empty text whatever the suffix.
    return Value == 0 ? QString() : QString::number(Value) + QString::fromUtf8(Suffix);
}

} // namespace

QString ChannelsText(int Channels)
{
    // Only 0, 1, 2 and 5 have special texts; 6, for instance, shows as "6".
    switch (Channels) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("1 (mono)");
    case 2:
        return QStringLiteral("2 (stereo)");
    case 5:
        return QStringLiteral("5.1");
    default:
        return QString::number(Channels);
    }
}

TFileInfoTexts FileInfoTexts(TVideoFileStore *Store, int RecNo)
{
    TFileInfoTexts T;
    // A null store, RecNo below 1 or past the last row returns the default-built texts, all empty.
    if (!Store || RecNo < 1 || RecNo > Store->Data()->RecordCount())
        return T;
    TMemData *Data = Store->Data();
    const auto Cell = [&](TField *Field) { return Data->CellValue(RecNo, Field->Index()); };
    const auto Int = [&](TField *Field) { return Cell(Field).toInt(); };
    // A cell holding bytes is decoded as UTF-8; any other value goes through QVariant::toString.
    const auto Text = [&](TField *Field) {
        const QVariant V = Cell(Field);
        return V.typeId() == QMetaType::QByteArray ? QString::fromUtf8(V.toByteArray()) : V.toString();
    };

    T.FilePath = ShownPath(Cell(Store->fieldFilePath()).toString());
    T.VideoCompression = Text(Store->FieldVideoCompression());
    const QVariant Duration = Cell(Store->fieldDuration());
    // A null duration is passed as 0.0 instead of going through DateTimeToDayFraction.
    T.VideoDuration = PlayTimeText(Duration.isNull() ? 0.0 : DateTimeToDayFraction(Duration.toDateTime()));
    const int Width = Int(Store->FieldVideoWidth());
    const int Height = Int(Store->FieldVideoHeight());
    // Shown only when both sides are positive: 1920 and 1080 give "1920 x 1080"; a zero side
    // leaves the text empty.
    if (Width > 0 && Height > 0)
        T.VideoResolution = QStringLiteral("%1 x %2").arg(Width).arg(Height);
    T.VideoBitrate = NumberOrEmpty(Int(Store->FieldVideoBitrate()), " kbit/s");
    const double Rate = Cell(Store->FieldVideoFramerate()).toDouble();
    // Only a positive rate is formatted, so a missing video stream leaves the text empty.
    if (Rate > 0)
        T.VideoFramerate = FormatFrameRate(Rate) + QStringLiteral(" fps");
    T.AudioCompression = Text(Store->FieldAudioCompression());
    // The sample rate is shown without a unit.
    T.AudioSamplerate = NumberOrEmpty(Int(Store->FieldAudioSampleRate()));
    T.AudioChannels = ChannelsText(Int(Store->FieldAudioChannels()));
    T.AudioBitrate = NumberOrEmpty(Int(Store->FieldAudioBitrate()), " kbit/s");
    return T;
}

// ---- value label ----

TValueLabel::TValueLabel(QWidget *Parent, Qt::TextElideMode Mode) : QWidget(Parent), FMode(Mode)
{
    setFont(SkinFont(13));
}

void TValueLabel::SetText(const QString &Value)
{
    // The same text returns early, with no tool-tip work and no repaint.
    if (FText == Value)
        return;
    FText = Value;
    // The tool tip is set only when the text is shortened at the current width, and HTML-escaped
    // because Qt tool tips may read text as rich text, so characters such as "<" show as typed.
    setToolTip(ShownText() == FText ? QString() : FText.toHtmlEscaped());
    update();
}

QString TValueLabel::ShownText() const
{
    // The width left after both margins is clamped at 0: a 20 px label with margins of 13 would
    // give -6.
    const int Width = width() - 2 * FMarginH;
    return fontMetrics().elidedText(FText, FMode, std::max(Width, 0));
}

void TValueLabel::SetColor(const QColor &Value)
{
    FColor = Value;
    update();
}

void TValueLabel::SetMargins(int Horizontal, int Vertical)
{
    FMarginH = Horizontal;
    FMarginV = Vertical;
    update();
}

void TValueLabel::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setPen(FColor);
    P.setFont(font());
    // The margins shrink the drawing rectangle on every side; the text is one line, centred
    // vertically.
    P.drawText(rect().adjusted(FMarginH, FMarginV, -FMarginH, -FMarginV),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText());
}

// ---- the panel ----

TInfoPanel::TInfoPanel(QWidget *Parent, TVideoFileStore *Store) : QWidget(Parent), FStore(Store)
{
    setObjectName(QStringLiteral("pnlInfo"));
    setFixedSize(359, 235);

    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setTextFormat(Qt::PlainText);
    InfoLabel->setFont(SkinFont(16, true));
    // The "Info:" label sits left of the path label, which starts 54 px further right.
    InfoLabel->setGeometry(Margin, 8, 52, 26); // room for "Info:" in the longer languages

    lbFileInfo = new TValueLabel(this, Qt::ElideMiddle);
    lbFileInfo->setObjectName(QStringLiteral("lbFileInfo"));
    lbFileInfo->setFont(SkinFont(16, true));
    // The width works out to 348 - 12 - 54 = 282 px, the same width as the open-folder button.
    lbFileInfo->setGeometry(Margin + 54, 7, 348 - Margin - 54, 28);
    lbFileInfo->SetMargins(13, 3);
    lbFileInfo->SetColor(WindowColors::Text);

    bnOpenConverted = new QPushButton(this);
    bnOpenConverted->setObjectName(QStringLiteral("bnOpenConverted"));
    bnOpenConverted->setGeometry(64, 6, 282, 30);
    bnOpenConverted->setCursor(Qt::PointingHandCursor);
    // Hidden until SetConvertMode(true) swaps it with the path label.
    bnOpenConverted->hide();
    connect(bnOpenConverted, &QPushButton::clicked, this, &TInfoPanel::OpenFolderClicked);

    for (int Column = 0; Column < 2; ++Column) {
        const int X = Margin + Column * (ColumnWidth + ColumnGap);
        FHeads[Column] = new QLabel(this);
        FHeads[Column]->setTextFormat(Qt::PlainText);
        FHeads[Column]->setFont(SkinFont(15, true));
        FHeads[Column]->setGeometry(X, HeadTop, ColumnWidth, 22);
        // The index I = Column * 5 + Row gives the video rows 0 to 4 and the audio rows 5 to 8.
        // That is the order of Names, of the captions in Retranslate and of the values in
        // ShowFileInfo.
        const int Rows = Column == 0 ? 5 : 4;
        for (int Row = 0; Row < Rows; ++Row) {
            const int I = Column * 5 + Row;
            const int Y = RowTop + Row * RowStep;
            FCaptions[I] = new QLabel(this);
            FCaptions[I]->setTextFormat(Qt::PlainText);
            FCaptions[I]->setFont(SkinFont(12));
            FCaptions[I]->setGeometry(X, Y, CaptionWidth, 22);
            FValues[I] = new TValueLabel(this);
            // Each value label takes the rest of its column: 162 - 84 = 78 px.
            FValues[I]->setGeometry(X + CaptionWidth, Y, ColumnWidth - CaptionWidth, 22);
            FValues[I]->SetColor(WindowColors::Text);
        }
    }
    static const char *const Names[9] = {"lbVideoCompression", "lbVideoDuration",  "lbVideoResolution",
                                         "lbVideoBitrate",     "lbVideoFramerate", "lbAudioCompression",
                                         "lbAudioSamplerate",  "lbAudioChannels",  "lbAudioBitrate"};
    for (int I = 0; I < 9; ++I)
        FValues[I]->setObjectName(QString::fromLatin1(Names[I]));
    connect(&SkinHub(), &TSkinHub::languageChanged, this, &TInfoPanel::Retranslate);
    connect(&SkinHub(), &TSkinHub::colorsChanged, this, &TInfoPanel::TakeThemeColors);
    // Both run once here so that the panel starts with texts and colours; afterwards the hub's
    // signals rerun them.
    Retranslate();
    TakeThemeColors();
}

void TInfoPanel::Retranslate()
{
    InfoLabel->setText(TranslateText("Info:"));
    bnOpenConverted->setText(TranslateText("Open folder with converted files"));
    FHeads[0]->setText(TranslateText("Video"));
    FHeads[1]->setText(TranslateText("Audio"));
    // Captions in the same index order as FValues; "Compression:" and "Avg. bitrate:" each appear
    // once per column.
    static const char *const Captions[9] = {
        SourceText("Compression:"),  SourceText("Duration:"),  SourceText("Resolution:"),
        SourceText("Avg. bitrate:"), SourceText("Framerate:"), SourceText("Compression:"),
        SourceText("Samplerate:"),   SourceText("Channels:"),  SourceText("Avg. bitrate:")};
    for (int I = 0; I < 9; ++I)
        FCaptions[I]->setText(TranslateText(Captions[I]));
}

void TInfoPanel::TakeThemeColors()
{
    // One palette copy carries the caption colour to the "Info:" label and to both column heads;
    // the value labels keep their own colour.
    QPalette Pal = InfoLabel->palette();
    Pal.setColor(QPalette::WindowText, ThemeColor(ListCaption));
    InfoLabel->setPalette(Pal);
    for (QLabel *Head : FHeads)
        Head->setPalette(Pal);
}

void TInfoPanel::SetConvertMode(bool Value)
{
    // Only visibility changes; the path label keeps its text for when the mode is left.
    lbFileInfo->setVisible(!Value);
    bnOpenConverted->setVisible(Value);
}

void TInfoPanel::ShowFileInfo(int RecNo)
{
    FTexts = FileInfoTexts(FStore, RecNo);
    lbFileInfo->SetText(FTexts.FilePath);
    const QString *Values[9] = {&FTexts.VideoCompression, &FTexts.VideoDuration,  &FTexts.VideoResolution,
                                &FTexts.VideoBitrate,     &FTexts.VideoFramerate, &FTexts.AudioCompression,
                                &FTexts.AudioSamplerate,  &FTexts.AudioChannels,  &FTexts.AudioBitrate};
    for (int I = 0; I < 9; ++I)
        FValues[I]->SetText(RecNo < 1 ? QString() : *Values[I]);
}

void TInfoPanel::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath Panel;
    // The half-pixel inset puts the 1 px antialiased outline on pixel centres, so its edges are
    // not clipped by the widget's bounds.
    Panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    P.fillPath(Panel, WindowColors::Panel);
    P.setPen(QPen(WindowColors::Hairline, 1));
    P.drawPath(Panel);
    // Antialiasing is turned off so that the column rules stay sharp 1 px lines.
    P.setRenderHint(QPainter::Antialiasing, false);
    for (int Column = 0; Column < 2; ++Column) {
        const int X = Margin + Column * (ColumnWidth + ColumnGap);
        P.fillRect(QRect(X, RuleTop, ColumnWidth, 1), WindowColors::Hairline);
    }
}
