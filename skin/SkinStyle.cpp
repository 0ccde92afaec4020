/*
 * Builds the style sheet of the skinned controls and renders the program's SVG artwork.
 * SkinStyleSheet fills a table that maps names to colours, taking them from the theme for the
 * tinted main-window sheet or from base and chrome colours for dialogs, and FillSheet puts those
 * colours into the shared template. SkinPixmap renders each combination of inputs once, changes
 * each pixel for the state, then applies the theme hue, and keeps the result in QPixmapCache.
 * SkinIcon asks SkinPixmap for six variants. Nothing here listens for theme changes, so callers
 * must ask for a new sheet or new pixmaps after one.
 */
#include "skin/SkinStyle.h"

#include "skin/SkinColors.h"
#include "skin/SkinHub.h"
#include "skin/SkinPaint.h"
#include "skin/dmSkin.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Gives the "#rrggbb" form that style sheets accept; any alpha is dropped.
QString Css(const QColor &C)
{
    return C.name(QColor::HexRgb);
}

// Channel arithmetic for the hot and pressed states: about 10 % towards white / black.
QColor Lighter10(const QColor &C)
{
    // Each channel moves a tenth of its distance to 255, with integer division, so it never passes
    // 255: (200,100,0) gives (205,115,25).
    return QColor(C.red() + (255 - C.red()) / 10, C.green() + (255 - C.green()) / 10, C.blue() + (255 - C.blue()) / 10);
}
QColor Darker10(const QColor &C)
{
    // Each channel is scaled by 9/10 and truncated: (200,100,0) gives (180,90,0).
    return QColor(C.red() * 9 / 10, C.green() * 9 / 10, C.blue() * 9 / 10);
}

// The rules shared by both sheets; @names are filled from the colour set of the sheet.
const char *const SheetTemplate = R"(
QMenuBar { background: @chrome; color: @chromeText; border: none; padding: 0px 4px; }
QMenuBar::item { background: transparent; padding: 1px 10px; margin: 1px 0px; border-radius: 4px; }
QMenuBar::item:selected { background: @chromePanel; color: #ffffff; }
QMenuBar::item:pressed { background: @gold; color: @onGold; }
QMenu { background: #ffffff; color: @text; border: 1px solid @hairline; padding: 4px 0px; }
QMenu::item { padding: 5px 28px 5px 24px; background: transparent; }
QMenu::item:selected { background: @lightGold; color: @onLightGold; }
QMenu::item:disabled { color: #aaaaaa; }
QMenu::separator { height: 1px; background: #e0e0e0; margin: 4px 8px; }
QMenu::indicator { width: 8px; height: 8px; left: 8px; }
QMenu::indicator:checked { background: @gold; border-radius: 4px; }
QMenu::right-arrow { image: url(:/skin/art/chevron_right.svg); width: 12px; height: 12px; }
QPushButton { background: @button; color: @buttonText; border: 1px solid @buttonBorder; border-radius: 4px;
  padding: 4px 14px; min-height: 15px; }
QPushButton:hover { background: @buttonHot; color: @buttonHotText; border-color: @gold; }
QPushButton:pressed { background: @buttonDown; color: @buttonDownText; padding-top: 5px; padding-bottom: 3px; }
QPushButton:default { background: @lightGold; color: @onLightGold; border-color: @gold; }
QPushButton:default:hover { background: @lightGoldHot; color: @onLightGoldHot; }
QPushButton:default:pressed { background: @lightGoldDown; color: @onLightGoldDown; }
QPushButton:disabled { background: @buttonOff; color: @buttonOffText; border-color: @buttonOffBorder; }
QPushButton:focus { outline: none; border: 2px solid @gold; padding: 3px 13px; }
QPushButton:default:focus { border-color: @buttonText; }
QPushButton:focus:pressed { padding-top: 4px; padding-bottom: 2px; }
QLineEdit, QSpinBox, QComboBox, QPlainTextEdit, QTextEdit { background: #ffffff; color: @editText;
  border: 1px solid @editBorder; border-radius: 4px; padding: 2px 6px;
  selection-background-color: @gold; selection-color: @onGold; }
QLineEdit:focus, QSpinBox:focus, QComboBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: @gold; }
QLineEdit:disabled, QSpinBox:disabled, QComboBox:disabled { background: @editOff; color: #8c8c8c; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/skin/art/chevron_down.svg); width: 14px; height: 14px; }
QComboBox QAbstractItemView { background: #ffffff; color: @editText; border: 1px solid @hairline; outline: none;
  selection-background-color: @lightGold; selection-color: @onLightGold; }
QListView, QListWidget, QTreeView, QTableView { background: #ffffff; color: @editText; border: 1px solid @hairline;
  border-radius: 4px; padding: 2px; outline: none; selection-background-color: @lightGold; selection-color: @onLightGold; }
QListView::item, QListWidget::item { padding: 3px 0px; }
QListView::item:hover, QListWidget::item:hover { background: @cream; color: @onCream; }
QListView::item:selected, QListWidget::item:selected { background: @lightGold; color: @onLightGold; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 0px; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0px; }
QScrollBar::handle:vertical { background: @scrollHandle; min-height: 28px; border-radius: 3px; margin: 2px 3px; }
QScrollBar::handle:horizontal { background: @scrollHandle; min-width: 28px; border-radius: 3px; margin: 3px 2px; }
QScrollBar::handle:hover { background: @gold; }
QScrollBar::handle:pressed { background: @goldDown; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QCheckBox, QRadioButton { spacing: 7px; color: @labelText; background: transparent; }
QCheckBox:disabled, QRadioButton:disabled { color: @labelOffText; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid @indicatorBorder; border-radius: 3px; background: #ffffff; }
QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid @indicatorBorder; border-radius: 8px; background: #ffffff; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: @gold; }
QCheckBox::indicator:checked { background: @gold; border-color: @gold; image: url(:/skin/art/check.svg); }
QRadioButton::indicator:checked { border-color: @gold; background: qradialgradient(cx:0.5, cy:0.5, radius:0.5,
  fx:0.5, fy:0.5, stop:0 @gold, stop:0.45 @gold, stop:0.55 #ffffff, stop:1 #ffffff); }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: #eeeeee; border-color: #c8c8c8; }
QToolTip { background: #2e2e2e; color: #ffffff; border: 1px solid #5c5850; padding: 4px 6px; }
)";

// Every @name that has no entry in Colors stays in the sheet as literal text. Both branches of
// SkinStyleSheet give an entry for each name that the template uses.
QString FillSheet(const QHash<QString, QColor> &Colors)
{
    QString Sheet = QString::fromLatin1(SheetTemplate);
    // Longest names first, so that "@gold" never eats the start of "@goldDown".
    QStringList Names = Colors.keys();
    // If "@gold" were replaced first, "@goldDown" would become "#rrggbbDown". Names of equal
    // length can only overlap when they are the same name, so their order among themselves does
    // not matter.
    std::sort(Names.begin(), Names.end(), [](const QString &A, const QString &B) { return A.size() > B.size(); });
    for (const QString &N : Names)
        Sheet.replace(QLatin1Char('@') + N, Css(Colors.value(N)));
    return Sheet;
}

} // namespace

QString SkinStyleSheet(bool Tinted)
{
    using namespace SkinChrome;
    // The untinted dialog sheet always uses the base colours, even when a theme table exists. The
    // tinted sheet also uses them while no table exists.
    const bool Table = Tinted && GlobalColors;
    const QColor Gold = Table ? ThemeColor(ListCaption) : TGlobalColors::BaseColor(ListCaption);
    const QColor LightGold = Table ? ThemeColor(OptionsBkgnd) : TGlobalColors::BaseColor(OptionsBkgnd);
    const QColor Cream = Table ? SkinWindowColor() : QColor::fromRgba(TGlobalColors::BaseWindowColor);
    const QColor Ink(46, 46, 46);

    QHash<QString, QColor> C;
    C[QStringLiteral("gold")] = Gold;
    // White is kept while it reaches 4.5:1 on the gold. White is a grey, so otherwise TextColorOn
    // falls back to dark charcoal, white or black, whichever reads best.
    C[QStringLiteral("onGold")] = TextColorOn(Gold, Qt::white);
    C[QStringLiteral("goldDown")] = Darker10(Gold);
    C[QStringLiteral("lightGold")] = LightGold;
    // Ink is grey, so on a light gold too pale for it the choice goes to the fallback charcoal,
    // white or black and not to a darkened Ink.
    C[QStringLiteral("onLightGold")] = TextColorOn(LightGold, Ink);
    C[QStringLiteral("lightGoldHot")] = Lighter10(LightGold);
    // Each hot and pressed plate gets its own readable text colour, because Lighter10 and Darker10
    // can move the background across the contrast threshold.
    C[QStringLiteral("onLightGoldHot")] = TextColorOn(Lighter10(LightGold), Ink);
    C[QStringLiteral("lightGoldDown")] = Darker10(LightGold);
    C[QStringLiteral("onLightGoldDown")] = TextColorOn(Darker10(LightGold), Ink);
    C[QStringLiteral("cream")] = Cream;
    C[QStringLiteral("onCream")] = TextColorOn(Cream, Charcoal);
    C[QStringLiteral("chrome")] = Caption;
    C[QStringLiteral("chromePanel")] = Panel;
    C[QStringLiteral("chromeText")] = DimText;
    C[QStringLiteral("hairline")] = Hairline;
    C[QStringLiteral("text")] = Ink;
    C[QStringLiteral("editText")] = Ink;
    // The scroll handle is a light grey on the white lists of the main window and a darker grey on
    // the dark dialog chrome.
    C[QStringLiteral("scrollHandle")] = Tinted ? QColor(196, 192, 184) : QColor(120, 115, 106);
    C[QStringLiteral("indicatorBorder")] = QColor(152, 152, 152);
    // Both branches set the same fourteen names, so whichever sheet is built, no @name of the
    // template is left unfilled.
    if (Tinted) {
        // Light content of the main window.
        C[QStringLiteral("button")] = Qt::white;
        C[QStringLiteral("buttonText")] = TextColorOn(Qt::white, Charcoal);
        C[QStringLiteral("buttonBorder")] = Hairline;
        C[QStringLiteral("buttonHot")] = Cream;
        C[QStringLiteral("buttonHotText")] = TextColorOn(Cream, Charcoal);
        C[QStringLiteral("buttonDown")] = Darker10(Cream);
        C[QStringLiteral("buttonDownText")] = TextColorOn(Darker10(Cream), Ink);
        C[QStringLiteral("buttonOff")] = QColor(245, 245, 245);
        C[QStringLiteral("buttonOffText")] = QColor(160, 160, 160);
        C[QStringLiteral("buttonOffBorder")] = QColor(222, 222, 222);
        C[QStringLiteral("editBorder")] = Hairline;
        C[QStringLiteral("editOff")] = QColor(245, 245, 245);
        C[QStringLiteral("labelText")] = TextColorOn(Cream, Charcoal);
        C[QStringLiteral("labelOffText")] = QColor(160, 160, 160);
    } else {
        // Dark dialog chrome.
        C[QStringLiteral("button")] = Panel;
        C[QStringLiteral("buttonText")] = Text;
        C[QStringLiteral("buttonBorder")] = Line;
        C[QStringLiteral("buttonHot")] = Lighter10(Panel);
        C[QStringLiteral("buttonHotText")] = Text;
        C[QStringLiteral("buttonDown")] = Darker10(Panel);
        C[QStringLiteral("buttonDownText")] = Text;
        C[QStringLiteral("buttonOff")] = Dialog;
        C[QStringLiteral("buttonOffText")] = QColor(130, 126, 118);
        C[QStringLiteral("buttonOffBorder")] = Line;
        C[QStringLiteral("editBorder")] = Line;
        C[QStringLiteral("editOff")] = QColor(200, 200, 200);
        C[QStringLiteral("labelText")] = QColor(230, 230, 230);
        C[QStringLiteral("labelOffText")] = QColor(140, 136, 128);
    }
    // The substitution runs before the dialog-only rule is appended, so that rule must use literal
    // colours and no @names.
    QString Sheet = FillSheet(C);
    // Only the dialog sheet forces light label text on a transparent background, to suit the dark
    // chrome. Main-window labels keep their own colours.
    if (!Tinted)
        Sheet += QStringLiteral("QLabel { color: #e6e6e6; background: transparent; }\n");
    return Sheet;
}

// Each name maps to ":/skin/art/<name>.svg", the path that SkinPixmap renders from.
QStringList SkinArtNames()
{
    return {QStringLiteral("caption_minimize"),
            QStringLiteral("caption_tray"),
            QStringLiteral("caption_close"),
            QStringLiteral("step_add"),
            QStringLiteral("step_edit"),
            QStringLiteral("step_convert"),
            QStringLiteral("add_files"),
            QStringLiteral("remove"),
            QStringLiteral("size"),
            QStringLiteral("time"),
            QStringLiteral("favorites"),
            QStringLiteral("program"),
            QStringLiteral("check"),
            QStringLiteral("chevron_down"),
            QStringLiteral("chevron_right")};
}

// An empty Size or an unreadable picture gives a null pixmap, and nothing is cached for it, so a
// later call tries again.
QPixmap SkinPixmap(const QString &Name, const QSize &Size, TArtState State, const QColor &Color, qreal Dpr, bool Tinted)
{
    if (Size.isEmpty())
        return {};
    // With no application object the ratio falls back to 1.0.
    if (Dpr <= 0)
        Dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // -1 means no hue replacement, and it also keeps untinted and tinted renders under different
    // cache keys.
    const int Hue = Tinted && SkinData ? SkinData->Hue() : -1;
    // The key holds every input that changes the pixels, including the hue, so a theme change
    // leads to new keys instead of stale pictures. ChangePngColor reads only the hue, so
    // saturation need not be part of the key. An invalid Color is written as "-".
    const QString Key = QStringLiteral("skinart/%1/%2x%3/%4/%5/%6/%7")
                            .arg(Name)
                            .arg(Size.width())
                            .arg(Size.height())
                            .arg(int(State))
                            .arg(Color.isValid() ? QString::number(Color.rgba(), 16) : QStringLiteral("-"))
                            .arg(Dpr)
                            .arg(Hue);
    QPixmap Cached;
    if (QPixmapCache::find(Key, &Cached))
        return Cached;

    QSvgRenderer Svg(QStringLiteral(":/skin/art/%1.svg").arg(Name));
    if (!Svg.isValid())
        return {};
    // The image is sized in device pixels: 24 x 24 logical at Dpr 1.5 gives 36 x 36.
    const QSize Device(qRound(Size.width() * Dpr), qRound(Size.height() * Dpr));
    // The image is premultiplied while QPainter draws into it, and converted to a plain format
    // below before pixels are edited.
    QImage Img(Device, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    {
        QPainter P(&Img);
        P.setRenderHint(QPainter::Antialiasing);
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        // Pressed shifts the drawing down by Dpr device pixels, which is one logical pixel. The
        // bottom row falls off the image edge.
        const qreal Down = State == TArtState::Pressed ? Dpr : 0;
        Svg.render(&P, QRectF(0, Down, Device.width(), Device.height()));
        if (Color.isValid()) {
            // SourceIn keeps each pixel's alpha and replaces its colour, so a one-colour picture
            // takes Color with its antialiased edges intact.
            P.setCompositionMode(QPainter::CompositionMode_SourceIn);
            P.fillRect(Img.rect(), Color);
        }
    }
    // Non-premultiplied pixels let the channel arithmetic below and in ChangePngColor work on the
    // true colour values.
    Img = Img.convertToFormat(QImage::Format_ARGB32);
    if (State != TArtState::Normal) {
        for (int Y = 0; Y < Img.height(); ++Y) {
            auto *Line = reinterpret_cast<QRgb *>(Img.scanLine(Y));
            for (int X = 0; X < Img.width(); ++X) {
                const QRgb Px = Line[X];
                // fromRgb drops the alpha, so it is read separately and put back afterwards.
                QColor C = QColor::fromRgb(Px);
                int A = qAlpha(Px);
                if (State == TArtState::Hot)
                    C = Lighter10(C);
                else if (State == TArtState::Pressed)
                    C = Darker10(C);
                else
                    A = A * 2 / 5;
                Line[X] = qRgba(C.red(), C.green(), C.blue(), A);
            }
        }
    }
    // The hue is replaced after the state change, so hot and pressed variants follow the theme
    // too. A Hue of 0 or more implies that SkinData is non-null.
    if (Hue >= 0)
        SkinData->ChangePngColor(Img);
    QPixmap Pm = QPixmap::fromImage(Img);
    // With the ratio set, painters draw the pixmap at its logical Size.
    Pm.setDevicePixelRatio(Dpr);
    // QPixmapCache may evict entries under its size limit; an evicted picture is simply rendered
    // again on the next call.
    QPixmapCache::insert(Key, Pm);
    return Pm;
}

QIcon SkinIcon(const QString &Name, const QSize &Size, const QColor &Color, bool Tinted)
{
    QIcon Icon;
    // Each of the three modes gets a 1x and a 2x pixmap, six renders in all, each cached by
    // SkinPixmap. Pressed has no icon mode and is not added.
    for (qreal Dpr : {1.0, 2.0}) {
        Icon.addPixmap(SkinPixmap(Name, Size, TArtState::Normal, Color, Dpr, Tinted), QIcon::Normal);
        Icon.addPixmap(SkinPixmap(Name, Size, TArtState::Hot, Color, Dpr, Tinted), QIcon::Active);
        Icon.addPixmap(SkinPixmap(Name, Size, TArtState::Disabled, Color, Dpr, Tinted), QIcon::Disabled);
    }
    return Icon;
}
