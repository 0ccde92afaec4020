#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class TxmlNode;
class TSvgPictures;

// A panel of an option page whose visibility follows a rule of the options description (a
// "part" element). It shows the page's background; Build stacks the shown ones.
class TPartPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TPartPanel(const QString &Name, QWidget *AParent);
    // The "part" element Build matched it with (null before).
    TxmlNode *Part() const { return FPart; }
    void SetPart(TxmlNode *APart) { FPart = APart; }

private:
    TxmlNode *FPart = nullptr;
};

// A collapsible option page of the "Edit" step: a header with an icon, a caption and an
// expand / collapse button, and below it the page's controls, some of them in part panels
// that rules of the options description show or hide.
//
// Construction has two phases: the derived page creates its controls in its constructor, then
// AfterConstruction (run by the page's registered factory) collects the controls below the
// header and the part panels, recolours, translates and loads - so every virtual step sees the
// complete page. UI thread.
class TOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    enum TExpandState { esCollapsed, esExpanded };

    // Header geometry of every page.
    static constexpr int IconLeft = 24, IconTop = 12, IconSize = 20;

    TOptionsFrame(const QString &CaptionSource, const QString &IconName, int DesignHeight, QWidget *AParent);
    ~TOptionsFrame() override;

    void AfterConstruction();

    // The "group" element of the options description this page stands for; not owned.
    TxmlNode *Group() const { return FGroup; }
    void SetGroup(TxmlNode *AGroup) { FGroup = AGroup; }

    // Shows the part panels the rules allow, stacked in document order, sets the height, then
    // toggles the page unless it keeps itself expanded.
    void Build();
    // Collapses an expanded page or expands a collapsed one; expanding shows only the parts
    // the last Build accepted, at the height it computed.
    void Toggle();
    TExpandState ExpandState() const { return FExpandState; }
    int ExpandHeight() const { return FExpandHeight; }
    int CollapsedHeight() const { return IconTop + IconSize + 12; }
    QList<TPartPanel *> PartPanels() const;
    QAbstractButton *btnExpand() const { return FExpandButton; }
    QLabel *lblCaption() const { return FCaption; }
    // The header icon as painted now (recoloured to the theme).
    QImage Icon() const { return FIcon; }

    virtual void UpdateColors() {}
    virtual bool KeepExpanded() const { return false; }
    virtual void Translate() {}
    // Shows the conversion properties in the controls; never writes them.
    virtual void Load() = 0;

    // The pictures of the expand button and of the page icons.
    static const TSvgPictures &Pictures();

signals:
    // The page was collapsed or expanded.
    void HeightChanged();
    // The page wrote a property that other pages show (such as the video codec).
    void PropertiesWritten();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    // A label for a section caption ("Codec:", "Stream", ...), recoloured with the theme.
    QLabel *SectionLabel(const QString &SourceText, QWidget *Parent, int X, int Y);
    // Retranslation of the page's own texts; the base retranslates the caption and the section
    // labels.
    void RetranslateTexts();

    QList<QLabel *> FSectionLabels;

private:
    void Recolor();
    void PlaceHeader();
    void SetExpandedControlsVisible(bool Visible);

    QString FCaptionSource;
    QString FIconName;
    QLabel *FCaption;
    QAbstractButton *FExpandButton = nullptr;
    TxmlNode *FGroup = nullptr;
    QImage FSrcImage;
    QImage FIcon;
    int FTop = 0;
    TExpandState FExpandState = esExpanded;
    int FExpandHeight = 0;
    int FBuiltHeight = -1; // height of the last Build; -1 before
    QList<QPointer<QWidget>> FExpandControls;
    QSet<TPartPanel *> FAcceptedParts;
    bool FAcceptedKnown = false;
};

// Makes a page of class T the two-phase way; the factory form registered for each page.
template <class T> T *CreateOptionsPage(QWidget *Owner)
{
    auto *Page = new T(Owner);
    try {
        Page->AfterConstruction();
    } catch (...) {
        delete Page;
        throw;
    }
    return Page;
}
