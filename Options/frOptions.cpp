/*
 * Base widget of the option pages: a rounded panel with an icon, a caption, an expand button and
 * part panels (TPartPanel) below the header. A derived page lays out its controls first.
 * AfterConstruction then records everything below the header as the expanded controls, creates the
 * button, renders the icon, hides every part and runs the first translate, recolor and load.
 * Build, called by the panel, shows the parts whose "visible" rules hold, stacks them without gaps
 * and sets the expanded height. Toggle switches between that height and the collapsed one and
 * emits HeightChanged. Texts come from English sources held in "tvSource" and "tvTip" properties
 * and in list item data.
 */
#include "Options/frOptions.h"

#include "engine/VideoProp.h"
#include "formats/UiGlue.h"
#include "foundation/xml/xXML.h"
#include "project/dmVideo.h"
#include "skin/SkinHub.h"
#include "skin/SkinPaint.h"
#include "skin/SvgPictures.h"
#include "skin/Texts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <climits>

// Kept outside any namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void InitOptionsArt()
{
    Q_INIT_RESOURCE(options_art);
}

namespace {

// The expand / collapse button: its picture follows the page's state and the mouse.
class TExpandButton : public QAbstractButton
{
public:
    // WA_Hover delivers hover events so the "_sel" picture can follow the mouse. The button is
    // sized from the "expand" picture, and every state picture is drawn at its top left.
    TExpandButton(TOptionsFrame *Page) : QAbstractButton(Page), FPage(Page)
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        resize(TOptionsFrame::Pictures().Pixmap(QStringLiteral("expand")).deviceIndependentSize().toSize());
    }
    // A collapsed page shows "collapse" and an expanded one shows "expand", with "_press" while
    // held or "_sel" under the mouse. Example: a hovered button on an expanded page draws
    // "expand_sel".
    QString PictureName() const
    {
        QString Name =
            FPage->ExpandState() == TOptionsFrame::esCollapsed ? QStringLiteral("collapse") : QStringLiteral("expand");
        if (isDown())
            Name += QStringLiteral("_press");
        else if (underMouse())
            Name += QStringLiteral("_sel");
        return Name;
    }

protected:
    // Hover changes only request a repaint; the picture is chosen at paint time.
    bool event(QEvent *E) override
    {
        if (E->type() == QEvent::HoverEnter || E->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(E);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.drawPixmap(0, 0, TOptionsFrame::Pictures().Pixmap(PictureName(), devicePixelRatioF()));
    }

private:
    TOptionsFrame *FPage;
};

} // namespace

TPartPanel::TPartPanel(const QString &Name, QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("pn") + Name);
}

const TSvgPictures &TOptionsFrame::Pictures()
{
    // Function-local static, so the resource is registered and the pictures are loaded once, on
    // first use.
    static const TSvgPictures Pictures = [] {
        InitOptionsArt();
        return TSvgPictures(QStringLiteral(":/options/art"));
    }();
    return Pictures;
}

// Only the caption is made here. The button, the icon and the parts wait for AfterConstruction,
// which sorts the derived page's controls by their position.
TOptionsFrame::TOptionsFrame(const QString &CaptionSource, const QString &IconName, int DesignHeight, QWidget *AParent)
    : QWidget(AParent), FCaptionSource(CaptionSource), FIconName(IconName)
{
    setObjectName(QStringLiteral("frOptions"));
    // The design height becomes FExpandHeight in AfterConstruction unless the page resizes before
    // then.
    resize(340, DesignHeight);
    FCaption = new QLabel(this);
    FCaption->setObjectName(QStringLiteral("lblCaption"));
    FCaption->setFont(SkinFont(18, true));
    // Provisional width; PlaceHeader narrows the caption once the expand button exists.
    FCaption->setGeometry(56, IconTop - 2, 240, 24);
    FCaption->installEventFilter(this);
    // A missing picture of the expand button is a broken installation, found here rather
    // than while painting.
    for (const char *Name : {"collapse", "collapse_press", "collapse_sel", "expand", "expand_press", "expand_sel"})
        if (!Pictures().Contains(QString::fromLatin1(Name)))
            throw Exception(QStringLiteral("Can not find image ") + QString::fromLatin1(Name));
}

TOptionsFrame::~TOptionsFrame() = default;

void TOptionsFrame::AfterConstruction()
{
    // The page starts expanded, and its current height is the one Toggle falls back to when no
    // built height is set.
    FExpandState = esExpanded;
    FExpandHeight = height();
    // Everything the derived page put below the header belongs to the expanded state.
    for (QObject *Child : children())
        if (auto *W = qobject_cast<QWidget *>(Child); W && W != FCaption && W->y() >= IconTop + IconSize)
            FExpandControls << W;
    FExpandButton = new TExpandButton(this);
    FExpandButton->setObjectName(QStringLiteral("btnExpand"));
    FExpandButton->setAccessibleName(FCaption->text());
    connect(FExpandButton, &QAbstractButton::clicked, this, [this] { EditUi::Guard(this, [this] { Toggle(); }); });
    FExpandButton->show();
    FSrcImage = QImage();
    {
        // The pixmap has twice the pixels of its logical size, and paintEvent draws it into an
        // IconSize square.
        const qreal Ratio = 2.0; // drawn at half size: crisp at 1x and 2x
        const QPixmap P = Pictures().Pixmap(FIconName, Ratio);
        FSrcImage = P.toImage();
        FSrcImage.setDevicePixelRatio(Ratio);
    }
    // FTop becomes the highest top of any part; with no parts it stays INT_MAX and Build stacks
    // from 0. Parts stay hidden until Build accepts them.
    FTop = INT_MAX;
    for (TPartPanel *Part : PartPanels()) {
        FTop = std::min(FTop, Part->y());
        Part->hide();
    }
    connect(&SkinHub(), &TSkinHub::colorsChanged, this, [this] { EditUi::Guard(this, [this] { Recolor(); }); });
    // Translate runs after RetranslateTexts, so a page's own texts are set last.
    connect(&SkinHub(), &TSkinHub::languageChanged, this, [this] {
        EditUi::Guard(this, [this] {
            RetranslateTexts();
            Translate();
        });
    });
    // The first pass follows the same order. Header placement needs the button, and recoloring
    // needs the source image. Load then shows the property values.
    RetranslateTexts();
    PlaceHeader();
    Recolor();
    Translate();
    Load();
}

QList<TPartPanel *> TOptionsFrame::PartPanels() const
{
    return findChildren<TPartPanel *>(Qt::FindDirectChildrenOnly);
}

// No text is set here; RetranslateTexts fills it in and resizes the label to it.
QLabel *TOptionsFrame::SectionLabel(const QString &SourceText, QWidget *Parent, int X, int Y)
{
    auto *L = new QLabel(Parent);
    L->setProperty("tvSource", SourceText);
    L->setFont(SkinFont(14, true));
    L->setTextFormat(Qt::PlainText);
    L->move(X, Y);
    FSectionLabels << L;
    return L;
}

// Walks every descendant, not only direct children. A list item whose UserRole data is empty keeps
// its text.
void TOptionsFrame::RetranslateTexts()
{
    FCaption->setText(TranslateText(FCaptionSource.toUtf8().constData()));
    if (FExpandButton)
        FExpandButton->setAccessibleName(FCaption->text()); // it shows or hides this page's options
    // Controls that keep their English source text, and the lines of the lists.
    for (QWidget *W : findChildren<QWidget *>()) {
        const QString Source = W->property("tvSource").toString();
        if (const QString Tip = W->property("tvTip").toString(); !Tip.isEmpty()) {
            W->setToolTip(TranslateText(Tip));
            W->setAccessibleDescription(W->toolTip());
        }
        if (auto *List = qobject_cast<QListWidget *>(W)) {
            for (int i = 0; i < List->count(); ++i) {
                QListWidgetItem *Item = List->item(i);
                const QString ItemSource = Item->data(Qt::UserRole).toString();
                if (!ItemSource.isEmpty()) {
                    Item->setText(TranslateText(ItemSource.toUtf8().constData()));
                    Item->setToolTip(Item->text());
                }
            }
        }
        // Section labels are left for the loop below, which also resizes them to the translated
        // text.
        if (Source.isEmpty() || FSectionLabels.contains(qobject_cast<QLabel *>(W)))
            continue;
        if (auto *L = qobject_cast<QLabel *>(W))
            L->setText(TranslateText(Source.toUtf8().constData()));
        else if (auto *B = qobject_cast<QAbstractButton *>(W))
            B->setText(TranslateText(Source.toUtf8().constData()));
    }
    for (QLabel *L : FSectionLabels) {
        L->setText(TranslateText(L->property("tvSource").toString().toUtf8().constData()));
        L->adjustSize();
    }
}

void TOptionsFrame::Recolor()
{
    // Caption and section labels get text colors chosen against the options background.
    const QColor Bkgnd = ThemeColor(OptionsBkgnd);
    QPalette Pal = FCaption->palette();
    Pal.setColor(QPalette::WindowText, TextColorOn(Bkgnd, ThemeColor(ListCaption)));
    FCaption->setPalette(Pal);
    for (QLabel *L : FSectionLabels) {
        QPalette LP = L->palette();
        LP.setColor(QPalette::WindowText, TextColorOn(Bkgnd, ThemeColor(OptionParagraph)));
        L->setPalette(LP);
    }
    // The icon is recolored from an untouched copy of the source each time, so repeated theme
    // changes do not build on each other. The ratio is set again so the icon keeps its half-size
    // drawing.
    FIcon = FSrcImage.copy();
    FIcon.setDevicePixelRatio(FSrcImage.devicePixelRatio());
    EditUi::Recolor(FIcon);
    UpdateColors();
    update();
}

// Before AfterConstruction there is no button, and the caption keeps its constructor geometry.
void TOptionsFrame::PlaceHeader()
{
    if (FExpandButton) {
        // Example: with the button at x 300, the caption spans from x 56 to 300 - 8, a width of
        // 236.
        FExpandButton->move(width() - IconLeft - FExpandButton->width(), IconTop);
        // 8 pixels clear of the button, so that a long caption never runs into it.
        FCaption->setGeometry(56, IconTop - 2, FExpandButton->x() - 8 - 56, 24);
    }
}

void TOptionsFrame::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    PlaceHeader();
    update();
}

// A double-click on the caption toggles like the button and is consumed, so the label never sees
// it.
bool TOptionsFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FCaption && Event->type() == QEvent::MouseButtonDblClick) {
        EditUi::Guard(this, [this] { Toggle(); });
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TOptionsFrame::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    // The window color fills first, so it shows around the rounded corners. Example: at 340 by 200
    // the rounded area is 334 by 194 at (6, 3).
    P.fillRect(rect(), SkinWindowColor());
    P.setPen(Qt::NoPen);
    P.setBrush(ThemeColor(OptionsBkgnd));
    // Inner margins: left 6, top 3, bottom 3, right 0.
    P.drawRoundedRect(QRectF(6, 3, width() - 6, height() - 6), 8, 8);
    if (!FIcon.isNull())
        P.drawImage(QRectF(IconLeft, IconTop, IconSize, IconSize), FIcon);
}

// Widgets already destroyed are skipped through QPointer. When showing, a part comes back only if
// the last Build accepted it, so before any Build all parts stay hidden. Hiding covers everything.
void TOptionsFrame::SetExpandedControlsVisible(bool Visible)
{
    for (const QPointer<QWidget> &W : FExpandControls) {
        if (!W)
            continue;
        auto *Part = qobject_cast<TPartPanel *>(W.data());
        // Parts keep what the rules decided: only those Build accepted come back.
        if (Visible && Part && (!FAcceptedKnown || !FAcceptedParts.contains(Part)))
            continue;
        W->setVisible(Visible);
    }
}

// Expanding returns to the height Build computed when one is set, otherwise to the design height.
// The panel listens to HeightChanged to restack.
void TOptionsFrame::Toggle()
{
    if (FExpandState == esExpanded) {
        FExpandState = esCollapsed;
        SetExpandedControlsVisible(false);
        setFixedHeight(CollapsedHeight());
    } else {
        FExpandState = esExpanded;
        SetExpandedControlsVisible(true);
        setFixedHeight(FBuiltHeight >= 0 ? FBuiltHeight : FExpandHeight);
    }
    if (FExpandButton)
        FExpandButton->update();
    update();
    emit HeightChanged();
}

// A page without a group, or a group without "part" nodes, accepts every part panel at its design
// place.
void TOptionsFrame::Build()
{
    QList<TxmlNode *> Parts;
    for (TxmlNode *Part : FGroup ? FGroup->List("part") : TxmlNodeList())
        Parts << Part;
    FAcceptedParts.clear();
    FAcceptedKnown = true;
    if (!Parts.isEmpty()) {
        QList<TPartPanel *> Shown;
        int Total = 0;
        for (TxmlNode *Part : Parts) {
            // Panels are found by "pn" plus the part name, which matches TPartPanel's object name;
            // a part that names no panel is ignored.
            auto *Panel =
                findChild<TPartPanel *>(QStringLiteral("pn") + Part->Values("name"), Qt::FindDirectChildrenOnly);
            if (!Panel)
                continue;
            const QString Rule = Part->Values("visible");
            // A failing rule hides the panel and leaves it out of the accepted set, so a later
            // expand does not bring it back.
            if (!Rule.isEmpty() && !ConvertProperties->GetPropValue(Rule).toBool()) {
                Panel->hide();
                continue;
            }
            Panel->SetPart(Part);
            Total += Panel->height();
            Shown << Panel;
            FAcceptedParts.insert(Panel);
        }
        // A part the description does not name but that carries a rule of its own ("tvRule",
        // the parts of today's targets) follows the described ones when its rule holds.
        for (TPartPanel *Panel : PartPanels()) {
            // A panel without "tvRule", or one that a part node names, is skipped here, so
            // undescribed panels without a rule are neither shown nor moved.
            const QString Rule = Panel->property("tvRule").toString();
            bool Described = false;
            for (TxmlNode *Part : Parts)
                Described = Described || Panel->objectName() == QStringLiteral("pn") + Part->Values("name");
            if (Rule.isEmpty() || Described)
                continue;
            if (!ConvertProperties->GetPropValue(Rule).toBool()) {
                Panel->hide();
                continue;
            }
            Total += Panel->height();
            Shown << Panel;
            FAcceptedParts.insert(Panel);
        }
        // Stacked without gaps in document order from FTop down.
        int Top = FTop == INT_MAX ? 0 : FTop;
        for (TPartPanel *Panel : Shown) {
            Panel->move(Panel->x(), Top);
            // Visibility follows the current state, so a collapsed page keeps its new parts
            // hidden.
            Panel->setVisible(FExpandState == esExpanded);
            Top += Panel->height();
        }
        FBuiltHeight = (FTop == INT_MAX ? 0 : FTop) + Total;
        // Parts that are not in the description at all stay as they are laid out.
        if (FExpandState == esExpanded)
            setFixedHeight(FBuiltHeight);
    } else {
        // Without rules every part panel keeps its place and is shown with the page.
        for (TPartPanel *Panel : PartPanels())
            FAcceptedParts.insert(Panel);
        FBuiltHeight = FExpandHeight;
    }
    // Every Build of a page that is not kept expanded ends with a Toggle.
    if (!KeepExpanded())
        Toggle();
}
