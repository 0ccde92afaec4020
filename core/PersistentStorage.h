#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// Named values kept in memory for the lifetime of the process (never written to disk).
// Names are compared without regard to letter case. UI thread only.
class IPersistentStorage
{
public:
    virtual ~IPersistentStorage() = default;
    // The stored value, or Null when no entry has that name.
    virtual QVariant Require(const QString &Name) const = 0;
    // Creates the entry when missing, then stores a copy of Value.
    virtual void Declare(const QString &Name, const QVariant &Value) = 0;
    // Deletes the entry when present.
    virtual void Remove(const QString &Name) = 0;
};

// The program's named values; set by the project data module while it exists, null otherwise.
extern IPersistentStorage *PersistentStorage;

class TPersistentStorage : public IPersistentStorage
{
public:
    QVariant Require(const QString &Name) const override;
    void Declare(const QString &Name, const QVariant &Value) override;
    void Remove(const QString &Name) override;

private:
    static QString Key(const QString &Name) { return Name.toCaseFolded(); }
    QHash<QString, QVariant> FValues;
};
