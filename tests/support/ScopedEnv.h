/*
 * Sets or unsets environment variables for as long as the object lives, and puts them back when it
 * is destroyed. The constructor records each variable's earlier value (or that it was unset)
 * before changing it. The destructor walks that record backwards, so a name listed twice ends with
 * the value it had before the first change. Copying is deleted so each restore happens only once.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <optional>

namespace TestSupport {

// Sets (or, with a null value, unsets) environment variables while it lives; the old values
// come back after it.
class TScopedEnv
{
public:
    explicit TScopedEnv(const QList<QPair<const char *, QByteArray>> &Values)
    {
        for (const auto &[Name, Value] : Values) {
            FSaved.append({Name, qEnvironmentVariableIsSet(Name) ? std::optional(qgetenv(Name)) : std::nullopt});
            if (Value.isNull())
                qunsetenv(Name);
            else
                qputenv(Name, Value);
        }
    }
    TScopedEnv(const char *Name, const QByteArray &Value)
        : TScopedEnv(QList<QPair<const char *, QByteArray>>{{Name, Value}})
    {
    }
    ~TScopedEnv()
    {
        for (auto It = FSaved.crbegin(); It != FSaved.crend(); ++It) {
            if (It->second)
                qputenv(It->first, *It->second);
            else
                qunsetenv(It->first);
        }
    }
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    QList<QPair<const char *, std::optional<QByteArray>>> FSaved;
};

} // namespace TestSupport
