#pragma once

#include "engine/VideoProp.h"
#include "formats/FormatButton.h"
#include "formats/frFormats.h"
#include "foundation/xml/xXML.h"
#include "project/dmVideo.h"
#include "tests/project/ProjectFixture.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

// A started project (shipped description document, own home folder, so "favorites.xml" is a
// real file in a temporary folder) and a formats frame of the given width.
class FormatsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        Start();
    }
    void TearDown() override
    {
        Frame.reset();
        Flush();
        ProjectTest::TearDown();
    }

    TFormatsFrame *MakeFrame(int Width = 340, bool DoBuild = true)
    {
        Frame = std::make_unique<TFormatsFrame>(Module, nullptr, Width);
        if (DoBuild)
            Frame->Build();
        return Frame.get();
    }
    // Runs pending deletions (buttons released with deleteLater).
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TFormatButton *ButtonOf(QWidget *Panel, const QString &Name)
    {
        for (TFormatButton *B : Frame->Buttons(Panel))
            if (B->Node() && B->Node()->Values("name") == Name)
                return B;
        return nullptr;
    }
    QStringList FavoriteNames()
    {
        QStringList Names;
        for (TFormatButton *B : Frame->Buttons(Frame->pnlConvFavorites()))
            Names << (B->Node() ? B->Node()->Values("name") : QStringLiteral("<no element>"));
        return Names;
    }
    // Favorite names as the file on disk has them.
    QStringList FavoriteNamesOnDisk()
    {
        QStringList Names;
        TxmlNode Doc;
        Doc.LoadFromFile(Module->FavXMLFileName());
        if (TxmlNode *Favs = Doc.FindNode("favorites"))
            for (TxmlNode *F : Favs->List("favorite"))
                Names << F->Values("name");
        return Names;
    }

    std::unique_ptr<TFormatsFrame> Frame;
};
