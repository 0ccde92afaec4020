#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// A registered "class" is a factory: it makes a new instance owned by Owner (the parent object;
// for option frames the panel widget they are placed on). An empty function means "no class".
//   RegisterOptionFrame("OptionsPath", [](QObject *Owner) -> QObject * {
//       return new TOptionsPathFrame(qobject_cast<QWidget *>(Owner)); });
using TClassFactory = std::function<QObject *(QObject *Owner)>;

// The registry of option frame classes, looked up by the names of the options description.
// Names are compared exactly (as UTF-8 bytes). Filled while the program starts, then only read.
class TClassManager
{
public:
    // Adds the pair; a second registration under the same name replaces the first.
    void RegisterClass(const QString &AName, const TClassFactory &AClass);
    // The factory registered under AName, or an empty function.
    TClassFactory FindClass(const QString &AName) const;

private:
    QHash<QByteArray, TClassFactory> FClasses;
};

// The program's class registry. It is created by the first RegisterOptionFrame (so registration
// from any module's initialisation works whatever the order) or by InitClassManager, and freed
// by FinalizeClassManager at exit.
extern TClassManager *ClassManager;
void InitClassManager();
void FinalizeClassManager();

// Forwards to ClassManager->RegisterClass, creating the registry when needed.
void RegisterOptionFrame(const QString &AName, const TClassFactory &AClass);
