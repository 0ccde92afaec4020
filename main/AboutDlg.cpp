/*
 * Builds the About dialog and the main window's help and version-check actions. The dialog lays
 * out its labels with fixed geometry, and Retranslate writes every text from its state.
 * Retranslate runs again when the language changes, when the hardware encoder tests report, when
 * the version check answers through ShowAnswer, and when the yt-dlp version comes back from a pool
 * thread. InstallAboutMenu sets three callbacks on the main window: one opens the dialog, one runs
 * a separate version check that answers by message box, and one opens the help. HelpPage and
 * VersionAnswerText are shared by the dialog and those callbacks.
 */
#include "main/AboutDlg.h"

#include "core/FileUtils.h"
#include "engine/HardwareEncoders.h"

#include "main/Languages.h"
#include "main/MainForm.h"
#include "main/YtDlpLine.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"
#include "webvideo/YtDlp.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QUrl>

#include <exception>

namespace {

// Caption colour of the program name.
const QColor CaptionColor(246, 171, 38);
// Colour of the version line while checking, and for any answer that is not voNewer.
const QColor NewVersionColor(152, 198, 254);
// Colour of the version line once a newer version is known; ShowAnswer switches between this
// colour and NewVersionColor.
const QColor NewerColor(255, 230, 0);

// Makes a label that is owned by Parent. PlainText shows any text literally, never as rich text.
QLabel *MakeLabel(QWidget *Parent, const QFont &Font, const QColor &Color, const QRect &Geometry)
{
    auto *L = new QLabel(Parent);
    L->setTextFormat(Qt::PlainText);
    L->setFont(Font);
    QPalette P = L->palette();
    P.setColor(QPalette::WindowText, Color);
    L->setPalette(P);
    L->setGeometry(Geometry);
    return L;
}

// Replaces only the text colour and keeps the rest of the label's palette.
void SetColor(QLabel *L, const QColor &Color)
{
    QPalette P = L->palette();
    P.setColor(QPalette::WindowText, Color);
    L->setPalette(P);
}

// The date of the program file, in the short date format of the interface; empty when unknown.
QString BuildDate()
{
    const QFileInfo Info(QCoreApplication::applicationFilePath());
    const QDateTime Modified = Info.exists() ? Info.lastModified() : QDateTime();
    // The modification time of the program file, written in the current default locale.
    return Modified.isValid() ? QLocale().toString(Modified.date(), QLocale::ShortFormat) : QString();
}

} // namespace

// Tries the full code, then the part before "_", then "en". It returns the first page whose code
// passes Valid and that exists as a file. For example, "pt_BR" tries help/pt_BR.html, then
// help/pt.html, then help/en.html.
QString HelpPage(const QString &ProgramDir, const QString &Language)
{
    const QString Part = Language.section(QLatin1Char('_'), 0, 0);
    for (const QString &Code : {Language, Part, QStringLiteral("en")}) {
        // Codes are made of letters and "_" only, so a stored code cannot name another file.
        static const QRegularExpression Valid(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z0-9]{2,3})?$"));
        const QString Page =
            IncludeTrailingSlash(ProgramDir) + QStringLiteral("help/") + Code + QStringLiteral(".html");
        // A code that fails the pattern is skipped even when a file with that name exists.
        if (Valid.match(Code).hasMatch() && QFileInfo(Page).isFile())
            return Page;
    }
    // Empty when none of the three candidates exists; the How-to-use callback then opens nothing.
    return QString();
}

// voFailed, and any outcome not listed, falls through to the failure text.
QString VersionAnswerText(const TVersionAnswer &Answer)
{
    switch (Answer.Outcome) {
    case TVersionAnswer::voNewer:
        // The site's version is checked to be a version before it gets here.
        return Answer.Version.isEmpty() ? TranslateText("New version is available!")
                                        : TranslateText("Version %1 is available!").arg(Answer.Version);
    case TVersionAnswer::voUpToDate:
        return TranslateText("You are using the latest version!");
    case TVersionAnswer::voFailed:
        break;
    }
    return TranslateText("Could not check for a new version.");
}

// Widgets are created first because Retranslate sets text on each of them. Only after that do the
// version check and the yt-dlp read start, and both answer later.
TAboutDialog::TAboutDialog(QWidget *Parent, std::function<void(const QString &)> OpenURL)
    : TSkinDialog(Parent, QSize(Width, Height)), FOpenURL(std::move(OpenURL))
{
    setObjectName(QStringLiteral("AboutDialog"));
    // 240/255 gives about 94% opacity.
    setWindowOpacity(240.0 / 255.0);
    QWidget *Client = ClientArea();

    auto *pnBkgnd = new QWidget(Client);
    pnBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    // Centres the 437-pixel-wide panel: x = (Width - 437) / 2.
    pnBkgnd->setGeometry((Width - 437) / 2, 16, 437, 149);
    pnBkgnd->setStyleSheet(QStringLiteral("#pnBkgnd { background: rgba(255, 255, 255, 28); border-radius: 10px; }"));
    pnBkgnd->setAttribute(Qt::WA_StyledBackground);

    auto *img1 = new QLabel(pnBkgnd);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setGeometry(16, 16, 64, 64);
    QPixmap Picture(64 * 2, 64 * 2); // sharp on doubled pixel density too
    Picture.fill(Qt::transparent);
    {
        QSvgRenderer Svg(QStringLiteral(":/skin/art/program.svg"));
        QPainter P(&Picture);
        Svg.render(&P);
    }
    // A ratio of 2 makes the 128-pixel picture fill the 64×64 logical label.
    Picture.setDevicePixelRatio(2.0);
    img1->setPixmap(Picture);

    QFont CaptionFont = SkinFont(21, true);
    CaptionFont.setBold(true);
    lbCaption = MakeLabel(pnBkgnd, CaptionFont, CaptionColor, QRect(96, 14, 330, 32));
    lbCaption->setText(QStringLiteral("TARSIER Video Converter"));
    // A shadow with zero offset and a blur of 6 acts as a grey glow around the caption. The label
    // owns it.
    auto *Glow = new QGraphicsDropShadowEffect(lbCaption);
    Glow->setColor(QColor(128, 128, 128));
    Glow->setBlurRadius(6);
    Glow->setOffset(0, 0);
    lbCaption->setGraphicsEffect(Glow);

    const QFont Plain = SkinFont(13);
    lbBuildCaption = MakeLabel(pnBkgnd, Plain, Qt::white, QRect(96, 50, 80, 20));
    lbBuild = MakeLabel(pnBkgnd, Plain, Qt::white, QRect(180, 50, 240, 20));
    lbBuild->setText(ProgramVersion());
    lbDateCaption = MakeLabel(pnBkgnd, Plain, Qt::white, QRect(96, 70, 80, 20));
    lbDate = MakeLabel(pnBkgnd, Plain, Qt::white, QRect(180, 70, 240, 20));
    lbDate->setText(BuildDate());
    // The yt-dlp that web addresses go through: it changes apart from the program.
    lbYtDlpCaption = MakeLabel(pnBkgnd, Plain, Qt::white, QRect(96, 90, 80, 20));
    lbYtDlpCaption->setText(QStringLiteral("yt-dlp:"));
    lbYtDlp = MakeLabel(pnBkgnd, Plain, Qt::white, QRect(180, 90, 240, 20));
    lbYtDlp->setObjectName(QStringLiteral("lbYtDlp"));

    QFont Bold = SkinFont(13, true);
    Bold.setBold(true);
    lbNewVersion = MakeLabel(pnBkgnd, Bold, NewVersionColor, QRect(96, 116, 330, 22));
    lbNewVersion->setObjectName(QStringLiteral("lbNewVersion"));
    // Lets eventFilter underline the line on hover and open the download page on click.
    lbNewVersion->installEventFilter(this);
    lbNewVersion->setContextMenuPolicy(Qt::CustomContextMenu);

    lbHardware = MakeLabel(Client, SkinFont(12), Qt::white, QRect(24, 172, Width - 48, 18));
    lbHardware->setObjectName(QStringLiteral("lbHardware"));
    // The hardware line reads "being tested..." until the tests report; this reconnect refreshes
    // it.
    connect(&THardwareEncoderNews::Instance(), &THardwareEncoderNews::Tested, this, &TAboutDialog::Retranslate);
    lbFFMpeg = MakeLabel(Client, SkinFont(9), QColor(200, 200, 200), QRect(24, 196, Width - 48, 110));
    lbFFMpeg->setObjectName(QStringLiteral("lbFFMpeg"));
    lbFFMpeg->setWordWrap(true);
    lbFFMpeg->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    bnOk = new QPushButton(Client);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->setDefault(true);
    bnOk->setGeometry((Width - 90) / 2, Height - 42, 90, 28);
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);

    // A one-item menu whose text is set in Retranslate. It pops up only after a voNewer answer
    // (see the lambda below).
    pmNewVersion = new QMenu(this);
    miCopyURL = pmNewVersion->addAction(QString());
    connect(miCopyURL, &QAction::triggered, this, &TAboutDialog::CopyURL);
    connect(lbNewVersion, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        if (FAnswered && FAnswer.Outcome == TVersionAnswer::voNewer)
            pmNewVersion->popup(lbNewVersion->mapToGlobal(Pos));
    });

    connect(&SkinHub(), &TSkinHub::languageChanged, this, &TAboutDialog::Retranslate);
    Retranslate();

    // Child of the dialog, so it is deleted when the dialog closes. It is connected before Start
    // so that even an answer emitted during Start reaches ShowAnswer.
    FCheck = new TVersionCheck(this);
    connect(FCheck, &TVersionCheck::Finished, this, &TAboutDialog::ShowAnswer);
    FCheck->Start();
    ReadYtDlpVersion();
}

void TAboutDialog::ReadYtDlpVersion()
{
    // Running yt-dlp takes a moment: on a pool thread, the answer queued back to the dialog (or
    // dropped when it has closed by then).
    QPointer<TAboutDialog> Self(this);
    // Any failure to find or run yt-dlp leaves Version empty, which the label shows as "not
    // installed".
    HelperPool()->start([Self] {
        QString Version;
        try {
            const QString Program = FindYtDlp();
            Version = Program.isEmpty() ? QString() : YtDlpVersion(Program);
        } catch (...) {
            Version.clear();
        }
        // Without an application object there is no main thread left to deliver the result to.
        if (!QCoreApplication::instance())
            return;
        // The queued functor runs on the application's thread. Self is checked there because the
        // dialog may have been deleted (WA_DeleteOnClose) while yt-dlp ran.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Self, Version] {
                if (!Self)
                    return;
                Self->FYtDlpVersion = Version;
                Self->FYtDlpRead = true;
                Self->Retranslate();
                // Emitted only after the label already shows the version.
                emit Self->YtDlpRead();
            },
            Qt::QueuedConnection);
    });
}

// The download URL is replaced only when a newer version comes with a distribution path. The
// colour and the hand cursor mark the line as clickable only in that case.
void TAboutDialog::ShowAnswer(const TVersionAnswer &Answer)
{
    FAnswer = Answer;
    FAnswered = true;
    if (Answer.Outcome == TVersionAnswer::voNewer && !Answer.DistrPath.isEmpty())
        SetDownloadURL(Answer.DistrPath);
    const bool Newer = Answer.Outcome == TVersionAnswer::voNewer;
    SetColor(lbNewVersion, Newer ? NewerColor : NewVersionColor);
    lbNewVersion->setCursor(Newer ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Retranslate();
}

// Copies whatever DownloadURL holds now, including any path set by ShowAnswer.
void TAboutDialog::CopyURL()
{
    QGuiApplication::clipboard()->setText(DownloadURL());
}

// Rebuilds every text from FAnswered, FAnswer, FYtDlpRead, FYtDlpVersion and the encoder test
// state, so it can run any number of times. The yt-dlp line has three states: "..." until read,
// "not installed" when empty, otherwise the version.
void TAboutDialog::Retranslate()
{
    setWindowTitle(QStringLiteral("Tarsier Video Converter"));
    lbBuildCaption->setText(TranslateText("Build:"));
    lbDateCaption->setText(TranslateText("Date:"));
    lbNewVersion->setText(FAnswered ? VersionAnswerText(FAnswer) : TranslateText("Checking for a new version..."));
    lbYtDlp->setText(!FYtDlpRead               ? QStringLiteral("...")
                     : FYtDlpVersion.isEmpty() ? TranslateText("not installed")
                                               : FYtDlpVersion);
    QStringList Hardware;
    for (const THardwareEncoder &Encoder : PassedHardwareEncoders(false))
        Hardware << Encoder.Name;
    lbHardware->setText(!HardwareEncoderTestDone() ? TranslateText("Hardware encoders: being tested...")
                        : Hardware.isEmpty()
                            ? TranslateText("Hardware encoders: none")
                            : TranslateText("Hardware encoders: %1").arg(Hardware.join(QStringLiteral(", "))));
    lbFFMpeg->setText(TranslateText(
        "This program converts with the system's FFmpeg (https://ffmpeg.org), run through the program's own "
        "encoder front ends; FFmpeg is licensed under the GNU LGPL version 2.1 or later, or the GNU GPL version 2 "
        "or later, depending on how it was built. It reads media information with MediaInfo "
        "(https://mediaarea.net/MediaInfo, BSD 2-Clause licence) and is built with Qt (https://www.qt.io, "
        "GNU LGPL version 3), Boost (https://www.boost.org, Boost Software License 1.0) and libcurl "
        "(https://curl.se, curl licence)."));
    bnOk->setText(TranslateText("&OK"));
    miCopyURL->setText(TranslateText("Copy URL"));
}

// Acts only on lbNewVersion after a voNewer answer; every other event goes to the base class. An
// exception from these handlers is shown as an error message instead of leaving the event loop.
bool TAboutDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lbNewVersion && FAnswered && FAnswer.Outcome == TVersionAnswer::voNewer) {
        try {
            QFont F = lbNewVersion->font();
            switch (Event->type()) {
            case QEvent::Enter:
                F.setUnderline(true);
                lbNewVersion->setFont(F);
                break;
            case QEvent::Leave:
                F.setUnderline(false);
                lbNewVersion->setFont(F);
                break;
            case QEvent::MouseButtonRelease: {
                const QString URL = DownloadURL();
                if (FOpenURL && IsWebAddress(URL))
                    FOpenURL(URL);
                // The release is consumed even when the URL is not a web address or no opener was
                // given.
                return true;
            }
            default:
                break;
            }
        } catch (const std::exception &E) {
            SkinMessage(this, QString::fromUtf8(E.what()), mkError);
        }
    }
    return TSkinDialog::eventFilter(Watched, Event);
}

// Each callback holds a QPointer to the window and does nothing once the window is gone.
void InstallAboutMenu(TMainForm &Window, std::function<void(const QString &)> OpenURL)
{
    QPointer<TMainForm> Guard(&Window);
    Window.OnAboutDialog = [Guard, OpenURL] {
        if (!Guard)
            return;
        // Deleted when closed; the check stops with it.
        auto *Dialog = new TAboutDialog(Guard, OpenURL);
        Dialog->setAttribute(Qt::WA_DeleteOnClose);
        Dialog->open();
    };
    // This check belongs to the window, not to any dialog, and reports only through message boxes.
    auto *Check = new TVersionCheck(&Window);
    QObject::connect(Check, &TVersionCheck::Finished, &Window, [Guard, OpenURL](const TVersionAnswer &Answer) {
        if (!Guard)
            return;
        try {
            // Up-to-date and failed answers are only reported; there is nothing to download.
            if (Answer.Outcome != TVersionAnswer::voNewer) {
                SkinMessage(Guard, VersionAnswerText(Answer), mkInformation);
                return;
            }
            if (!Answer.DistrPath.isEmpty())
                SetDownloadURL(Answer.DistrPath);
            const QString URL = DownloadURL();
            // The page opens only on OK, when the URL is a web address and an opener was given.
            if (SkinMessage(
                    Guard, VersionAnswerText(Answer) + QLatin1Char('\r') + TranslateText("Do you want to download it?"),
                    mkInformation, mbOKCancel) == mrOk &&
                IsWebAddress(URL) && OpenURL)
                OpenURL(URL);
        } catch (const std::exception &E) {
            SkinMessage(Guard, QString::fromUtf8(E.what()), mkError);
        }
    });
    // Every menu call starts the same check object again.
    Window.OnCheckNewVersion = [Check] { Check->Start(); };
    // Prefers the vendor site's support page for the language part, e.g. Site + "/pt/support/" for
    // "pt_BR". Without a site it falls back to the local help page as a file URL. With no
    // Languages object the language is "en".
    Window.OnHowToUse = [OpenURL] {
        const QString Language = Languages() ? Languages()->Current() : QStringLiteral("en");
        const QString Site = VendorSite();
        if (!Site.isEmpty()) {
            OpenURL(Site + QLatin1Char('/') + Language.section(QLatin1Char('_'), 0, 0) + QStringLiteral("/support/"));
            return;
        }
        const QString Page = HelpPage(GetAppFolder(), Language);
        if (!Page.isEmpty())
            OpenURL(QUrl::fromLocalFile(Page).toString());
    };
}
