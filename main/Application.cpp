/*
 * Every event delivery runs inside a try block, so an exception that escapes becomes a message.
 * Report sends the message to OnError, which shows the error box by default. It writes to standard
 * error instead while another report is running, when OnError is empty, or when OnError throws.
 * During teardown it drops the message.
 */
#include "main/Application.h"

#include "foundation/Exceptions.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"

#include <cstdio>

TGuardedApplication::TGuardedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    OnError = [](const QString &Text) { ShowErrorBox(Text); };
}

void TGuardedApplication::ShowErrorBox(const QString &Text)
{
    SkinMessage(QApplication::activeWindow(), Text, mkError);
}

bool TGuardedApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const Exception &E) {
        Report(E.Message());
    } catch (const std::exception &E) {
        // what() gives narrow text, which is read in the locale's encoding.
        Report(QString::fromLocal8Bit(E.what()));
    } catch (...) {
        Report(TranslateText("Unknown error"));
    }
    // An event whose handler threw is reported as not handled.
    return false;
}

void TGuardedApplication::Report(const QString &Text)
{
    if (FTeardown)
        return;
    // An error while the box of an earlier one is open goes to the error output only.
    if (FReporting || !OnError) {
        std::fprintf(stderr, "tarsier-video-converter: %s\n", Text.toUtf8().constData());
        return;
    }
    FReporting = true;
    try {
        OnError(Text);
    } catch (...) {
        std::fprintf(stderr, "tarsier-video-converter: %s\n", Text.toUtf8().constData());
    }
    FReporting = false;
}
