#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The base of every error the program raises. It carries the text the user will see.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &AMessage) : FMessage(AMessage), FUtf8(AMessage.toUtf8()) {}
    ~Exception() override = default;

    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// An operating-system call failed; the message is the system's own description of the error.
class EOSError : public Exception
{
public:
    explicit EOSError(const QString &AMessage, int ACode = 0) : Exception(AMessage), ErrorCode(ACode) {}
    int ErrorCode = 0;
};
