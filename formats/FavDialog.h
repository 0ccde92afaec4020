#pragma once

#include "skin/SkinForm.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TCustomProperties;

// "Save to favorites": asks for the name of a favorite (skinned dialog, no caption buttons).
class TFavDialog : public TSkinDialog
{
    Q_OBJECT

public:
    explicit TFavDialog(QWidget *AParent = nullptr);

    // Proposes a name for Props (the device's name for a device target, else the target's
    // name such as "AVI"), shows the dialog; true with FavName the edited text on OK.
    bool Open(TCustomProperties *Props, QString &FavName);
    // Shows FavName for editing; true with the new text on OK.
    bool Edit(QString &FavName);

    // The name a favorite of Props is proposed under.
    static QString ProposedName(TCustomProperties *Props);

    QLineEdit *edName() const { return FName; }
    QPushButton *bnOk() const { return FOk; }
    QPushButton *bnCancel() const { return FCancel; }

private:
    QWidget *FBkgnd;
    QLabel *FLabel;
    QLineEdit *FName;
    QPushButton *FOk;
    QPushButton *FCancel;
};
