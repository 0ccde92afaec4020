#pragma once

#include "main/VersionCheck.h"
#include "skin/SkinForm.h"

#include <QString>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class TMainForm;

// The About dialog: product name, build, build date, the version of yt-dlp in use and the answer of a version check
// that starts when the dialog opens. The dialog shows at once with "Checking for a new version..." and updates when the
// answer arrives; closing it stops the check. With a newer version the line becomes a link to the download address,
// with "Copy URL" on its context menu. UI thread.
class TAboutDialog : public TSkinDialog
{
    Q_OBJECT
public:
    static constexpr int Width = 515;
    static constexpr int Height = 357;

    // OpenURL opens a web address in the browser.
    TAboutDialog(QWidget *Parent, std::function<void(const QString &)> OpenURL);

    QLabel *NewVersionLabel() const { return lbNewVersion; }
    QLabel *BuildLabel() const { return lbBuild; }
    QLabel *DateLabel() const { return lbDate; }
    QLabel *NoticeLabel() const { return lbFFMpeg; }
    // The version of the yt-dlp in use, read in the background ("not installed" without one).
    QLabel *YtDlpLabel() const { return lbYtDlp; }
    QMenu *NewVersionMenu() const { return pmNewVersion; }
    TVersionCheck *Check() const { return FCheck; }

    // Shows Answer (also called by the running check).
    void ShowAnswer(const TVersionAnswer &Answer);
    // Puts DownloadURL() on the clipboard ("Copy URL").
    void CopyURL();

signals:
    // The yt-dlp line shows its answer.
    void YtDlpRead();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Retranslate();
    void ReadYtDlpVersion();

    std::function<void(const QString &)> FOpenURL;
    TVersionCheck *FCheck = nullptr;
    TVersionAnswer FAnswer;
    bool FAnswered = false;
    QLabel *lbCaption = nullptr;
    QLabel *lbBuildCaption = nullptr;
    QLabel *lbBuild = nullptr;
    QLabel *lbDateCaption = nullptr;
    QLabel *lbDate = nullptr;
    QLabel *lbNewVersion = nullptr;
    QLabel *lbYtDlpCaption = nullptr;
    QLabel *lbYtDlp = nullptr;
    QString FYtDlpVersion;
    bool FYtDlpRead = false;
    QLabel *lbHardware = nullptr; // the hardware encoders that passed their test
    QLabel *lbFFMpeg = nullptr;
    QPushButton *bnOk = nullptr;
    QMenu *pmNewVersion = nullptr;
    QAction *miCopyURL = nullptr;
};

// The window's menu entries "How to use" (the vendor's support page, or the shipped help page
// without a vendor site), "Check new version" and "Tarsier Video Converter" (About). The menu
// check runs off the UI thread like the dialog's and answers with one of three messages: a newer
// version (offering its download), up to date, or the check failed.
void InstallAboutMenu(TMainForm &Window, std::function<void(const QString &)> OpenURL);

// The shipped help page for a language code: ProgramDir/help/<code>.html, else the page of the
// code's language part ("de" for "de_AT"), else the English page.
QString HelpPage(const QString &ProgramDir, const QString &Language);

// The texts of the check's three outcomes (translated).
QString VersionAnswerText(const TVersionAnswer &Answer);
