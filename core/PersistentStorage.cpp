/*
 * Stores named values in a hash keyed by the case-folded name, so lookup, insertion and removal
 * all ignore letter case.
 */
#include "core/PersistentStorage.h"

IPersistentStorage *PersistentStorage = nullptr;

QVariant TPersistentStorage::Require(const QString &Name) const
{
    return FValues.value(Key(Name));
}

void TPersistentStorage::Declare(const QString &Name, const QVariant &Value)
{
    FValues.insert(Key(Name), Value);
}

void TPersistentStorage::Remove(const QString &Name)
{
    FValues.remove(Key(Name));
}
