#pragma once

#include "project/dmVideo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// A project data module whose description document is read from SchemeFolder (the build's
// program folder unless a test points it elsewhere).
class TTestProject : public TVideoProjectData
{
public:
    static inline QString SchemeFolder;

protected:
    void LoadSchemeXML() override
    {
        XMLFolder = SchemeFolder;
        TVideoProjectData::LoadSchemeXML();
    }
};

// Every test gets its own home folder, so the per-user files ("desktop.xml", "favorites.xml")
// start absent and never touch another test's.
class ProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SavedHome = qgetenv("HOME");
        qputenv("HOME", Home.path().toUtf8());
        TTestProject::SchemeFolder = TestSupport::BinDir() + QStringLiteral("/XML/");
    }
    void TearDown() override
    {
        Stop();
        qputenv("HOME", SavedHome);
    }

    TTestProject *Start()
    {
        Owner = CreateProjectData<TTestProject>();
        Module = Owner.get();
        return Module;
    }
    void Stop()
    {
        Module = nullptr;
        Owner.reset();
    }

    QTemporaryDir Home;
    QByteArray SavedHome;
    TProjectDataPtr<TTestProject> Owner;
    TTestProject *Module = nullptr;
};
