/*
 * Builds the frame of picture buttons from which the conversion target is chosen: panels for web
 * video, favorites, formats, today's devices and devices, each under a caption drawn between
 * fading lines. Build checks the converters description, fills each panel from its group and marks
 * the button matching the current target. Favorites are rebuilt from the favorites document after
 * each change, which ChangeFavorites undoes in memory when it fails. Clicks set the shared
 * conversion properties and emit FormatChange; Relayout stacks the visible panels and sets the
 * frame's height and tab order.
 */
#include "formats/frFormats.h"

#include "core/FileUtils.h"
#include "engine/VideoProp.h"
#include "files/MemData.h"
#include "formats/Converters.h"
#include "formats/FavDialog.h"
#include "formats/FormatButton.h"
#include "formats/FormatLayout.h"
#include "formats/UiGlue.h"
#include "foundation/xml/xXML.h"
#include "project/dmVideo.h"
#include "skin/SkinHub.h"
#include "skin/SkinPaint.h"
#include "skin/SvgPictures.h"
#include "skin/Texts.h"
#include "videostore/VideoFileStore.h"

#include <QAction>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace {

// The child elements of "favorites" (comments are not favorites), in document order.
QList<TxmlNode *> FavoriteElements(TVideoProjectData *Project)
{
    QList<TxmlNode *> Result;
    // A missing project, document or favorites element gives an empty list rather than an error.
    const TxmlNode *Doc = Project ? Project->FavXML() : nullptr;
    const TxmlNode *Favorites = Doc ? Doc->FindNode("favorites") : nullptr;
    for (int i = 0; Favorites && i < Favorites->Count(); ++i)
        if (Favorites->Nodes(i)->NodeType() != xnComment)
            Result << Favorites->Nodes(i);
    return Result;
}

// Dynamic property marking favorite buttons that wait for deleteLater; Buttons skips any button
// carrying it, so a released button is never counted, selected or laid out again.
const char *const ReleasedMark = "tvReleased";

// Held as source text: the caption and the web button's name each translate it when shown.
const char *const WebVideoText = SourceText("Web video");

// Whether a row of the store still to convert (neither removed nor converted) is a web address.
bool StoreHoldsWebRows(TVideoProjectData *Project)
{
    TVideoFileStore *S = Project ? Project->Store() : nullptr;
    if (!S)
        return false;
    TMemData *Table = S->Data();
    const int PathCol = S->fieldFilePath()->Index();
    const int DeletedCol = S->fieldIsDeleted()->Index();
    const int ConvertedCol = S->fieldIsConverted()->Index();
    // Records are numbered from 1 here, so the loop runs up to RecordCount inclusive; the first
    // matching row ends the search.
    for (int RecNo = 1; RecNo <= Table->RecordCount(); ++RecNo)
        if (!Table->CellValue(RecNo, DeletedCol).toBool() && !Table->CellValue(RecNo, ConvertedCol).toBool() &&
            IsWebSource(Table->CellValue(RecNo, PathCol).toString()))
            return true;
    return false;
}

} // namespace

// ---- TCaptionLabel ----

TCaptionLabel::TCaptionLabel(const QString &SourceText, const QColor &Color, QWidget *AParent)
    : QWidget(AParent), FText(SourceText), FColor(Color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TCaptionLabel::Retranslate()
{
    // The text is translated at paint time, so a repaint is all a language change needs.
    update();
}

void TCaptionLabel::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    const QString Shown = TranslateText(FText.toUtf8().constData());
    const QFont F = SkinFont(13, true);
    P.setFont(F);
    const QFontMetrics M(F);
    const int TextWidth = M.horizontalAdvance(Shown);
    // The text is centred in its own measured width so the side lines can start from its edges;
    // 100 pixels of text in a 300-wide label start at x 100.
    const int Left = (width() - TextWidth) / 2;
    const QColor Color = TextColorOn(SkinWindowColor(), FColor);
    P.setPen(Color);
    P.drawText(QRect(Left, 0, TextWidth, height()), Qt::AlignCenter, Shown);
    // The side lines: 10 pixels away from the text, fading out towards the panel's edges.
    const qreal Y = height() / 2.0 + 0.5;
    const int Gap = 10, Margin = 12;
    auto Line = [&](qreal From, qreal To) {
        QLinearGradient G(From, 0, To, 0);
        G.setColorAt(0, Color);
        G.setColorAt(1, SkinWindowColor());
        P.setPen(QPen(QBrush(G), 1));
        P.drawLine(QPointF(From, Y), QPointF(To, Y));
    };
    // Each gradient fades into the window colour; with text from 100 to 200 in a 300-wide label
    // the left line runs from x 90 to 12 and the right one from 210 to 288.
    Line(Left - Gap, Margin);
    Line(Left + TextWidth + Gap, width() - Margin);
}

// ---- TFormatsFrame ----

TFormatsFrame::TFormatsFrame(TVideoProjectData *Project, QWidget *AParent, int AFrameWidth)
    : QWidget(AParent), FProject(Project), FFrameWidth(AFrameWidth)
{
    setObjectName(QStringLiteral("frFormats"));
    setFixedWidth(FFrameWidth);
    // The three arrays are read at the same index, so each panel's name, caption and colour must
    // stay at the same place in all of them; only the first, favorites, gets the red caption.
    static const char *const Names[PanelCount] = {"pnlConvFavorites", "pnlConvFormats", "pnlConvDevices", "pnlConvWeb",
                                                  "pnlConvToday"};
    static const char *const Texts[PanelCount] = {SourceText("Favorites"), SourceText("Format"), SourceText("Device"),
                                                  WebVideoText, SourceText("Today's devices")};
    const QColor Grey(0x45, 0x45, 0x45);
    const QColor Colors[PanelCount] = {QColor(0xFF, 0x00, 0x4E), Grey, Grey, Grey, Grey};
    for (int i = 0; i < PanelCount; ++i) {
        FPanels[i] = new QWidget(this);
        FPanels[i]->setObjectName(QString::fromLatin1(Names[i]));
        FPanels[i]->setAutoFillBackground(true);
        // Every panel starts at the height of an empty panel, PanelHeight(0, 1) = 112, until its
        // group is built.
        FPanels[i]->setGeometry(0, 0, FFrameWidth, FormatLayout::PanelHeight(0, 1));
        FCaptions[i] = new TCaptionLabel(QString::fromLatin1(Texts[i]), Colors[i], FPanels[i]);
        FCaptions[i]->setGeometry(0, 6, FFrameWidth, 16);
    }
    FFavMenu = new QMenu(this);
    FFavMenu->setObjectName(QStringLiteral("pmFav"));
    FRename = FFavMenu->addAction(TranslateText("Rename"));
    FRename->setObjectName(QStringLiteral("miFavRename"));
    FDelete = FFavMenu->addAction(TranslateText("Delete"));
    FDelete->setObjectName(QStringLiteral("miFavDelete"));
    // Menu items, theme changes and language changes run through EditUi::Guard, so an exception
    // becomes an error box instead of leaving the slot.
    connect(FRename, &QAction::triggered, this, [this] { EditUi::Guard(this, [this] { miFavRenameClick(); }); });
    connect(FDelete, &QAction::triggered, this, [this] { EditUi::Guard(this, [this] { miFavDeleteClick(); }); });

    connect(&SkinHub(), &TSkinHub::colorsChanged, this, [this] { EditUi::Guard(this, [this] { Recolor(); }); });
    connect(&SkinHub(), &TSkinHub::languageChanged, this, [this] { EditUi::Guard(this, [this] { Retranslate(); }); });
    Recolor();
    Relayout();
}

TFormatsFrame::~TFormatsFrame() = default;

QList<TFormatButton *> TFormatsFrame::Buttons(QWidget *Panel) const
{
    QList<TFormatButton *> Result;
    // Direct children only; released buttons awaiting deletion are left out.
    for (TFormatButton *B : Panel->findChildren<TFormatButton *>(Qt::FindDirectChildrenOnly))
        if (!B->property(ReleasedMark).toBool())
            Result << B;
    return Result;
}

TFormatButton *TFormatsFrame::SelectedButton() const
{
    // The first selected button in panel order is returned; SelectButton and BuildGroup keep at
    // most one selected.
    for (QWidget *Panel : FPanels)
        for (TFormatButton *B : Buttons(Panel))
            if (B->Selected())
                return B;
    return nullptr;
}

QSize TFormatsFrame::sizeHint() const
{
    return QSize(FFrameWidth, height());
}

void TFormatsFrame::Build()
{
    TxmlNode *Scheme = FProject->SchemeXML();
    // The whole description is checked before anything is built: a bad entry ends start-up
    // with its message instead of surfacing from a click or leaving half a frame.
    ValidateConverters(Scheme);
    const int Width = FFrameWidth;
    for (const QString &Group : {QStringLiteral("Formats"), QStringLiteral("Devices")})
        if (FormatLayout::Columns(Width) == 0)
            throw Exception(QStringLiteral("Can not build group ") + Group);
    TxmlNode *Converters = ConvertersNode(Scheme);
    // The current target's command name; the first button whose value matches it, ignoring case,
    // is marked selected.
    const QString Current = ConvertProperties->GetConvertTypeCmd();
    BuildGroup(ConverterGroup(Converters, QStringLiteral("formats")), pnlConvFormats(), QStringLiteral("Formats"),
               Current);
    BuildGroup(ConverterGroup(Converters, QStringLiteral("devices")), pnlConvDevices(), QStringLiteral("Devices"),
               Current);
    // Today's devices are a group of their own; a description without it builds as before.
    if (TxmlNode *Today = ConverterGroup(Converters, QStringLiteral("today")))
        BuildGroup(Today, pnlConvToday(), QStringLiteral("Today"), Current);
    // The today panel is shown only when its group produced at least one button.
    FTodayShown = !Buttons(pnlConvToday()).isEmpty();
    // The web video target: one button, as if the description listed it in a group of its own.
    FWebNode = std::make_unique<TxmlNode>();
    FWebNode->SetName("convert");
    FWebNode->SetValues("name", QString::fromLatin1(WebVideoText));
    FWebNode->SetValues("image", QStringLiteral("webvideo"));
    FWebNode->SetValues("value", QStringLiteral("WebVideo"));
    TxmlNode WebGroup;
    WebGroup.SetName("group");
    // WebGroup only gives BuildGroup a non-null group; with the explicit list its children are
    // never read, so it may end with Build.
    BuildGroup(&WebGroup, pnlConvWeb(), QStringLiteral("Web video"), Current, {FWebNode.get()});
    // Favorites are built before the final Recolor and Relayout so the layout includes them;
    // UpdateWebTargets decides whether the web panel shows.
    BuildFavorites(false);
    Recolor();
    UpdateWebTargets();
    Relayout();
}

void TFormatsFrame::ShowWebTargets(bool Show)
{
    if (Show == FWebShown)
        return;
    FWebShown = Show;
    Relayout();
}

void TFormatsFrame::UpdateWebTargets()
{
    // The web panel is shown exactly while some row still to convert is a web address.
    ShowWebTargets(StoreHoldsWebRows(FProject));
}

void TFormatsFrame::BuildGroup(TxmlNode *Group, QWidget *Panel, const QString &GroupName, const QString &Current,
                               QList<TxmlNode *> Converts)
{
    if (!Group)
        throw EInvalidXML(QStringLiteral("Can not find converter group ") + GroupName);
    const int Width = FFrameWidth;
    const int Cols = FormatLayout::Columns(Width);
    // An explicit Converts list takes the place of the group's convert children; otherwise those
    // are read in document order.
    if (Converts.isEmpty())
        for (TxmlNode *Node : Group->List("convert"))
            Converts << Node;
    // Selected buttons in every panel count, so one selection spans all groups: once formats holds
    // the match, a device with the same value stays unselected.
    bool Chosen = SelectedButton() != nullptr;
    for (int i = 0; i < Converts.size(); ++i) {
        TxmlNode *Node = Converts[i];
        auto *B = new TFormatButton(Panel);
        B->SetNode(Node);
        const QString Image = Node->Values("image");
        // An image "avi" gives "avi" for normal, "avi_sel" for hover and "avi_press" for pressed
        // or chosen.
        B->SetImages(&FormatPictures(), Image, Image + QStringLiteral("_sel"), Image + QStringLiteral("_press"));
        // Example: a 400-wide frame has 5 columns and a gap of max(4, (400 % 72) / (400 / 72 + 1))
        // = 6, so button 6 sits in column 1, row 1, at x 80, y 104.
        B->setGeometry(FormatLayout::ButtonRect(i, Width, Cols));
        // The name comes from the description document; the catalogues hold its translation.
        const QString Name = TranslateText(Node->Values("name").toUtf8().constData());
        B->setToolTip(Name);
        B->setAccessibleName(Name);
        if (!Chosen && Node->Values("value").compare(Current, Qt::CaseInsensitive) == 0) {
            B->SetSelected(true);
            Chosen = true;
        }
        connect(B, &QAbstractButton::clicked, this, [this, B] { EditUi::Guard(this, [this, B] { FormatClick(B); }); });
        B->show();
    }
    // Example: 7 buttons in 5 columns give (6 / 5) * 76 + 112 = 188 pixels.
    Panel->resize(Width, FormatLayout::PanelHeight(int(Converts.size()), Cols));
}

void TFormatsFrame::BuildFavorites(bool bClear)
{
    QWidget *Panel = pnlConvFavorites();
    // Painting is held off while buttons are replaced; TResume turns it back on and repaints on
    // every way out, an exception included.
    Panel->setUpdatesEnabled(false);
    struct TResume
    {
        QWidget *W;
        ~TResume()
        {
            W->setUpdatesEnabled(true);
            W->update();
        }
    } Resume{Panel};

    if (bClear)
        ReleaseFavoriteButtons();
    const QList<TxmlNode *> Favorites = FavoriteElements(FProject);
    const QList<TFormatButton *> Existing = Buttons(Panel);
    // Buttons already shown are kept and building starts after the element of the last kept one,
    // so after an addition only the new favorite gets a button; with bClear nothing is kept and
    // all are built from 0.
    const int First = Existing.isEmpty() ? 0 : int(Favorites.indexOf(Existing.last()->Node())) + 1;
    const int Width = FFrameWidth;
    // A panel narrower than one column still gets one.
    const int Cols = qMax(1, FormatLayout::Columns(Width));
    for (int i = qMax(0, First); i < Favorites.size(); ++i) {
        auto *B = new TFormatButton(Panel);
        B->SetNode(Favorites[i]);
        B->SetImages(&FormatPictures(), QStringLiteral("favorite"), QStringLiteral("favorite_hot"),
                     QStringLiteral("favorite_press"));
        // Positions use the favorite's index in the whole list, so new buttons continue the grid
        // after the kept ones.
        B->setGeometry(FormatLayout::ButtonRect(i, Width, Cols));
        const QString Name = Favorites[i]->Values("name");
        B->setToolTip(Name);
        B->setAccessibleName(Name);
        B->OnPaint = [this](TFormatButton *Button, QPainter &P) { PaintFavoriteName(Button, P); };
        B->setContextMenuPolicy(Qt::CustomContextMenu);
        // The right-clicked button is remembered for the menu's Rename and Delete, which read
        // FMenuButton when chosen.
        connect(B, &QWidget::customContextMenuRequested, this, [this, B](const QPoint &Pos) {
            FMenuButton = B;
            FFavMenu->popup(B->mapToGlobal(Pos));
        });
        connect(B, &QAbstractButton::clicked, this,
                [this, B] { EditUi::Guard(this, [this, B] { FavoriteClick(B); }); });
        B->show();
    }
    // The height counts every favorite, kept or new; Relayout then moves the panels below it.
    Panel->resize(Width, FormatLayout::PanelHeight(int(Favorites.size()), Cols));
    Relayout();
}

void TFormatsFrame::ReleaseFavoriteButtons()
{
    // Buttons may be inside one of their own handlers (a click, the context menu): they are
    // taken out of service now and freed by the event loop.
    for (TFormatButton *B : Buttons(pnlConvFavorites())) {
        // The mark hides the button from Buttons at once, before deleteLater frees it.
        B->setProperty(ReleasedMark, true);
        // The node is dropped so no click, paint or menu action reaches an element that may be
        // deleted next.
        B->SetNode(nullptr);
        B->SetSelected(false);
        B->hide();
        B->deleteLater();
        // Clearing the menu's pointer makes a later Rename or Delete find no button and do
        // nothing.
        if (FMenuButton == B)
            FMenuButton = nullptr;
    }
}

void TFormatsFrame::SelectButton(TFormatButton *Button)
{
    for (QWidget *Panel : FPanels)
        for (TFormatButton *B : Buttons(Panel))
            B->SetSelected(B == Button);
}

void TFormatsFrame::FormatClick(TFormatButton *Button)
{
    if (!Button || !Button->Node())
        return;
    // The value is applied first; when the properties refuse it nothing else changes.
    ConvertProperties->SetConvertTypeStr(Button->Node()->Values("value"));
    SelectButton(Button);
    // A newly chosen format clears any file name postfix.
    ConvertProperties->SetFileNamePostfix(QString());
    emit FormatChange(this);
}

void TFormatsFrame::FavoriteClick(TFormatButton *Button)
{
    TxmlNode *Favorite = Button ? Button->Node() : nullptr;
    if (!Favorite)
        return;
    // A stored value the properties refuse must not leave the settings half changed: the
    // favorite is tried on a scratch property set first.
    std::unique_ptr<TCustomProperties> Scratch(NewProperties(PropertiesClass));
    // The scratch set is given the current target first, so the favorite is tried from that
    // target.
    Scratch->SetConvertTypeStr(ConvertProperties->GetConvertTypeCmd());
    bool HasProperties = false;
    try {
        HasProperties = ApplyFavorite(Favorite, *Scratch);
    } catch (const Exception &E) {
        EditUi::ShowError(this, TranslateText("Can not apply favorite %1").arg(Favorite->Values("name")), E.Message());
        return;
    }
    // The button is selected whether or not the favorite carries properties; with none, the real
    // properties are left alone and no FormatChange is sent.
    SelectButton(Button);
    if (!HasProperties)
        return;
    // Applied for real only after the scratch run succeeded, so a refusal here is not expected.
    ApplyFavorite(Favorite, *ConvertProperties);
    emit FormatChange(this);
}

bool TFormatsFrame::ChangeFavorites(const std::function<void()> &Change, bool RebuildAll)
{
    // The favorites element is copied before the change so a failure can put memory back; when
    // there was none before, failure removes any that the change created.
    TxmlNode *Doc = FProject->FavXML();
    const TxmlNode *Favorites = Doc->FindNode("favorites");
    std::unique_ptr<TxmlNode> Backup;
    if (Favorites) {
        Backup = std::make_unique<TxmlNode>();
        Backup->Assign(Favorites);
    }
    if (RebuildAll)
        ReleaseFavoriteButtons();
    try {
        Change();
    } catch (const std::exception &E) {
        // Memory goes back to what the file still holds; no button keeps a stale element.
        ReleaseFavoriteButtons();
        TxmlNode *Now = Doc->FindNode("favorites");
        if (Backup) {
            if (!Now)
                Now = Doc->Add("favorites");
            Now->Assign(Backup.get());
        } else if (Now) {
            Doc->Delete(Now);
        }
        // BuildFavorites(true) releases again and rebuilds every button from the restored
        // elements.
        BuildFavorites(true);
        // The message of the program's own Exception type is preferred over what().
        const auto *Ex = dynamic_cast<const Exception *>(&E);
        EditUi::ShowError(this, TranslateText("Could not save favorites."),
                          Ex ? Ex->Message() : QString::fromUtf8(E.what()));
        return false;
    }
    // After an addition only the new favorite gets a button; after a deletion all are made afresh.
    BuildFavorites(RebuildAll);
    return true;
}

void TFormatsFrame::AddFavoriteClick()
{
    QString Name;
    bool Ok;
    {
        // The dialog is scoped so it is destroyed before the favorite is added.
        TFavDialog Dialog(window());
        Ok = Dialog.Open(ConvertProperties, Name);
    }
    if (Ok)
        AddFavorite(*ConvertProperties, Name);
}

bool TFormatsFrame::AddFavorite(TCustomProperties &Props, const QString &Name)
{
    // Buttons are kept and only extended; whatever AddFavorite changed is put back in memory if it
    // throws.
    return ChangeFavorites([&] { FProject->AddFavorite(Props, Name); }, false);
}

bool TFormatsFrame::RenameFavorite(TFormatButton *Button, const QString &NewName)
{
    TxmlNode *Favorite = Button ? Button->Node() : nullptr;
    if (!Favorite)
        return false;
    const bool Done = ChangeFavorites(
        [&] {
            // The name changes in memory first and is then saved; a failed save is undone by
            // ChangeFavorites from its backup.
            Favorite->SetValues("name", NewName);
            FProject->SaveFavXML();
        },
        false);
    // No rebuild happens on success, so the tooltip and painted name are refreshed here.
    if (Done) {
        Button->setToolTip(NewName);
        Button->setAccessibleName(NewName);
        Button->update();
    }
    return Done;
}

bool TFormatsFrame::DeleteFavorite(TFormatButton *Button)
{
    TxmlNode *Favorite = Button ? Button->Node() : nullptr;
    if (!Favorite)
        return false;
    // The buttons let go of their elements before the element is freed.
    return ChangeFavorites(
        [&] {
            Favorite->Parent()->Delete(Favorite);
            FProject->SaveFavXML();
        },
        true);
}

void TFormatsFrame::miFavRenameClick()
{
    // QPointer becomes null if the button is deleted, which the later checks rely on.
    QPointer<TFormatButton> Button = FMenuButton;
    if (!Button || !Button->Node())
        return;
    QString Name = Button->Node()->Values("name");
    bool Ok;
    {
        TFavDialog Dialog(window());
        Ok = Dialog.Edit(Name);
    }
    // The dialog ran an event loop: the button may have been rebuilt meanwhile.
    if (Ok && Button && Button->Node())
        RenameFavorite(Button, Name);
}

void TFormatsFrame::miFavDeleteClick()
{
    QPointer<TFormatButton> Button = FMenuButton;
    if (!Button || !Button->Node())
        return;
    // The catalogue text carries %s, which is replaced by hand.
    const QString Question =
        TranslateText("Delete favorite %s?").replace(QStringLiteral("%s"), Button->Node()->Values("name"));
    // Confirm runs its own event loop, so the button and its node are checked again afterwards.
    if (EditUi::Confirm(window(), Question) && Button && Button->Node())
        DeleteFavorite(Button);
}

void TFormatsFrame::PaintFavoriteName(TFormatButton *Button, QPainter &P)
{
    if (!Button->Node())
        return;
    const QString Name = Button->Node()->Values("name");
    if (Name.isEmpty())
        return;
    const QFont F = SkinFont(11, true);
    const QFontMetrics M(F);
    // The name moves down one pixel along with the pressed picture.
    const int Top = 42 + (Button->Selected() || Button->isDown() ? 1 : 0);
    // Inside the picture's tile, whose edge is 4 pixels in from the button's.
    const QRect Box(6, Top, Button->width() - 12, Button->height() - Top - 6);
    // With a 15-pixel line spacing a 20-pixel box holds one line; at least one line is always
    // drawn.
    const int Lines = qMax(1, Box.height() / M.lineSpacing());
    // Words are wrapped onto the lines there is room for; the last line ends with an ellipsis
    // when the rest does not fit.
    QStringList Out;
    QString Rest = Name.simplified();
    while (!Rest.isEmpty() && Out.size() < Lines) {
        // The last line available takes the whole rest, elided to fit.
        if (Out.size() == Lines - 1) {
            Out << M.elidedText(Rest, Qt::ElideRight, Box.width());
            break;
        }
        int Cut = Rest.size();
        // While the start is too wide the cut moves back to the previous space; with no earlier
        // space it loses one character at a time.
        while (Cut > 0 && M.horizontalAdvance(Rest.left(Cut)) > Box.width()) {
            const int Space = Rest.lastIndexOf(u' ', Cut - 1);
            Cut = Space > 0 ? Space : Cut - 1;
        }
        // At least one character is taken so the loop always advances, even when a single
        // character is wider than the box.
        Cut = qMax(1, Cut);
        Out << Rest.left(Cut);
        Rest = Rest.mid(Cut).trimmed();
    }
    P.setFont(F);
    P.setPen(QColor(0xD1, 0xD2, 0xD4));
    int Y = Box.top();
    for (const QString &Line : Out) {
        P.drawText(QRect(Box.left(), Y, Box.width(), M.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, Line);
        Y += M.lineSpacing();
    }
}

void TFormatsFrame::Recolor()
{
    // Panels fill their own background, so setting the palette's Window colour is what recolours
    // them.
    for (QWidget *Panel : FPanels) {
        QPalette Pal = Panel->palette();
        Pal.setColor(QPalette::Window, SkinWindowColor());
        Panel->setPalette(Pal);
        Panel->update();
    }
}

void TFormatsFrame::Retranslate()
{
    FRename->setText(TranslateText("Rename"));
    FDelete->setText(TranslateText("Delete"));
    for (TCaptionLabel *C : FCaptions)
        C->Retranslate();
    // Favorite names are the user's own and are not translated, so the favorites panel is skipped.
    for (QWidget *Panel : {pnlConvFormats(), pnlConvToday(), pnlConvDevices(), pnlConvWeb()})
        for (TFormatButton *B : Buttons(Panel))
            if (B->Node()) {
                const QString Name = TranslateText(B->Node()->Values("name").toUtf8().constData());
                B->setToolTip(Name);
                B->setAccessibleName(Name);
            }
}

void TFormatsFrame::Relayout()
{
    int Top = 0;
    // The web video panel, when shown, comes first: the user who added an address sees its
    // target without scrolling. Today's devices come before the older ones.
    pnlConvWeb()->setVisible(FWebShown);
    pnlConvToday()->setVisible(FTodayShown);
    // Hidden panels take no room; the frame's fixed height is the sum of the visible ones.
    for (QWidget *Panel : {pnlConvWeb(), pnlConvFavorites(), pnlConvFormats(), pnlConvToday(), pnlConvDevices()}) {
        if (Panel->isHidden())
            continue;
        Panel->move(0, Top);
        Top += Panel->height();
    }
    setFixedHeight(Top);
    updateGeometry();
    UpdateTabOrder();
}

void TFormatsFrame::UpdateTabOrder()
{
    // Buttons are made in the order of the documents, favorites last and again after each
    // change: without this, Tab would reach them in that order rather than as shown.
    QWidget *Previous = nullptr;
    for (QWidget *Panel : {pnlConvWeb(), pnlConvFavorites(), pnlConvFormats(), pnlConvToday(), pnlConvDevices()})
        for (TFormatButton *B : Buttons(Panel)) {
            if (Previous)
                QWidget::setTabOrder(Previous, B);
            Previous = B;
        }
}
