#pragma once

#include <QApplication>
#include <QString>

#include <functional>

// The application object with the one guard of the window: an exception escaping any slot,
// event handler, bus or timer callback (they all run inside notify) is shown to the user in
// the error box instead of ending the program. During teardown errors are silent.
class TGuardedApplication : public QApplication
{
    Q_OBJECT

public:
    TGuardedApplication(int &argc, char **argv);

    bool notify(QObject *Receiver, QEvent *Event) override;

    // From here on escaping errors are swallowed (the window and the modules are being freed).
    void SetTeardown(bool Value) { FTeardown = Value; }
    bool Teardown() const noexcept { return FTeardown; }

    // Shows an error text; by default the error box. Tests replace it.
    std::function<void(const QString &Text)> OnError;

    // Shows Text in the error box ("Error", OK).
    static void ShowErrorBox(const QString &Text);

private:
    void Report(const QString &Text);

    bool FTeardown = false;
    bool FReporting = false;
};
