/*
 * Keeps name-to-factory pairs in a hash keyed by the UTF-8 bytes of each name, behind a global
 * pointer that registration creates on demand and FinalizeClassManager frees and resets to null.
 */
#include "core/ClassMan.h"

TClassManager *ClassManager = nullptr;

void TClassManager::RegisterClass(const QString &AName, const TClassFactory &AClass)
{
    FClasses.insert(AName.toUtf8(), AClass);
}

TClassFactory TClassManager::FindClass(const QString &AName) const
{
    return FClasses.value(AName.toUtf8());
}

void InitClassManager()
{
    if (!ClassManager)
        ClassManager = new TClassManager();
}

void FinalizeClassManager()
{
    delete ClassManager;
    ClassManager = nullptr;
}

void RegisterOptionFrame(const QString &AName, const TClassFactory &AClass)
{
    InitClassManager();
    ClassManager->RegisterClass(AName, AClass);
}
