#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

// Answers the next modal dialog or message box the code under test opens: Prepare runs on it
// first (to fill in an edit), then it is accepted (OK) or rejected (Cancel). The texts of its
// labels are collected in Seen, so a test can check what the user was told.
class TModalAnswer
{
public:
    explicit TModalAnswer(bool Accept, std::function<void(QDialog *)> Prepare = {})
        : FAccept(Accept), FPrepare(std::move(Prepare))
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    QString Seen;
    int Count = 0;

private:
    void Poll()
    {
        auto *Dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        ++Count;
        for (const QLabel *L : Dialog->findChildren<QLabel *>())
            Seen += L->text() + QLatin1Char('\n');
        if (FPrepare)
            FPrepare(Dialog);
        // The skinned message box names its buttons "msgButton0" (OK), "msgButton1" (Cancel).
        if (auto *Ok = Dialog->findChild<QAbstractButton *>(QStringLiteral("msgButton0"))) {
            auto *Cancel = Dialog->findChild<QAbstractButton *>(QStringLiteral("msgButton1"));
            if (FAccept)
                Ok->click();
            else if (Cancel)
                Cancel->click();
            else
                Dialog->reject();
            return;
        }
        if (auto *Box = qobject_cast<QMessageBox *>(Dialog)) {
            Seen += Box->text() + QLatin1Char('\n') + Box->informativeText() + QLatin1Char('\n');
            QAbstractButton *B = Box->button(FAccept ? QMessageBox::Ok : QMessageBox::Cancel);
            if (B) {
                B->click();
                return;
            }
        }
        if (FAccept)
            Dialog->accept();
        else
            Dialog->reject();
    }

    bool FAccept;
    std::function<void(QDialog *)> FPrepare;
    QTimer FTimer;
};

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}
