// The expected size and time on the "Edit" step: real sample encodes of small generated clips
// through the program's encoder front end.
#include "Options/EstimateLine.h"
#include "main/MainForm.h"
#include "project/dmVideo.h"
#include "runner/EncoderTools.h"
#include "tests/main/window/WindowFixture.h"
#include "tests/main/window/WindowParts.h"
#include "tests/support/TestSupport.h"
#include "views/FilmView.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace TestSupport;

class EstimateLineTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        SetToolFolder(BinDir());
        ASSERT_TRUE(Dir.isValid());
        // MPEG-4 Part 2 pictures: encoded for Matroska, so the quality changes the size.
        for (const char *Name : {"a.mp4", "b.mp4"})
            ASSERT_TRUE(MakeClip(Dir.filePath(QLatin1String(Name)),
                                 {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"), QStringLiteral("-c:v"),
                                  QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2")}));
        WriteFile(Dir.filePath(QStringLiteral("broken.mp4")), QByteArray(4096, 'x'));
        Start();
        Window = std::make_unique<TMainForm>(Module);
    }
    void TearDown() override
    {
        Window.reset();
        SetToolFolder(QString());
        ProjectTest::TearDown();
    }
    TEstimateLine *Line() const { return Window->findChild<TEstimateLine *>(); }

    QTemporaryDir Dir;
    std::unique_ptr<TMainForm> Window;
};

// The line says "estimating..." until the samples are done, then the size and time; a settings
// change starts over and cancels the estimate still running (none of its answers arrive); a
// focused file that cannot be sampled says so; a target that cannot be estimated hides it.
TEST_F(EstimateLineTest, FollowsTheSettingsAndTheFocusedFile)
{
    AddRows(*Module->Store(), {Dir.filePath(QStringLiteral("a.mp4")), Dir.filePath(QStringLiteral("b.mp4")),
                               Dir.filePath(QStringLiteral("broken.mp4"))});
    ViewOf(*Window)->LoadData();
    ConvertProperties->SetConvertTypeStr(QStringLiteral("MKV"));
    ConvertProperties->SetEncoderSpeed(esFaster);
    ConvertProperties->SetVideoEncodeQuality(TVideoConvertProperties::veqFast);
    Window->show();
    Window->ClickStep(1);
    TEstimateLine *L = Line();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(L->isVisible());
    QSignalSpy Answers(L->Estimator(), &TEstimator::Estimated);
    EXPECT_EQ(L->lbFile()->text(), QStringLiteral("This file: estimating..."));
    EXPECT_EQ(L->lbBatch()->text(), QStringLiteral("All files: estimating..."));

    const QRegularExpression Known(QStringLiteral("^All files: \\d+ kB, \\d+ s$"));
    QTRY_VERIFY_WITH_TIMEOUT(Known.match(L->lbBatch()->text()).hasMatch(), 120000);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^This file: \\d+ kB, \\d+ s$")).match(L->lbFile()->text()).hasMatch())
        << L->lbFile()->text().toStdString();
    const QString Low = L->lbBatch()->text();

    // Two changes in a row: the first estimate is cancelled before it answers.
    ConvertProperties->SetVideoEncodeQuality(TVideoConvertProperties::veqNormal);
    L->Refresh();
    const int Cancelled = L->Estimator()->Generation();
    EXPECT_EQ(L->lbBatch()->text(), QStringLiteral("All files: estimating..."));
    ConvertProperties->SetVideoEncodeQuality(TVideoConvertProperties::veqVeryHigh);
    L->Refresh();
    const int Current = L->Estimator()->Generation();
    ASSERT_NE(Current, Cancelled);
    QTRY_VERIFY_WITH_TIMEOUT(Known.match(L->lbBatch()->text()).hasMatch(), 120000);
    EXPECT_NE(L->lbBatch()->text(), Low);
    for (const QList<QVariant> &Answer : Answers)
        EXPECT_NE(Answer[0].toInt(), Cancelled);

    // The file that is no video, focused: its own line says so, the batch keeps the others.
    ViewOf(*Window)->SetFocusedIndex(2);
    QTRY_COMPARE_WITH_TIMEOUT(L->lbFile()->text(), QStringLiteral("This file: cannot be estimated"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(Known.match(L->lbBatch()->text()).hasMatch(), 60000);

    // An older target is not sampled: nothing is shown.
    ConvertProperties->SetConvertTypeStr(QStringLiteral("AVI"));
    L->Refresh();
    EXPECT_FALSE(L->lbFile()->isVisible());
    EXPECT_FALSE(L->lbBatch()->isVisible());
}

} // namespace
