/*
 * Checks that choosing a language from the main window's menu retranslates every label, button,
 * menu title and menu entry. The switch also rebuilds the language menu with the tick moved and
 * stores the choice in the window's desktop settings. Applying the same language again must change
 * nothing. SetUp starts the project fixture, builds the window, installs the catalogues from the
 * program folder and forces English before showing the window, so every test starts from English
 * texts.
 */
#include "main/Languages.h"
#include "main/MainForm.h"
#include "tests/project/ProjectFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WindowLanguage : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        Start();
        Window = std::make_unique<TMainForm>(Module);
        InstallLanguages(*Window, TestSupport::BinDir() + QStringLiteral("/locale"));
        Languages()->Apply(QStringLiteral("en"));
        Settle();
        Window->show();
    }
    void TearDown() override
    {
        Window.reset();
        ProjectTest::TearDown();
    }
    // Three rounds of posted events, so events posted while handling earlier ones are delivered
    // too.
    static void Settle()
    {
        for (int I = 0; I < 3; ++I)
            QCoreApplication::sendPostedEvents();
    }
    QMenu *LanguageMenu() const { return Window->MenuBar()->findChild<QMenu *>(QStringLiteral("miLanguage")); }
    // Matches the code stored in the action's data; returns null when no entry has it. After a
    // switch the menu is rebuilt, so actions must be looked up again rather than kept.
    QAction *LanguageAction(const QString &Code) const
    {
        for (QAction *A : LanguageMenu()->actions())
            if (A->data().toString() == Code)
                return A;
        return nullptr;
    }
    // Every text the window shows in labels, buttons, menus and menu entries, by object.
    QMap<QObject *, QString> Texts() const
    {
        QMap<QObject *, QString> Result;
        for (QLabel *L : Window->findChildren<QLabel *>())
            if (!L->text().isEmpty())
                Result.insert(L, L->text());
        for (QAbstractButton *B : Window->findChildren<QAbstractButton *>())
            if (!B->text().isEmpty())
                Result.insert(B, B->text());
        for (QMenu *M : Window->findChildren<QMenu *>()) {
            if (M == LanguageMenu())
                continue; // its entries name the languages, each in its own way
            if (!M->title().isEmpty())
                Result.insert(M, M->title());
            for (QAction *A : M->actions())
                if (!A->text().isEmpty())
                    Result.insert(A, A->text());
        }
        // Menu bar entries that open a menu are left out, because the menu loop already records
        // those menus' titles.
        for (QAction *A : Window->MenuBar()->actions())
            if (!A->text().isEmpty() && !A->menu())
                Result.insert(A, A->text());
        return Result;
    }

    std::unique_ptr<TMainForm> Window;
};

TEST_F(WindowLanguage, MenuSwitchRetranslatesTheWholeWindowAndIsStored)
{
    ASSERT_NE(LanguageMenu(), nullptr);
    const QList<QAction *> Entries = LanguageMenu()->actions();
    // English plus at least the five shipped catalogues.
    ASSERT_GE(Entries.size(), 6);
    EXPECT_EQ(Entries[0]->data().toString(), QStringLiteral("en"));
    EXPECT_TRUE(Entries[0]->isChecked());

    const QMap<QObject *, QString> English = Texts();
    ASSERT_FALSE(English.isEmpty());
    ASSERT_NE(LanguageAction(QStringLiteral("de")), nullptr);
    LanguageAction(QStringLiteral("de"))->trigger();
    Settle();
    EXPECT_EQ(Languages()->Current(), QStringLiteral("de"));
    EXPECT_EQ(Window->Desktop().Language, QStringLiteral("de"));
    ASSERT_NE(LanguageAction(QStringLiteral("de")), nullptr); // the menu was built again
    EXPECT_TRUE(LanguageAction(QStringLiteral("de"))->isChecked());
    EXPECT_FALSE(LanguageAction(QStringLiteral("en"))->isChecked());

    const QMap<QObject *, QString> German = Texts();
    int Changed = 0;
    for (auto It = English.cbegin(); It != English.cend(); ++It) {
        const QString Now = German.value(It.key());
        Changed += Now != It.value();
        // A text joined from several translations cannot be compared with the translation of the
        // whole, so it only has to differ.
        if (It.value().contains(QLatin1Char('\n'))) // put together from several translated texts
            EXPECT_NE(Now, It.value()) << "not retranslated: " << It.value().toStdString();
        else // a single text, or data such as a count, which passes unchanged
            EXPECT_EQ(Now, Languages()->Translate(It.value())) << "not retranslated: " << It.value().toStdString();
    }
    // At least ten texts must differ, so the loop cannot pass merely because most texts are data.
    EXPECT_GE(Changed, 10);

    // The same language again changes nothing.
    EXPECT_FALSE(Languages()->Apply(QStringLiteral("de")));
    Settle();
    EXPECT_EQ(Texts(), German);
}

} // namespace
