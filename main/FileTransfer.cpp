/*
 * Moves files into and out of the main window's list. The dialog, a paste and a drop all end in
 * AddPaths, which runs IntakeAdd inside one store batch and then emits ListChanged; links and text
 * go to the web-address input instead. One event filter serves two objects: the window, for drag
 * and drop onto it, and the list view, for mouse and key events. On the view, a left-button drag
 * on a row carries converted outputs out of the window on the "Convert" step and starts the
 * removal gesture on the other steps. That gesture stays in FRemoving until release, Escape or
 * focus loss ends it. FDragAccepted carries the DragEnter decision through DragMove to the Drop.
 */
#include "main/FileTransfer.h"

#include "core/FileUtils.h"
#include "core/PersistentStorage.h"
#include "files/FileEnum.h"
#include "files/FileIntake.h"
#include "files/MemData.h"
#include "main/DropFiles.h"
#include "main/FileArea.h"
#include "main/WebAddress.h"
#include "project/dmVideo.h"
#include "skin/SkinForm.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"
#include "videostore/VideoFileStore.h"
#include "views/FilmView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Storage key of the folder of the last file chosen in the dialog, read back so the next dialog
// opens there.
const QString LastSourceFolder = QStringLiteral("LastSourceFolder");

// Sets a busy cursor for the life of the object, so that a long enumeration shows.
class TBusyCursor
{
public:
    // Qt keeps override cursors on a stack, so each set here is matched by exactly one restore in
    // the destructor and stays balanced with other override cursors such as the removal gesture's.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that no copy can restore the cursor a second time.
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// The open-file dialog in our dialog frame: Qt's own file dialog widget, so that it takes the
// skin's style sheet and looks the same on every desktop.
QStringList RunFileDialog(QWidget *Parent, const QString &Folder, const QStringList &Filters)
{
    TSkinDialog Dialog(Parent, QSize(640, 440));
    Dialog.setWindowTitle(TranslateText("Add video files"));
    auto *Files = new QFileDialog(Dialog.ClientArea(), TranslateText("Add video files"), Folder);
    // As a plain child widget inside the frame's client area, with Qt's own non-native
    // implementation, because only that can be embedded in another widget.
    Files->setWindowFlags(Qt::Widget);
    Files->setOption(QFileDialog::DontUseNativeDialog, true);
    Files->setOption(QFileDialog::HideNameFilterDetails, true);
    Files->setFileMode(QFileDialog::ExistingFiles);
    Files->setNameFilters(Filters);
    // The first filter is the active one when the dialog opens; with an empty list no filter is
    // selected.
    if (!Filters.isEmpty())
        Files->selectNameFilter(Filters.first());
    auto *Layout = new QVBoxLayout(Dialog.ClientArea());
    Layout->setContentsMargins(8, 12, 8, 8);
    Layout->addWidget(Files);
    // The embedded dialog's Open and Cancel end the outer frame with the same result, so
    // Dialog.exec() returns on either.
    QObject::connect(Files, &QFileDialog::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Files, &QFileDialog::rejected, &Dialog, &QDialog::reject);
    if (Dialog.exec() != QDialog::Accepted)
        return {};
    // Files belongs to the client area of Dialog, which is still alive here, so its selection can
    // still be read after exec returns.
    return Files->selectedFiles();
}

} // namespace

// The two std::function members start with the real dialog and message box and can be replaced
// afterwards. The filters installed on the window and the view route their events through
// eventFilter.
TFileTransfer::TFileTransfer(QWidget *Window, TVideoProjectData *Project, TFileArea *Area, QMenuBar *Menu)
    : QObject(Window), FWindow(Window), FProject(Project), FArea(Area), FView(Area->View())
{
    OnChooseFiles = [this](const QString &Folder, const QStringList &Filters) {
        return RunFileDialog(FWindow, Folder, Filters);
    };
    OnProblems = [this](const QStringList &Problems) {
        // Folders that could not be read and names the system cannot show are told, not
        // skipped silently; a long list is cut after a few lines.
        QStringList Shown = Problems.mid(0, 8);
        // For example, 11 problems show the first 8 lines and a ninth line "...".
        if (Problems.size() > Shown.size())
            Shown << QStringLiteral("...");
        SkinMessage(FWindow,
                    TranslateText("Some of the dropped items could not be added:") + QStringLiteral("\n\n") +
                        Shown.join(QLatin1Char('\n')),
                    mkWarning);
    };
    // Only a widget that accepts drops receives drag events; the filter then handles them before
    // the window does.
    FWindow->setAcceptDrops(true);
    FWindow->installEventFilter(this);
    FView->installEventFilter(this);
    connect(FArea->AddButton(), &QAbstractButton::clicked, this, &TFileTransfer::AddWithDialog);
    FWeb = new TWebAddressInput(FWindow, FProject, FArea, Menu);
    connect(FWeb, &TWebAddressInput::ListChanged, this, &TFileTransfer::ListChanged);
    // Anywhere in the window; a focused text field keeps its own Ctrl+V.
    auto *PasteKey = new QShortcut(QKeySequence::Paste, FWindow);
    PasteKey->setContext(Qt::WindowShortcut);
    connect(PasteKey, &QShortcut::activated, this, &TFileTransfer::Paste);
}

void TFileTransfer::Paste()
{
    // Copied files and folders are added as a drop of them would be; text and links are web
    // addresses (or refused with a message).
    const QMimeData *Mime = QGuiApplication::clipboard()->mimeData();
    // Clipboard URLs that also carry non-file text, and URLs from which DropItems gets nothing,
    // fall through to the web path.
    if (Mime && Mime->hasUrls() && !CarriesNonFileText(Mime)) {
        // Item 0 is the parent folder, which is the form Drop expects.
        const QStringList Items = TFileEnum::DropItems(Mime->urls());
        if (!Items.isEmpty()) {
            Drop(Items);
            return;
        }
    }
    // Everything else, including an empty clipboard (null Mime), goes to the web-address input,
    // which adds the addresses or refuses them with a message.
    FWeb->Paste();
}

void TFileTransfer::AddWithDialog()
{
    QString Folder;
    if (PersistentStorage)
        Folder = PersistentStorage->Require(LastSourceFolder).toString();
    // The dialog falls back to the Documents folder when there is no storage, nothing stored, or
    // the stored path is no longer a folder.
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        Folder = GetKnownFolder(kfDocuments);
    const QStringList Filters = DialogNameFilters(DialogFilterText(FProject->SchemeXML()));
    const QStringList Chosen = OnChooseFiles(Folder, Filters);
    if (Chosen.isEmpty())
        return;
    // The folder of the first chosen file is remembered only after a choice; a cancel keeps the
    // previous folder.
    if (PersistentStorage)
        PersistentStorage->Declare(LastSourceFolder, QFileInfo(Chosen.first()).absolutePath());
    AddPaths(Chosen);
}

// BeginUpdate and EndUpdate(true) always come in pairs. If Fill throws, the update is still closed
// and ListChanged still sent before the exception goes on, so rows added before the failure show
// in the list.
void TFileTransfer::AddBatch(const std::function<void()> &Fill)
{
    TVideoFileStore *Store = FProject->Store();
    Store->BeginUpdate();
    try {
        Fill();
    } catch (...) {
        Store->EndUpdate(true);
        emit ListChanged();
        throw;
    }
    Store->EndUpdate(true);
    emit ListChanged();
}

bool TFileTransfer::Acceptable(const QStringList &Items) const
{
    // Item 0 is the drop's parent folder, so only the rest is tested against the project's filter;
    // one acceptable item is enough.
    return IntakeTakesAny(Items.mid(1), FProject->Filter());
}

QStringList TFileTransfer::AddPaths(const QStringList &Paths)
{
    QStringList Problems;
    {
        // The busy cursor's scope closes before OnProblems, so the message box does not show the
        // busy cursor.
        TBusyCursor Busy;
        AddBatch([&] { Problems = IntakeAdd(FProject->Store(), Paths, FProject->Filter()); });
    }
    if (!Problems.isEmpty())
        OnProblems(Problems);
    return Problems;
}

void TFileTransfer::Drop(const QStringList &Items)
{
    // Fewer than two items means at most the parent folder, so there is nothing to add.
    if (Items.size() < 2)
        return;
    AddPaths(Items.mid(1));
}

bool TFileTransfer::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FWindow)
        return FormEvent(Event);
    if (Watched == FView)
        return ViewEvent(Event);
    return QObject::eventFilter(Watched, Event);
}

// All four drag event types return true, so the window itself never sees them; every other event
// passes on unhandled.
bool TFileTransfer::FormEvent(QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::DragEnter: {
        auto *E = static_cast<QDragEnterEvent *>(Event);
        // Our own drags (converted files on their way out) are never taken back as sources.
        FDragAccepted =
            !E->source() && ((E->mimeData()->hasUrls() && Acceptable(TFileEnum::DropItems(E->mimeData()->urls()))) ||
                             CarriesNonFileText(E->mimeData()));
        if (FDragAccepted) {
            E->setDropAction(Qt::CopyAction);
            E->accept();
        } else {
            E->ignore();
        }
        // The decision is kept in FDragAccepted and reused for each DragMove and for the Drop.
        return true;
    }
    case QEvent::DragMove: {
        auto *E = static_cast<QDragMoveEvent *>(Event);
        if (FDragAccepted) {
            E->setDropAction(Qt::CopyAction);
            E->accept();
        } else {
            E->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        // It is reset on leave so that a later drag is judged afresh.
        FDragAccepted = false;
        return true;
    case QEvent::Drop: {
        auto *E = static_cast<QDropEvent *>(Event);
        // The source is checked again at the drop. FDragAccepted is cleared before any work, so a
        // failure while adding cannot leave it set.
        const bool Take = FDragAccepted && !E->source();
        FDragAccepted = false;
        if (!Take) {
            E->ignore();
            return true;
        }
        E->setDropAction(Qt::CopyAction);
        E->accept();
        // Links and text from a browser are web addresses (or refused with a message).
        if (CarriesNonFileText(E->mimeData()))
            FWeb->Drop(E->mimeData());
        else
            Drop(TFileEnum::DropItems(E->mimeData()->urls()));
        return true;
    }
    default:
        return false;
    }
}

bool TFileTransfer::ViewEvent(QEvent *Event)
{
    TFilmView *View = FView;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *E = static_cast<QMouseEvent *>(Event);
        // A press where MouseInBucket() is true does not arm a drag. The press still returns
        // false, so the view keeps its own selection and focus handling.
        FPressed = E->button() == Qt::LeftButton && !View->MouseInBucket();
        FPressPos = E->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto *E = static_cast<QMouseEvent *>(Event);
        // During the removal gesture, moves are swallowed so that the view does not change its
        // selection under the pointer.
        if (FRemoving)
            return true;
        if (!FPressed || !(E->buttons() & Qt::LeftButton))
            return false;
        // For example, with a start distance of 10 a move by (4, 5) has Manhattan length 9 and
        // stays a click.
        if ((E->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Cleared first, so one press starts at most one drag, even when no row is focused.
        FPressed = false;
        if (View->FocusedRecNo() < 1)
            return false;
        StartDrag();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        FPressed = false;
        // A release outside the gesture goes to the view; a release inside it ends the gesture at
        // the pointer's screen position.
        if (!FRemoving)
            return false;
        auto *E = static_cast<QMouseEvent *>(Event);
        EndRemovalGesture();
        FinishRemoval(E->globalPosition().toPoint(), false);
        return true;
    }
    case QEvent::KeyPress:
        // Escape reaches the view because StartDrag grabbed the keyboard for it.
        if (FRemoving && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
            EndRemovalGesture();
            FinishRemoval(QPoint(), true);
            return true;
        }
        return false;
    case QEvent::FocusOut:
        // Losing focus cancels the gesture so that the override cursor and the keyboard grab do
        // not linger. The event still goes on to the view.
        if (FRemoving) {
            EndRemovalGesture();
            FinishRemoval(QPoint(), true);
        }
        return false;
    default:
        return false;
    }
}

void TFileTransfer::StartDrag()
{
    if (FArea->ConvertMode()) { // the "Convert" step
        // QDrag::exec blocks until the drag ends; it offers copy or link with copy as the default.
        // With no converted file nothing starts.
        if (QDrag *Drag = MakeConvertedDrag())
            Drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        return;
    }
    // The removal gesture: the row follows the pointer out of the list; letting go elsewhere
    // removes it.
    FRemoving = true;
    // The row is not removed here; only the gesture state, the cursor and the keyboard grab are
    // set, and EndRemovalGesture undoes them.
    QApplication::setOverrideCursor(Qt::DragMoveCursor);
    FView->grabKeyboard();
}

void TFileTransfer::EndRemovalGesture()
{
    // The guard keeps the cursor restore paired with the single set in StartDrag when several ends
    // arrive.
    if (!FRemoving)
        return;
    FRemoving = false;
    FView->releaseKeyboard();
    QApplication::restoreOverrideCursor();
}

void TFileTransfer::FinishRemoval(const QPoint &Global, bool Escaped)
{
    if (Escaped)
        return;
    // The test uses the viewport of the box now holding the list, so only the part scrolled into
    // view keeps the row. A release over rows scrolled out of sight, or anywhere outside the box,
    // removes the focused row.
    QScrollArea *Box = FArea->CurrentBox();
    QWidget *Visible = Box->viewport();
    if (Visible->rect().contains(Visible->mapFromGlobal(Global)))
        return;
    const int RecNo = FView->FocusedRecNo();
    // No focused row (RecNo below 1) means nothing is removed and no signal is sent.
    if (RecNo < 1)
        return;
    FProject->Store()->Delete(RecNo);
    emit ListChanged();
}

// When RecNos is given, it receives one row number per returned file in the same order, which
// MakeConvertedDrag relies on to pair thumbnails with files.
QStringList TFileTransfer::ConvertedOfSelection(QList<int> *RecNos) const
{
    TFilmView *View = FView;
    QList<int> Rows = View->SelectedRecNos();
    if (Rows.isEmpty() && View->FocusedRecNo() > 0)
        Rows.append(View->FocusedRecNo());
    TVideoFileStore *Store = FProject->Store();
    TMemData *Data = Store->Data();
    QStringList Files;
    for (int RecNo : Rows) {
        // Rows not marked converted are skipped, so a selection with none gives an empty list.
        if (!Data->CellValue(RecNo, Store->fieldIsConverted()->Index()).toBool())
            continue;
        const QString Output = Data->CellValue(RecNo, Store->fieldConvertedFile()->Index()).toString();
        // An output the user has moved or deleted since is left out of the drag.
        if (Output.isEmpty() || !QFileInfo(Output).isFile())
            continue;
        Files.append(Output);
        if (RecNos)
            RecNos->append(RecNo);
    }
    return Files;
}

QDrag *TFileTransfer::MakeConvertedDrag()
{
    QList<int> RecNos;
    const QStringList Files = ConvertedOfSelection(&RecNos);
    if (Files.isEmpty())
        return nullptr;
    TVideoFileStore *Store = FProject->Store();
    QList<QImage> Thumbs;
    for (int RecNo : RecNos) {
        const QByteArray Bytes = Store->Data()->CellValue(RecNo, Store->fieldThumbnail()->Index()).toByteArray();
        // A row without stored thumbnail bytes adds a null image, so Thumbs keeps the same length
        // as Files.
        Thumbs.append(Bytes.isEmpty() ? QImage() : DecodeBMP(Bytes));
    }
    const qreal Ratio = FWindow->devicePixelRatioF();
    const TDragPicture Picture = MakeDragPicture(Thumbs, Files, Ratio);
    // The files go out as local-file URLs, the form drop targets read as files.
    auto *Mime = new QMimeData;
    QList<QUrl> Urls;
    for (const QString &File : Files)
        Urls.append(QUrl::fromLocalFile(File));
    Mime->setUrls(Urls);
    // The drag is parented to the view and returned unstarted; StartDrag runs it.
    auto *Drag = new QDrag(FView);
    Drag->setMimeData(Mime);
    Drag->setPixmap(QPixmap::fromImage(Picture.Image));
    Drag->setHotSpot(Picture.HotSpot);
    return Drag;
}
