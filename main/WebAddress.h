#pragma once

#include "skin/SkinForm.h"
#include "webvideo/YtDlp.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPushButton;
class QMenuBar;
class TFileArea;
class TVideoProjectData;

// Web video page addresses as rows of the main window's list: the "Add web address" dialog (menu
// entry and small button), Ctrl+V of an address anywhere in the window, and links dropped from a
// browser. Only http and https addresses are taken; anything else is refused with a message.
// Address rows get a web picture as their thumbnail at once and the page's title as their name
// when a background reader has found it.

// Whether Text is one http or https address with a host (blanks around it ignored), fit to be a
// row: no blanks, control characters or ">" inside.
bool IsWebPageAddress(const QString &Text);

// The web addresses a drag or the clipboard carries: its http/https links, or else the lines of
// its plain text (blank lines ignored), all of which must be addresses. Empty when it carries
// none or anything else.
QStringList WebAddressesOf(const QMimeData *Mime);

// Whether Mime carries text or links without local files, so that a drop or paste of it is ours
// to answer (added or refused with a message).
bool CarriesNonFileText(const QMimeData *Mime);

// The message for a run whose target does not fit its rows: a web video target for local files
// or a file target for web addresses; empty when every row fits. WebTarget: the chosen target
// downloads web video. Sources: the paths or addresses of the rows to convert. AddressesToo: the
// chosen file target fetches web addresses as well (today's targets), so addresses fit it.
QString WebTargetMismatch(bool WebTarget, const QStringList &Sources, bool AddressesToo = false);

// The entry of the conversion list for an address whose page title is known: "address > title",
// which names the output after the title. The title becomes one file name of at most
// TitleNameBytes bytes in UTF-8 (cut between characters), without control characters, ">", "/"
// or backslash; when nothing of it is left the entry is the address alone.
QString TitledAddressEntry(const QString &Address, const QString &Title);
inline constexpr int TitleNameBytes = 120;

// The thumbnail of an address row: a globe on the thumbnail's square.
QImage WebAddressPicture();

// Reads the videos of a playlist or channel page (yt-dlp's list; empty for a single video);
// Cancel is set when the answer is no longer wanted. Runs on a helper thread.
using TWebListReader = std::function<QList<TYtDlpPlaylistEntry>(const QString &Url, const std::atomic<bool> *Cancel)>;

// The "Add web address" dialog: the address, the quality of web videos and the yt-dlp line. OK
// with an address reads the page's list of videos in the background ("Reading the page...",
// Cancel stops the reading and closes): a playlist or channel then shows its videos with their
// durations, all ticked, and OK adds the ticked ones; a single video, or a page that cannot be
// listed, is added as the address itself (its download says later what is wrong). Editing the
// address again goes back to the plain address.
class TWebAddressDialog : public TSkinDialog
{
    Q_OBJECT

public:
    explicit TWebAddressDialog(QWidget *Parent, TWebListReader Reader);
    ~TWebAddressDialog() override;

    QLineEdit *AddressEdit() const { return FEdit; }
    QListWidget *VideoList() const { return FList; }
    QLabel *StateLabel() const { return FState; }
    QPushButton *OkButton() const { return FOk; }
    QPushButton *CancelButton() const { return FCancelButton; }
    bool Reading() const { return FReading; }

    // What to add once accepted: the addresses and, beside each, its title when the list gave
    // one (empty otherwise).
    QStringList Addresses() const { return FAddresses; }
    QStringList Titles() const { return FTitles; }

signals:
    // The page was read: its list is shown, or the dialog has closed with the address.
    void PageRead();

protected:
    void done(int Result) override;

private:
    void OkClicked();
    void ShowPage(const QList<TYtDlpPlaylistEntry> &Entries, bool Listed);
    void SetReading(bool Reading);
    void UpdateOk();
    void StopReading();

    TWebListReader FReader;
    QLineEdit *FEdit = nullptr;
    QComboBox *FQuality = nullptr;
    QListWidget *FList = nullptr;
    QLabel *FState = nullptr;
    QPushButton *FOk = nullptr;
    QPushButton *FCancelButton = nullptr;
    bool FReading = false;
    std::shared_ptr<std::atomic<bool>> FCancel;
    QStringList FAddresses;
    QStringList FTitles;
};

// The text of a video's line in the list of a page: its title (its address when it has none)
// and its duration ("1:03", "1:02:03"; none when unknown).
QString WebListLine(const TYtDlpPlaylistEntry &Entry);

class TWebAddressInput : public QObject
{
    Q_OBJECT

public:
    // Window: owns the dialog and the messages; Area: the list, beside whose add button the
    // small button goes; Menu: where the menu entry goes.
    TWebAddressInput(QWidget *Window, TVideoProjectData *Project, TFileArea *Area, QMenuBar *Menu);

    // The skinned input dialog; the address typed there is added.
    void AddWithDialog();
    // Adds the address the clipboard holds (the window's Ctrl+V when it holds no files).
    void Paste();
    // Adds Texts as address rows (one batch) when every one is an address; otherwise shows the
    // message and adds nothing. Titles (beside Texts; empty: unknown) name the new rows at once,
    // the others get theirs read in the background. Returns the number of new rows.
    int Add(const QStringList &Texts, const QStringList &Titles = {});

    // A drop of links or text: the addresses it carries are added, anything else is refused.
    void Drop(const QMimeData *Mime);

    // The page title stored for row RecNo, while the row still holds the address it was read
    // for and still shows that title; empty otherwise.
    QString KnownTitle(int RecNo) const;

    QAction *MenuAction() const { return FAction; }
    QPushButton *Button() const { return FButton; }

    // Tests replace the dialog (returns the text typed; empty: cancelled; unset: the dialog
    // runs), the message box, the title reader (runs on a worker thread; empty: no title) and
    // the reader of a page's list of videos.
    std::function<QString()> OnAskAddress;
    TWebListReader ReadList;
    std::function<void(const QString &Text)> OnMessage;
    std::function<QString(const QString &Url)> ReadTitle;

signals:
    // Rows were added or renamed in the store: the list is to be loaded again.
    void ListChanged();
    // The title of row RecNo was stored (UI thread).
    void TitleStored(int RecNo, const QString &Title);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void StartTitle(int RecNo, const QString &Url);
    void StoreTitle(int RecNo, const QString &Url, const QString &Title);
    void PlaceButton();

    QWidget *FWindow;
    TVideoProjectData *FProject;
    TFileArea *FArea;
    QAction *FAction = nullptr;
    QPushButton *FButton = nullptr;
    // The titles stored, by RecNo: the address read and its title.
    QHash<int, QPair<QString, QString>> FTitles;
};
