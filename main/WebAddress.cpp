/*
 * Lets the user add web page addresses to the video list, from a dialog, the clipboard or a drop,
 * and checks a list against web or file targets. IsWebPageAddress and WebAddressesOf decide what
 * counts as an address. TWebAddressInput adds a menu item and a button beside the file area's add
 * button, turns accepted addresses into store rows with a globe thumbnail, and reads titles on the
 * helper pool. TWebAddressDialog asks for one address and reads it through the list reader on the
 * helper pool; for a playlist it lets the user tick videos. Results of pool work come back through
 * queued calls on the application object. They are dropped when the receiver is gone or the read
 * was cancelled.
 */
#include "main/WebAddress.h"

#include "engine/VideoProp.h"
#include "files/MemData.h"
#include "main/FileArea.h"
#include "main/Languages.h"
#include "main/YtDlpLine.h"
#include "project/dmVideo.h"
#include "skin/SkinForm.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"
#include "videostore/VideoFileStore.h"
#include "views/FilmView.h"
#include "webvideo/WebSubtitles.h"
#include "webvideo/YtDlp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The same limit as a download's page read: a title that takes longer is not worth waiting for.
constexpr int TitleTimeoutMs = 30000;

// Compared without regard to case, so "HTTPS" passes.
bool IsHttpScheme(const QString &Scheme)
{
    return Scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           Scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString NotAnAddressMessage(const QString &Text)
{
    // The shown text is trimmed and cut to 200 characters plus "...", so a long paste stays
    // readable in the message.
    QString Shown = Text.trimmed();
    if (Shown.size() > 200)
        Shown = Shown.left(200) + QStringLiteral("...");
    return TranslateText("\"%1\" is not a web address. Only addresses beginning with http:// or https:// can be added.")
        .arg(Shown);
}

} // namespace

bool IsWebPageAddress(const QString &Text)
{
    const QString Address = Text.trimmed();
    // A ">" is refused, because list entries use it to join an address and its title (see
    // TitledAddressEntry and WebTargetMismatch).
    if (Address.isEmpty() || Address.contains(u'>'))
        return false;
    for (const QChar C : Address)
        if (C.isSpace() || C.category() == QChar::Other_Control)
            return false;
    const QUrl Url(Address, QUrl::StrictMode);
    return Url.isValid() && IsHttpScheme(Url.scheme()) && !Url.host().isEmpty();
}

QStringList WebAddressesOf(const QMimeData *Mime)
{
    if (!Mime)
        return {};
    QStringList Found;
    // All or nothing: one URL that is not a web page address, such as a local file, empties the
    // whole result.
    if (Mime->hasUrls()) {
        for (const QUrl &Url : Mime->urls()) {
            const QString Text = Url.toString(QUrl::FullyEncoded);
            if (!IsWebPageAddress(Text))
                return {};
            Found.append(Text);
        }
        return Found;
    }
    if (!Mime->hasText())
        return {};
    // Plain text is read line by line, skipping blank lines. Again, a single line that is not an
    // address empties the result.
    for (const QString &Line : Mime->text().split(u'\n')) {
        const QString Text = Line.trimmed();
        if (Text.isEmpty())
            continue;
        if (!IsWebPageAddress(Text))
            return {};
        Found.append(Text);
    }
    return Found;
}

bool CarriesNonFileText(const QMimeData *Mime)
{
    if (!Mime)
        return false;
    // Dragged URLs count as non-file text only when none of them is a local file; an empty URL
    // list does not count.
    if (Mime->hasUrls()) {
        for (const QUrl &Url : Mime->urls())
            if (Url.isLocalFile())
                return false;
        return !Mime->urls().isEmpty();
    }
    return Mime->hasText() && !Mime->text().trimmed().isEmpty();
}

QString WebTargetMismatch(bool WebTarget, const QStringList &Sources, bool AddressesToo)
{
    for (const QString &Source : Sources) {
        // A source may carry a title after ">", so only the part before it is tested.
        const bool Address = IsWebPageAddress(Source.section(u'>', 0, 0));
        // Returns the message for the first source that does not suit the target. With
        // AddressesToo, a file target accepts addresses as well and nothing is reported for them.
        if (WebTarget && !Address)
            return TranslateText("\"%1\" is a file on this computer: the web video targets convert only web "
                                 "addresses. Choose another target or remove the file from the list.")
                .arg(Source);
        if (!WebTarget && !AddressesToo && Address)
            return TranslateText("\"%1\" is a web address: convert it with a web video target, or remove it from the "
                                 "list.")
                .arg(Source.section(u'>', 0, 0).trimmed());
    }
    return {};
}

QString TitledAddressEntry(const QString &Address, const QString &Title)
{
    QString Name;
    qsizetype Bytes = 0;
    // The title is simplified first, so runs of whitespace become one space and line breaks become
    // spaces.
    const QList<uint> Characters = Title.simplified().toUcs4();
    for (const uint C : Characters) {
        QString Piece = QString::fromUcs4(reinterpret_cast<const char32_t *>(&C), 1);
        // C0 and C1 control characters are dropped. A ">" would read as the entry's separator, so
        // it and both kinds of slash become "_".
        if (C < 0x20 || (C >= 0x7f && C < 0xa0))
            continue;
        if (C == u'>' || C == u'/' || C == u'\\')
            Piece = QStringLiteral("_");
        const qsizetype Size = Piece.toUtf8().size();
        // Characters are added while the UTF-8 size stays within TitleNameBytes. The first
        // character that would exceed it ends the name, so a multi-byte character is never split.
        if (Bytes + Size > TitleNameBytes)
            break;
        Name += Piece;
        Bytes += Size;
    }
    Name = Name.trimmed();
    // A title that ends up empty, for example one of only control characters, gives the bare
    // address; otherwise the entry reads "address > Title".
    if (Name.isEmpty())
        return Address;
    return Address + QStringLiteral(" > ") + Name;
}

QImage WebAddressPicture()
{
    // A flat ThumbnailSize square, RGB32 with no alpha, with a globe inset by about 10 px on each
    // side.
    QImage Picture(ThumbnailSize, ThumbnailSize, QImage::Format_RGB32);
    Picture.fill(QColor(232, 240, 250));
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing, true);
    const QRectF Globe(10.5, 10.5, ThumbnailSize - 21, ThumbnailSize - 21);
    P.setBrush(QColor(120, 170, 225));
    P.setPen(QPen(QColor(40, 90, 160), 2));
    P.drawEllipse(Globe);
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(QColor(245, 250, 255), 1.5));
    // Meridians and parallels.
    P.drawEllipse(Globe.adjusted(Globe.width() * 0.3, 0, -Globe.width() * 0.3, 0));
    P.drawLine(QPointF(Globe.center().x(), Globe.top()), QPointF(Globe.center().x(), Globe.bottom()));
    P.drawLine(QPointF(Globe.left(), Globe.center().y()), QPointF(Globe.right(), Globe.center().y()));
    // The two parallels sit a quarter of the globe's height from its top and bottom, 4 px shorter
    // than the globe at each end.
    const qreal Inset = Globe.height() * 0.25;
    P.drawLine(QPointF(Globe.left() + 4, Globe.top() + Inset), QPointF(Globe.right() - 4, Globe.top() + Inset));
    P.drawLine(QPointF(Globe.left() + 4, Globe.bottom() - Inset), QPointF(Globe.right() - 4, Globe.bottom() - Inset));
    return Picture;
}

// ---------------------------------------------------------------------------------------------

QString WebListLine(const TYtDlpPlaylistEntry &Entry)
{
    // The title, or the address when there is no title, plus the rounded duration. A negative
    // duration means unknown and adds nothing. For example, 3725.4 s gives "1:02:05" and 65 s
    // gives "1:05".
    QString Line = Entry.Title.isEmpty() ? Entry.Url : Entry.Title;
    if (Entry.Duration >= 0) {
        const qint64 Seconds = qRound64(Entry.Duration);
        const QString Time = Seconds >= 3600
                                 ? QStringLiteral("%1:%2:%3")
                                       .arg(Seconds / 3600)
                                       .arg(Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                       .arg(Seconds % 60, 2, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1:%2").arg(Seconds / 60).arg(Seconds % 60, 2, 10, QLatin1Char('0'));
        Line += QStringLiteral("  (") + Time + QLatin1Char(')');
    }
    return Line;
}

TWebAddressDialog::TWebAddressDialog(QWidget *Parent, TWebListReader Reader)
    : TSkinDialog(Parent), FReader(std::move(Reader))
{
    setObjectName(QStringLiteral("WebAddressDialog"));
    setWindowTitle(TranslateText("Add web address"));
    ClientArea()->setMinimumWidth(460);
    auto *Layout = new QVBoxLayout(ClientArea());
    Layout->setContentsMargins(16, 12, 16, 12);
    auto *Prompt = new QLabel(TranslateText("Address of the video page (http:// or https://):"));
    Prompt->setTextFormat(Qt::PlainText);
    Layout->addWidget(Prompt);
    FEdit = new QLineEdit;
    FEdit->setObjectName(QStringLiteral("edWebAddress"));
    Prompt->setBuddy(FEdit);
    // An address copied just before is offered.
    const QStringList Copied = WebAddressesOf(QGuiApplication::clipboard()->mimeData());
    // Prefilled only when the clipboard holds exactly one address.
    if (Copied.size() == 1)
        FEdit->setText(Copied.first());
    Layout->addWidget(FEdit);
    // What the web video targets fetch; kept in the conversion settings.
    auto *QualityRow = new QHBoxLayout;
    auto *QualityLabel = new QLabel(TranslateText("Quality of the web video:"));
    QualityLabel->setTextFormat(Qt::PlainText);
    FQuality = new QComboBox;
    FQuality->setObjectName(QStringLiteral("cbWebVideoFormat"));
    FQuality->setAccessibleName(TranslateText("Quality of the web video:"));
    FQuality->addItem(TranslateText("Best"), int(TVideoConvertProperties::wvfBest));
    FQuality->addItem(QStringLiteral("1080p"), int(TVideoConvertProperties::wvf1080p));
    FQuality->addItem(QStringLiteral("720p"), int(TVideoConvertProperties::wvf720p));
    FQuality->addItem(QStringLiteral("480p"), int(TVideoConvertProperties::wvf480p));
    FQuality->addItem(TranslateText("Sound only"), int(TVideoConvertProperties::wvfSoundOnly));
    // The quality last used is preselected. A value not in the list falls back to the first item,
    // Best.
    if (ConvertProperties)
        FQuality->setCurrentIndex(qMax(0, FQuality->findData(int(ConvertProperties->WebVideoFormat()))));
    QualityLabel->setBuddy(FQuality);
    QualityRow->addWidget(QualityLabel);
    QualityRow->addWidget(FQuality);
    QualityRow->addStretch();
    Layout->addLayout(QualityRow);

    // The page's state and, for a playlist or channel, its videos.
    FState = new QLabel;
    FState->setObjectName(QStringLiteral("lblWebPageState"));
    FState->setTextFormat(Qt::PlainText);
    FState->setWordWrap(true);
    FState->hide();
    Layout->addWidget(FState);
    FList = new QListWidget;
    FList->setObjectName(QStringLiteral("lstWebVideos"));
    FList->setAccessibleName(TranslateText("Videos of the page"));
    FList->setFixedHeight(200);
    FList->hide();
    Layout->addWidget(FList);
    // Ticking or unticking a video re-evaluates whether OK may be pressed.
    connect(FList, &QListWidget::itemChanged, this, &TWebAddressDialog::UpdateOk);

    Layout->addWidget(new TYtDlpLine);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    FOk = new QPushButton(TranslateText(QStringLiteral("OK")));
    FOk->setObjectName(QStringLiteral("bnWebAddressOk"));
    FCancelButton = new QPushButton(TranslateText(QStringLiteral("Cancel")));
    FCancelButton->setObjectName(QStringLiteral("bnWebAddressCancel"));
    FOk->setDefault(true);
    Buttons->addWidget(FOk);
    Buttons->addWidget(FCancelButton);
    Layout->addLayout(Buttons);
    connect(FOk, &QPushButton::clicked, this, &TWebAddressDialog::OkClicked);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Another address: the list shown belongs to the one before.
    connect(FEdit, &QLineEdit::textEdited, this, [this] {
        // Editing the address discards the list read for the earlier one, so OK goes back to
        // taking the typed address.
        FList->clear();
        FList->hide();
        FState->hide();
        UpdateOk();
    });
    FEdit->setFocus();
}

TWebAddressDialog::~TWebAddressDialog()
{
    // Tells a running read to stop. Its answer is then dropped, because the flag is set and the
    // task's QPointer to the dialog becomes null.
    StopReading();
}

void TWebAddressDialog::StopReading()
{
    // This only flags the pool task and does not wait for it. Dropping FCancel means the next read
    // gets a new flag.
    if (FCancel)
        FCancel->store(true);
    FCancel.reset();
    FReading = false;
}

void TWebAddressDialog::SetReading(bool Reading)
{
    FReading = Reading;
    // The address is read-only while the page is read, and UpdateOk keeps OK disabled for that
    // time.
    FEdit->setReadOnly(Reading);
    if (Reading) {
        FState->setText(TranslateText("Reading the page..."));
        FState->show();
    }
    UpdateOk();
}

void TWebAddressDialog::UpdateOk()
{
    // With no list shown, OK needs only that no read is running. With a list shown, at least one
    // video must be ticked.
    bool Ticked = FList->isHidden();
    for (int I = 0; I < FList->count() && !Ticked; ++I)
        Ticked = FList->item(I)->checkState() == Qt::Checked;
    FOk->setEnabled(!FReading && Ticked);
}

void TWebAddressDialog::OkClicked()
{
    // Return or a click during a read does nothing.
    if (FReading)
        return;
    const QString Address = FEdit->text().trimmed();
    // When a list is shown, the ticked videos' URLs and titles, taken from the item roles, become
    // the result, and nothing more is read.
    if (!FList->isHidden()) {
        // The ticked videos of the list.
        FAddresses.clear();
        FTitles.clear();
        for (int I = 0; I < FList->count(); ++I) {
            const QListWidgetItem *Item = FList->item(I);
            if (Item->checkState() != Qt::Checked)
                continue;
            FAddresses << Item->data(Qt::UserRole).toString();
            FTitles << Item->data(Qt::UserRole + 1).toString();
        }
        accept();
        return;
    }
    // The typed address is the result, with an empty title, unless a list replaces it. It is
    // accepted at once, without a read, when there is no reader or it is not a web page address.
    FAddresses = {Address};
    FTitles = {QString()};
    // What is no address is refused by the caller, with its message.
    if (!FReader || !IsWebPageAddress(Address)) {
        accept();
        return;
    }
    SetReading(true);
    FCancel = std::make_shared<std::atomic<bool>>(false);
    // The task gets copies of the flag and the reader and a guarded pointer, not members, since
    // the dialog may close before the task ends.
    const std::shared_ptr<std::atomic<bool>> Cancel = FCancel;
    const TWebListReader Reader = FReader;
    QPointer<TWebAddressDialog> Self(this);
    HelperPool()->start([Self, Reader, Cancel, Address] {
        QList<TYtDlpPlaylistEntry> Entries;
        bool Listed = true;
        try {
            Entries = Reader(Address, Cancel.get());
        } catch (...) {
            // A reader that throws counts as no list, and ShowPage then accepts the typed address.
            Listed = false; // no list: the address goes in as it is
        }
        // Nothing is posted when the read was cancelled or the application object is gone.
        if (Cancel->load() || !QCoreApplication::instance())
            return;
        // Posted to the application object and checked again there, because the dialog may have
        // been destroyed or the read cancelled while the call waited.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Self, Cancel, Entries, Listed] {
                if (Self && !Cancel->load())
                    Self->ShowPage(Entries, Listed);
            },
            Qt::QueuedConnection);
    });
}

void TWebAddressDialog::ShowPage(const QList<TYtDlpPlaylistEntry> &Entries, bool Listed)
{
    FCancel.reset();
    SetReading(false);
    // No list, or an empty one: the single typed address is accepted, with PageRead emitted before
    // accept.
    if (!Listed || Entries.isEmpty()) {
        FState->hide();
        emit PageRead();
        accept();
        return;
    }
    FList->clear();
    // Every video starts ticked. UserRole holds its URL and UserRole + 1 its title, for OkClicked
    // to read back.
    for (const TYtDlpPlaylistEntry &Entry : Entries) {
        auto *Item = new QListWidgetItem(WebListLine(Entry));
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Checked);
        Item->setData(Qt::UserRole, Entry.Url);
        Item->setData(Qt::UserRole + 1, Entry.Title);
        Item->setToolTip(Entry.Url);
        FList->addItem(Item);
    }
    // TranslateCount picks the singular or plural text by the count.
    FState->setText(TranslateCount("This page lists %1 video. Tick the ones to add:",
                                   "This page lists %1 videos. Tick the ones to add:", int(Entries.size())));
    FState->show();
    FList->show();
    FList->setCurrentRow(0);
    FList->setFocus();
    UpdateOk();
    emit PageRead();
}

void TWebAddressDialog::done(int Result)
{
    // Any running read is stopped on every close, whether by OK or Cancel.
    StopReading();
    // Only an accepted dialog stores the chosen quality. A rejected one also clears the result, so
    // Addresses is empty after Cancel.
    if (Result == QDialog::Accepted && ConvertProperties)
        ConvertProperties->SetWebVideoFormat(TVideoConvertProperties::TWebVideoFormat(FQuality->currentData().toInt()));
    if (Result != QDialog::Accepted) {
        FAddresses.clear();
        FTitles.clear();
    }
    TSkinDialog::done(Result);
}

TWebAddressInput::TWebAddressInput(QWidget *Window, TVideoProjectData *Project, TFileArea *Area, QMenuBar *Menu)
    : QObject(Window), FWindow(Window), FProject(Project), FArea(Area)
{
    setObjectName(QStringLiteral("WebAddressInput"));
    // Defaults for the replaceable hooks ReadList, OnMessage and ReadTitle; each may be replaced
    // after construction and before use.
    ReadList = [](const QString &Url, const std::atomic<bool> *Cancel) {
        return YtDlpPlaylist(Url, 120000, 1000, Cancel);
    };
    OnMessage = [this](const QString &Text) { SkinMessage(FWindow, Text, mkWarning); };
    ReadTitle = [](const QString &Url) { return YtDlpTitle(Url, TitleTimeoutMs); };

    FAction = Menu->addAction(TranslateText("Add web address"));
    FAction->setObjectName(QStringLiteral("miAddWebAddress"));
    connect(FAction, &QAction::triggered, this, &TWebAddressInput::AddWithDialog);

    QAbstractButton *AddFiles = FArea->AddButton();
    // Short on the button (little room beside the add button); the tool tip says it in full.
    FButton = new QPushButton(TranslateText("Web address"), AddFiles->parentWidget());
    FButton->setToolTip(TranslateText("Add web address"));
    FButton->setObjectName(QStringLiteral("btnAddWebAddress"));
    FButton->setCursor(Qt::PointingHandCursor);
    FButton->setFocusPolicy(Qt::TabFocus);
    connect(FButton, &QPushButton::clicked, this, &TWebAddressInput::AddWithDialog);
    // The add button's moves, resizes and visibility changes reach eventFilter, which places the
    // web button again.
    AddFiles->installEventFilter(this);
    // The subtitles of web videos follow the interface language.
    const auto NoteLanguage = [] {
        if (const TLanguages *Current = Languages())
            SetWebSubtitleLanguage(Current->Current());
    };
    // The subtitle language is set now and again on each language change, together with the
    // translated captions and a fresh placement for the new caption length.
    NoteLanguage();
    connect(&SkinHub(), &TSkinHub::languageChanged, this, [this, NoteLanguage] {
        NoteLanguage();
        FButton->setText(TranslateText("Web address"));
        FButton->setToolTip(TranslateText("Add web address"));
        FAction->setText(TranslateText("Add web address"));
        PlaceButton();
    });
    PlaceButton();
}

void TWebAddressInput::PlaceButton()
{
    // Beside the add button, sharing its bottom edge, in the room left up to the panel's edge,
    // and only while the add button is shown. A longer caption (other languages) gets a smaller
    // font, so that it is never cut off.
    const QAbstractButton *AddFiles = FArea->AddButton();
    const QRect At = AddFiles->geometry();
    constexpr int Height = 24, Gap = 12, Margin = 8, Padding = 14, Smallest = 9;
    const int Left = At.right() + Gap;
    // The button stretches from 12 px right of the add button to 8 px before the parent's edge,
    // and its width is never negative.
    const int Width = qMax(0, FButton->parentWidget()->width() - Left - Margin);
    QFont Font = QApplication::font(FButton);
    // From the current pixel size down to 9 px, the first size whose text plus 14 px of padding
    // fits is kept. If none fits, the loop ends at 9 px.
    for (int Size = QFontInfo(Font).pixelSize(); Size >= Smallest; --Size) {
        Font.setPixelSize(Size);
        if (QFontMetrics(Font).horizontalAdvance(FButton->text()) + Padding <= Width)
            break;
    }
    FButton->setFont(Font);
    // Bottom-aligned with the add button; QRect::bottom is inclusive, hence the +1.
    FButton->setGeometry(Left, At.bottom() - Height + 1, Width, Height);
    // Visibility follows whether the add button is visible relative to its parent, not whether the
    // window itself is shown.
    FButton->setVisible(AddFiles->isVisibleTo(AddFiles->parentWidget()));
}

bool TWebAddressInput::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        PlaceButton();
        break;
    default:
        break;
    }
    // Events are only observed, so the add button still receives all of them.
    return QObject::eventFilter(Watched, Event);
}

void TWebAddressInput::AddWithDialog()
{
    // When OnAskAddress is set it replaces the dialog and returns one text; an empty answer adds
    // nothing.
    if (OnAskAddress) {
        const QString Text = OnAskAddress();
        if (!Text.isEmpty())
            Add({Text});
        return;
    }
    TWebAddressDialog Dialog(FWindow, ReadList);
    // The dialog's titles go along, so videos picked from a playlist need no title read.
    if (Dialog.exec() == QDialog::Accepted && !Dialog.Addresses().isEmpty())
        Add(Dialog.Addresses(), Dialog.Titles());
}

void TWebAddressInput::Paste()
{
    Drop(QGuiApplication::clipboard()->mimeData());
}

void TWebAddressInput::Drop(const QMimeData *Mime)
{
    const QStringList Addresses = WebAddressesOf(Mime);
    if (!Addresses.isEmpty()) {
        Add(Addresses);
        return;
    }
    // Nothing usable: the message shows the first URL or the text, so the user sees what was
    // refused.
    QString Shown;
    if (Mime && Mime->hasUrls() && !Mime->urls().isEmpty())
        Shown = Mime->urls().first().toString();
    else if (Mime)
        Shown = Mime->text();
    OnMessage(NotAnAddressMessage(Shown));
}

int TWebAddressInput::Add(const QStringList &Texts, const QStringList &Titles)
{
    QStringList Addresses;
    QHash<QString, QString> Known;
    for (qsizetype I = 0; I < Texts.size(); ++I) {
        const QString &Text = Texts[I];
        // All or nothing: the first text that is not a web page address shows its message, adds no
        // row, and returns 0.
        if (!IsWebPageAddress(Text)) {
            OnMessage(NotAnAddressMessage(Text));
            return 0;
        }
        Addresses.append(Text.trimmed());
        // Titles pair with Texts by index and are keyed by the trimmed address. A missing or blank
        // title leaves that address to StartTitle.
        if (I < Titles.size() && !Titles[I].trimmed().isEmpty())
            Known.insert(Text.trimmed(), Titles[I].trimmed());
    }
    TVideoFileStore *Store = FProject->Store();
    TMemData *Data = Store->Data();
    // The rows numbered after Before up to the new count are taken as the added ones; an address
    // already listed adds no row.
    const int Before = Data->RecordCount();
    Store->BeginUpdate();
    // On an exception the update is still ended and ListChanged emitted before the exception is
    // rethrown.
    try {
        for (const QString &Address : Addresses)
            Store->AddFile(nullptr, Address);
    } catch (...) {
        Store->EndUpdate(false);
        emit ListChanged();
        throw;
    }
    Store->EndUpdate(false);

    // The new rows (an address already listed is not added again).
    const QByteArray Picture = EncodeBMP(WebAddressPicture());
    const int After = Data->RecordCount();
    // Record numbers start at 1. Each new row gets the globe thumbnail, then its title, either
    // from the dialog or from a background read.
    for (int RecNo = Before + 1; RecNo <= After; ++RecNo) {
        if (!Store->Locate(RecNo))
            continue;
        const QString Url = Store->fieldFilePath()->AsString();
        // The field write is wrapped in Edit and Post, as for any change to a row.
        Data->Edit();
        Store->fieldThumbnail()->SetAsBytes(Picture);
        Data->Post();
        if (const auto Title = Known.constFind(Url); Title != Known.constEnd())
            StoreTitle(RecNo, Url, *Title);
        else
            StartTitle(RecNo, Url);
    }
    emit ListChanged();
    return After - Before;
}

void TWebAddressInput::StartTitle(int RecNo, const QString &Url)
{
    // Without a reader, rows keep their address as their name.
    if (!ReadTitle)
        return;
    // The reader runs on a pool thread; its answer comes back to the UI thread through the
    // application object, and is dropped when this object is gone by then.
    QPointer<TWebAddressInput> Self(this);
    const std::function<QString(const QString &)> Reader = ReadTitle;
    // The pool thread gets copies of the reader, the record number and the URL; StoreTitle checks
    // the row again before writing.
    HelperPool()->start([Self, Reader, RecNo, Url] {
        QString Title;
        try {
            Title = Reader(Url);
        } catch (...) {
            return; // no title: the row keeps its address
        }
        // An empty title, or an application object that is gone, ends the task without posting
        // anything.
        if (Title.isEmpty() || !QCoreApplication::instance())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Self, RecNo, Url, Title] {
                if (Self)
                    Self->StoreTitle(RecNo, Url, Title);
            },
            Qt::QueuedConnection);
    });
}

void TWebAddressInput::StoreTitle(int RecNo, const QString &Url, const QString &Title)
{
    TVideoFileStore *Store = FProject->Store();
    // The row may have been removed, or the list emptied and refilled, while the page was read.
    if (!Store->Locate(RecNo) || Store->fieldFilePath()->AsString() != Url || Store->fieldIsDeleted()->AsBoolean())
        return;
    // Reached only while RecNo still holds Url and is not marked deleted.
    Store->Data()->Edit();
    Store->fieldName()->SetAsString(Title);
    Store->Data()->Post();
    // Remembered with its URL, so that KnownTitle can later tell whether the row still holds this
    // title.
    FTitles.insert(RecNo, {Url, Title});
    emit ListChanged();
    emit TitleStored(RecNo, Title);
}

QString TWebAddressInput::KnownTitle(int RecNo) const
{
    const auto Found = FTitles.constFind(RecNo);
    if (Found == FTitles.constEnd())
        return {};
    TVideoFileStore *Store = FProject->Store();
    TMemData *Data = Store->Data();
    // The remembered title counts only while RecNo is in range and both its address and its name
    // cell are unchanged. A row renamed since, or a different row now at RecNo, gives an empty
    // result.
    if (RecNo < 1 || RecNo > Data->RecordCount() ||
        Data->CellValue(RecNo, Store->fieldFilePath()->Index()).toString() != Found->first ||
        Data->CellValue(RecNo, Store->fieldName()->Index()).toString() != Found->second)
        return {};
    return Found->second;
}
