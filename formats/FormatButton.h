#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

class TxmlNode;
class TSvgPictures;

// A picture button of the formats frame: a format, a device or a favorite. It shows its
// pressed picture while it is the chosen one (Selected) or being pressed, its hot picture
// while the mouse is over it, else its normal picture, centred; a missing picture draws
// nothing. Selection is set by the frame: a click on the chosen button keeps it chosen.
class TFormatButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum TImageIndex { iiNormal, iiHot, iiPressed };

    explicit TFormatButton(QWidget *AParent = nullptr);

    // The element the button stands for ("convert" element or favorite); not owned. Cleared
    // by the frame before the element may go away.
    TxmlNode *Node() const { return FNode; }
    void SetNode(TxmlNode *ANode) { FNode = ANode; }

    // Picture names in Pictures for the three states.
    void SetImages(const TSvgPictures *Pictures, const QString &Normal, const QString &Hot, const QString &Pressed);
    QString ImageName(TImageIndex Index) const { return FImages[Index]; }
    // The picture name that painting uses now.
    QString CurrentImageName() const;

    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);

    // Drawn after the picture (favorite buttons paint their name).
    std::function<void(TFormatButton *Button, QPainter &Painter)> OnPaint;

    QSize sizeHint() const override { return QSize(68, 68); }

protected:
    void paintEvent(QPaintEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    TxmlNode *FNode = nullptr;
    const TSvgPictures *FPictures = nullptr;
    QString FImages[3];
    bool FSelected = false;
};

// The button pictures of the formats frame ("avi", "avi_sel", "avi_press", "favorite", ...).
const TSvgPictures &FormatPictures();
