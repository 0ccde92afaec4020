// Renders the skinned chrome, the dialogs and the artwork into PNG files for a look by eye:
//   skin_preview <folder> [hue]
// Run with QT_QPA_PLATFORM=offscreen (and QT_SCALE_FACTOR=2 for the 2x pictures).
#include "skin/SettingsDlg.h"
#include "skin/SkinColors.h"
#include "skin/SkinFonts.h"
#include "skin/SkinForm.h"
#include "skin/SkinStyle.h"
#include "skin/dmSkin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

namespace {

// Shows the widget and handles pending events before grabbing it. A file that cannot be written is
// only reported on stderr, and the run goes on.
void Save(QWidget *W, const QString &Path)
{
    W->show();
    QApplication::processEvents();
    const QPixmap Pm = W->grab();
    if (!Pm.save(Path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Path));
}

// Lays out fixed-geometry widgets in the client area from top to bottom: a 22-pixel menu bar, a
// 98-pixel step bar, then rows of controls starting at Y 140, with Y moving down after each row.
void BuildSample(TSkinForm &Form)
{
    QWidget *C = Form.ClientArea();
    auto *Bar = new QMenuBar(C);
    Bar->setGeometry(0, 0, 800, 22);
    QMenu *Settings = Bar->addMenu(QStringLiteral("Settings"));
    // Main uses this object name with findChild to find the menu and grab it while open.
    Settings->setObjectName(QStringLiteral("SettingsMenu"));
    Settings->addAction(QStringLiteral("Output folder..."));
    Settings->addSeparator();
    QMenu *Sub = Settings->addMenu(QStringLiteral("Language"));
    for (const char *L : {"English", "Deutsch", "Français"}) {
        QAction *A = Sub->addAction(QString::fromUtf8(L));
        A->setCheckable(true);
        // Only "English" starts with 'E', so exactly one of the three languages is checked.
        A->setChecked(L[0] == 'E');
    }
    Settings->addAction(QStringLiteral("Disabled entry"))->setEnabled(false);
    Bar->addMenu(QStringLiteral("Language"));
    Bar->addMenu(QStringLiteral("Theme"));
    Bar->addMenu(QStringLiteral("&How to use"));
    Bar->addMenu(QStringLiteral("&About"));
    auto *Step = new QWidget(C);
    Step->setGeometry(0, 22, 800, 98);
    Step->setAutoFillBackground(true);
    QPalette Pal = Step->palette();
    Pal.setColor(QPalette::Window, SkinChrome::Bar);
    Step->setPalette(Pal);
    const char *Names[] = {"step_add", "step_edit", "step_convert"};
    const char *Captions[] = {"Add file", "Edit", "Convert"};
    for (int I = 0; I < 3; ++I) {
        auto *Icon = new QLabel(Step);
        // The first step is drawn in the ListCaption colour and the other two in grey 189.
        const QColor Ink = I == 0 ? GlobalColors->GetSrcByIndex(ListCaption) : QColor(189, 189, 189);
        Icon->setPixmap(SkinPixmap(QLatin1String(Names[I]), QSize(32, 32), TArtState::Normal, Ink));
        // Each icon is centred over its 49-pixel caption. For I = 1 the caption spans x 64 to 113,
        // and the icon spans 72 to 104.
        Icon->setGeometry(8 + I * 56 + 8, 40, 32, 32);
        auto *L = new QLabel(QLatin1String(Captions[I]), Step);
        L->setFont(SkinFont(QStringLiteral("Myriad Pro Semibold"), 12));
        L->setStyleSheet(QStringLiteral("color: %1")
                             .arg((I == 0 ? GlobalColors->GetByIndex(ListCaption) : QColor(189, 189, 189)).name()));
        L->setGeometry(8 + I * 56, 74, 49, 16);
        L->setAlignment(Qt::AlignCenter);
    }
    auto *Name = new QLabel(QStringLiteral("Tarsier Video Converter"), Step);
    Name->setFont(SkinFont(QStringLiteral("Myriad Pro Semibold"), 21));
    Name->setStyleSheet(QStringLiteral("color: #f6ab26"));
    Name->setGeometry(400, 44, 380, 30);
    int Y = 140;
    auto *Btn = new QPushButton(QStringLiteral("Open folder with converted files"), C);
    Btn->setGeometry(16, Y, 240, 27);
    auto *Def = new QPushButton(QStringLiteral("Add to Favorites"), C);
    Def->setDefault(true);
    Def->setIcon(SkinIcon(QStringLiteral("favorites"), QSize(16, 16), QColor(103, 100, 91)));
    Def->setGeometry(270, Y, 221, 27);
    auto *Off = new QPushButton(QStringLiteral("Disabled"), C);
    Off->setEnabled(false);
    Off->setGeometry(505, Y, 120, 27);
    Y += 44;
    auto *Edit = new QLineEdit(QStringLiteral("/home/user/Videos"), C);
    Edit->setGeometry(16, Y, 300, 26);
    auto *Combo = new QComboBox(C);
    Combo->addItems({QStringLiteral("H.264"), QStringLiteral("MPEG-4"), QStringLiteral("Xvid")});
    Combo->setGeometry(330, Y, 160, 26);
    Y += 44;
    auto *Chk = new QCheckBox(QStringLiteral("Deinterlace"), C);
    Chk->setChecked(true);
    Chk->setGeometry(16, Y, 140, 22);
    auto *Chk2 = new QCheckBox(QStringLiteral("Constant frame rate"), C);
    Chk2->setGeometry(160, Y, 180, 22);
    auto *R1 = new QRadioButton(QStringLiteral("Same as source"), C);
    R1->setChecked(true);
    R1->setGeometry(350, Y, 150, 22);
    auto *R2 = new QRadioButton(QStringLiteral("Custom"), C);
    R2->setGeometry(510, Y, 120, 22);
    Y += 40;
    auto *List = new QListWidget(C);
    for (int I = 0; I < 30; ++I)
        List->addItem(QStringLiteral("clip %1.mp4").arg(I + 1));
    List->setCurrentRow(2);
    List->setGeometry(16, Y, 300, 200);
    int X = 340;
    // Each art name gets two 24-pixel labels: the plain tint on top and the ListCaption tint 32
    // pixels below. Columns are 32 pixels apart from X 340. Icons land at 340, 372, up to 756, so
    // a row holds 14. The next X, 788, is past 760, so X returns to 340 and Y drops 72 pixels.
    for (const QString &N : SkinArtNames()) {
        auto *L = new QLabel(C);
        // These names get an invalid QColor instead of a tint in both labels.
        const bool Own =
            N == QLatin1String("program") || N == QLatin1String("check") || N.startsWith(QLatin1String("chevron"));
        L->setPixmap(SkinPixmap(N, QSize(24, 24), TArtState::Normal, Own ? QColor() : QColor(103, 100, 91)));
        L->setGeometry(X, Y, 24, 24);
        auto *Hot = new QLabel(C);
        Hot->setPixmap(
            SkinPixmap(N, QSize(24, 24), TArtState::Normal, Own ? QColor() : GlobalColors->GetSrcByIndex(ListCaption)));
        Hot->setGeometry(X, Y + 32, 24, 24);
        X += 32;
        if (X > 760) {
            X = 340;
            Y += 72;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    // With no arguments the folder is "skin-preview" and the hue is -1, which leaves the colours
    // alone. A non-numeric hue converts to 0 and is applied.
    const QString Dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("skin-preview");
    const int Hue = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : -1;
    QDir().mkpath(Dir);
    TSkinData Skin;
    if (Hue >= 0)
        Skin.ChangeColors(Hue, -1);
    // The tag goes into every file name, so hue 120 writes form-hue120.png, and runs with
    // different hues can share one folder.
    const QString Tag = Hue >= 0 ? QStringLiteral("-hue%1").arg(Hue) : QString();

    TSkinForm Form;
    Form.setWindowTitle(QStringLiteral("Tarsier Video Converter"));
    BuildSample(Form);
    Save(&Form, Dir + QStringLiteral("/form%1.png").arg(Tag));
    // The menu pops up 60 pixels below the form's origin. Events are handled so it is laid out,
    // and its first action is made active so the picture shows a highlighted entry. It is hidden
    // again before the dialogs.
    if (auto *Menu = Form.findChild<QMenu *>(QStringLiteral("SettingsMenu"))) {
        Menu->popup(Form.mapToGlobal(QPoint(0, 60)));
        QApplication::processEvents();
        Menu->setActiveAction(Menu->actions().first());
        Menu->grab().save(Dir + QStringLiteral("/menu%1.png").arg(Tag));
        Menu->hide();
    }

    TSettingsDialog Theme(&Form);
    Save(&Theme, Dir + QStringLiteral("/theme%1.png").arg(Tag));
    Theme.hide();

    const struct
    {
        TMsgKind Kind;
        const char *Text;
        const char *File;
    } Boxes[] = {
        {mkWarning, "Converting process is executing. Cancel it?", "warning"},
        {mkError, "Can not start Internet browser\rhttps://example.org/support/", "error"},
        {mkInformation, "New version is available!\rDo you want to download it?", "information"},
    };
    for (const auto &B : Boxes) {
        // The zero-delay timer fires only once an event loop turns, which here happens inside
        // SkinMessage while the box is up. The lambda then grabs the active modal widget and
        // closes it, so SkinMessage returns and the next box follows.
        QTimer::singleShot(0, [&] {
            QWidget *Box = QApplication::activeModalWidget();
            if (Box) {
                // Repaint draws the box at once, so the grab gets the finished picture.
                Box->repaint();
                Box->grab().save(Dir + QStringLiteral("/msg-%1%2.png").arg(QLatin1String(B.File), Tag));
                Box->close();
            }
        });
        // Error boxes get only an OK button; the others get OK and Cancel.
        SkinMessage(&Form, QString::fromUtf8(B.Text), B.Kind, B.Kind == mkError ? mbOK : mbOKCancel);
    }
    // App.exec is never entered: the program ends once the last picture is written.
    return 0;
}
