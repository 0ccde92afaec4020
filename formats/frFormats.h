#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "formats/FormatButton.h"

class QAction;
class QMenu;
class TCustomProperties;
class TVideoProjectData;
class TxmlNode;

// The heading of a panel of the formats frame: centred text with a thin line on each side,
// fading from the text colour into the window colour.
class TCaptionLabel : public QWidget
{
    Q_OBJECT

public:
    TCaptionLabel(const QString &SourceText, const QColor &Color, QWidget *AParent);
    // The English text; painted translated.
    QString Text() const { return FText; }
    void Retranslate();
    QColor Color() const { return FColor; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QString FText;
    QColor FColor;
};

// The "Edit" step's choice of what to convert to: stacked panels of picture buttons, the user's favorites at the top,
// then from the converters description the container formats, today's devices (when the description has that group)
// and the older devices. While the list holds web addresses a panel with the web video target comes first
// (ShowWebTargets); web addresses convert with it only. A click on a format or device sets the target of
// ConvertProperties; a click on a favorite applies its stored settings; both raise FormatChange, on which the main
// window rebuilds the option pages. At most one button of the whole frame is chosen.
//
// The frame is FrameWidth pixels wide; every position is computed from that width. UI thread.
class TFormatsFrame : public QWidget
{
    Q_OBJECT

public:
    // Project: its documents give the buttons and keep the favorites; its store tells whether
    // web addresses are listed.
    explicit TFormatsFrame(TVideoProjectData *Project, QWidget *AParent = nullptr, int AFrameWidth = 340);
    ~TFormatsFrame() override;

    // Builds the panels from the project's documents; run once. The converters section
    // is checked as a whole first, so a bad description raises EInvalidXML before any button
    // exists.
    void Build();
    // Creates the favorite buttons: all of them after removing the existing ones (bClear), else
    // only those for favorites that have none yet.
    void BuildFavorites(bool bClear);

    // The main window's "Add to Favorites": asks for a name and stores ConvertProperties.
    void AddFavoriteClick();
    // Stores Props as the favorite Name and shows its button. When the favorites file cannot be
    // written the error is shown and the favorites stay as they were, on disk and on screen.
    // True when stored.
    bool AddFavorite(TCustomProperties &Props, const QString &Name);
    // Renames / deletes the favorite of Button; same error rule. True when done.
    bool RenameFavorite(TFormatButton *Button, const QString &NewName);
    bool DeleteFavorite(TFormatButton *Button);

    QWidget *pnlConvFavorites() const { return FPanels[0]; }
    QWidget *pnlConvFormats() const { return FPanels[1]; }
    QWidget *pnlConvDevices() const { return FPanels[2]; }
    QWidget *pnlConvWeb() const { return FPanels[3]; }
    // Today's devices; shown only when the description has buttons for it.
    QWidget *pnlConvToday() const { return FPanels[4]; }
    bool TodayShown() const { return FTodayShown; }
    // Shows or hides the web video panel; the frame's height follows.
    void ShowWebTargets(bool Show);
    bool WebTargetsShown() const { return FWebShown; }
    // ShowWebTargets for the rows of the project's store still to convert: shown while one of
    // them is a web address.
    void UpdateWebTargets();
    QMenu *pmFav() const { return FFavMenu; }
    QAction *miFavRename() const { return FRename; }
    QAction *miFavDelete() const { return FDelete; }
    // The live buttons of a panel (buttons on their way out are not counted), in order.
    QList<TFormatButton *> Buttons(QWidget *Panel) const;
    // The chosen button, or null.
    TFormatButton *SelectedButton() const;
    int FrameWidth() const { return FFrameWidth; }
    // The favorite button the context menu works on (set when the menu opens).
    void SetMenuButton(TFormatButton *Button) { FMenuButton = Button; }

    QSize sizeHint() const override;

    // Handlers, public for the window and for tests.
    void FormatClick(TFormatButton *Button);
    void FavoriteClick(TFormatButton *Button);
    void miFavRenameClick();
    void miFavDeleteClick();

signals:
    // After a click applied a target or a favorite.
    void FormatChange(QObject *Sender);

private:
    // Converts: the entries to build; empty: the group's "convert" children.
    void BuildGroup(TxmlNode *Group, QWidget *Panel, const QString &GroupName, const QString &Current,
                    QList<TxmlNode *> Converts = {});
    void SelectButton(TFormatButton *Button);
    void PaintFavoriteName(TFormatButton *Button, QPainter &Painter);
    // Takes every favorite button out of service: no element, hidden, deleted later.
    void ReleaseFavoriteButtons();
    // Saves the favorites file after Change altered the document; on failure puts the document
    // back as it was before Change and reports. The buttons are rebuilt when needed.
    bool ChangeFavorites(const std::function<void()> &Change, bool RebuildAll);
    void Recolor();
    void Relayout();
    void Retranslate();
    // Tab walks the buttons in the order the panels are shown, each panel row by row.
    void UpdateTabOrder();

    TVideoProjectData *FProject;
    int FFrameWidth;
    static constexpr int PanelCount = 5;
    QWidget *FPanels[PanelCount]; // favorites, formats, devices, web video, today's devices
    TCaptionLabel *FCaptions[PanelCount];
    bool FWebShown = false;
    bool FTodayShown = false;
    std::unique_ptr<TxmlNode> FWebNode; // the web video target, as the description's entries
    QMenu *FFavMenu = nullptr;
    QAction *FRename = nullptr;
    QAction *FDelete = nullptr;
    QPointer<TFormatButton> FMenuButton; // the button the context menu was opened on
};
