#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class TxmlNode;

// Adding files to the list and dragging them out: the pieces that need no window, so that the
// main window's handlers stay thin and the rules can be checked on their own.

// The open-file dialog's filter text from the description document's "filter" section:
// "All supported video|*.avi;*.mpg;*.mpeg;|AVI (avi)|*.avi|MPEG (mpg,mpeg)|*.mpg;*.mpeg|".
// The first entry matches every supported extension. Raises EInvalidXML "Can not find filter
// description" when the section is missing.
QString DialogFilterText(const TxmlNode *Scheme);

// The same entries as a Qt file dialog's name filters, in order: "AVI (avi) (*.avi)". With
// QFileDialog::HideNameFilterDetails the dialog shows the visible part ("AVI (avi)") unchanged.
QStringList DialogNameFilters(const QString &FilterText);

// The picture under the pointer while converted files are dragged out. Thumbs are the rows'
// 64 x 64 pictures (a null image for a row without one), Names the output paths; both have one
// entry per file. Three or more files give the 200 x 200 stack with the count badge (hot spot
// 112, 80); one or two give a 68-pixel row per file (hot spot 48, 48). Black is see-through, as
// the drag shows the picture without a background. Built at PixelRatio device pixels per pixel.
struct TDragPicture
{
    QImage Image;
    QPoint HotSpot;
};
TDragPicture MakeDragPicture(const QList<QImage> &Thumbs, const QStringList &Names, qreal PixelRatio = 1.0);
