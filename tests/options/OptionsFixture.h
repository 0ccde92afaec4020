#pragma once

#include "Options/OptionPages.h"
#include "Options/OptionsPanel.h"
#include "engine/VideoProp.h"
#include "project/dmVideo.h"
#include "tests/formats/WidgetTestSupport.h"
#include "tests/project/ProjectFixture.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

// A started project with the shipped description document and an options panel over it.
class OptionsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        Start();
        Panel = std::make_unique<TOptionsPanel>(Module);
    }
    void TearDown() override
    {
        Panel.reset();
        Flush();
        ProjectTest::TearDown();
    }
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Builds the pages for a target, as a click on its button does.
    void Target(const char *Value)
    {
        ConvertProperties->SetConvertTypeStr(QString::fromLatin1(Value));
        Panel->BuildOptions();
        Flush();
    }
    template <class T> T *PageOf(const char *Group)
    {
        return qobject_cast<T *>(Panel->Page(QString::fromLatin1(Group)));
    }

    std::unique_ptr<TOptionsPanel> Panel;
};
