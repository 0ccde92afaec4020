#pragma once

#include <QWidget>

class QLabel;

// The help shown on the empty list: a picture of files, "1. Drop files here to add / or /
// 2. Press button to add files", and an arrow pointing down at the add button. The pictures are
// centred on the text; the frame is as wide as the text with equal margins.
class TAddFileHelpFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TAddFileHelpFrame(QWidget *Parent);

    void Translate();
    // Centres the pictures on the text and sizes the frame around it; the text wraps where it
    // would be wider than the parent.
    void AdjustImages();

    QLabel *DropLabel() const { return lblDrop; }
    QRect FilesPictureRect() const { return FFilesRect; }
    QRect ArrowRect() const { return FArrowRect; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QLabel *lblDrop = nullptr;
    QRect FFilesRect;
    QRect FArrowRect;
};
