/*
 * Declares TSampleProps, a TCustomProperties subclass for the reflection tests that publishes one
 * property of each kind PropKind reports, plus five that the persisted list must drop: a "cmd"
 * name, a "Wizard" name, one with STORED false, one with no WRITE, and one added to the ignore
 * list. Several properties share the Count and Flag accessors, so writing through one alias
 * changes the value the others read.
 */
#pragma once

#include "engine/cmProp.h"

#include <QByteArray>
#include <QObject>

// A property set with one property of every kind the reflection code handles, and properties
// that must stay out of the persisted list for each of the reasons there are.
class TSampleProps : public TCustomProperties
{
    Q_OBJECT
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(QByteArray Code READ Code WRITE SetCode)
    Q_PROPERTY(int cmdLevel READ Count WRITE SetCount)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(bool WizardPage READ Flag WRITE SetFlag)
    Q_PROPERTY(TColour Colour READ Colour WRITE SetColour)
    Q_PROPERTY(int Hidden READ Count WRITE SetCount STORED false)
    Q_PROPERTY(int Total READ Count)
    Q_PROPERTY(bool Skipped READ Flag WRITE SetFlag)
    Q_PROPERTY(QObject *Link READ Link WRITE SetLink)
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)

public:
    // Values are distinct bits so a TOptions set can hold any mix; opA|opC is 1|4 = 5, which saves
    // as "opA,opC".
    enum TOption { opA = 1, opB = 2, opC = 4 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)
    enum TColour { clRed, clGreen, clBlue };
    Q_ENUM(TColour)

    Q_INVOKABLE explicit TSampleProps(QObject *AParent = nullptr) : TCustomProperties(AParent)
    {
        // Appended in lower case and ended with a semicolon, the same form as the ignore list in
        // VideoDefaults; this is what keeps Skipped out of PropList.
        FIgnoreProps += QStringLiteral("skipped;");
    }

    TOptions Options() const { return FOptions; }
    void SetOptions(TOptions V) { FOptions = V; }
    QByteArray Code() const { return FCode; }
    void SetCode(const QByteArray &V) { FCode = V; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString &V) { FTitle = V; }
    int Count() const { return FCount; }
    void SetCount(int V) { FCount = V; }
    bool Flag() const { return FFlag; }
    void SetFlag(bool V) { FFlag = V; }
    TColour Colour() const { return FColour; }
    void SetColour(TColour V) { FColour = V; }
    QObject *Link() const { return FLink; }
    void SetLink(QObject *V) { FLink = V; }

private:
    // A default-constructed flag set holds no bits, which SaveValues writes as "<empty>".
    TOptions FOptions;
    QByteArray FCode;
    QString FTitle;
    int FCount = 0;
    bool FFlag = false;
    TColour FColour = clRed;
    // Class properties are neither written nor loaded as text, so this pointer survives any
    // LoadValues call.
    QObject *FLink = nullptr;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TSampleProps::TOptions)
