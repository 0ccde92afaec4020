#include "views/FilmView.h"
#include "skin/SkinPaint.h"
#include "tests/main/window/WindowFixture.h"
#include "views/PaintUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

QPixmap Square(const QColor &Color)
{
    QPixmap P(16, 16);
    P.fill(Color);
    return P;
}

class FilmViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Store = std::make_unique<TVideoFileStore>(QStringLiteral("files"));
        View = std::make_unique<TFilmView>();
        View->SetStore(Store.get());
        View->Colors().Bucket = Square(Qt::red);
        View->Colors().BucketHot = Square(Qt::blue);
        View->OnLoadData = [this](TFilmView *) { ++Loads; };
    }

    void AddFiles(int Count)
    {
        QStringList Paths;
        for (int I = 1; I <= Count; ++I)
            Paths << QStringLiteral("/no/such/folder/clip%1.avi").arg(I);
        AddRows(*Store, Paths);
    }

    void Show(int Width)
    {
        View->LoadData();
        View->resize(Width, View->ContentHeight());
    }

    QImage Render()
    {
        QImage Image(View->size(), QImage::Format_ARGB32);
        Image.fill(Qt::black);
        View->render(&Image);
        return Image;
    }

    // A point between the thumbnail box and the texts, above the bottom rule: background only.
    static QPoint BackgroundPoint(int Row) { return QPoint(76, Row * TFilmView::RowHeight + 72); }
    QPoint StripPoint(int Row) const { return QPoint(View->width() - 3, Row * TFilmView::RowHeight + 5); }
    QPoint IconPoint(int Row) const { return QPoint(View->width() - 16, Row * TFilmView::RowHeight + 38); }

    void Mouse(QEvent::Type Type, const QPoint &Pos, Qt::MouseButton Button = Qt::NoButton)
    {
        const Qt::MouseButtons Buttons = Type == QEvent::MouseButtonPress ? Qt::MouseButtons(Button) : Qt::NoButton;
        QMouseEvent E(Type, QPointF(Pos), View->mapToGlobal(QPointF(Pos)), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(View.get(), &E);
    }
    void Key(int KeyCode, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QKeyEvent E(QEvent::KeyPress, KeyCode, Mods);
        QApplication::sendEvent(View.get(), &E);
    }

    std::unique_ptr<TVideoFileStore> Store;
    std::unique_ptr<TFilmView> View;
    int Loads = 0;
};

TEST_F(FilmViewTest, RowBackgroundsForEvenOddHotAndFocused)
{
    AddFiles(4);
    Show(300);
    View->SetFocusedIndex(2);
    Mouse(QEvent::MouseMove, QPoint(150, 1 * 77 + 20)); // row 1 (odd) is hot
    const QImage Image = Render();

    const struct
    {
        int Row;
        QColor Expected;
        const char *What;
    } Cases[] = {
        {0, {255, 243, 212}, "even"},
        {1, {201, 201, 201}, "odd, hot"},
        {2, {152, 152, 152}, "focused"},
        {3, {255, 255, 255}, "odd"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Image.pixelColor(BackgroundPoint(C.Row)), C.Expected) << C.What;

    // The hot row moves to the even row 0; the focused row keeps its colour when it is hot.
    Mouse(QEvent::MouseMove, QPoint(150, 20));
    EXPECT_EQ(Render().pixelColor(BackgroundPoint(0)), QColor(201, 204, 213));
    Mouse(QEvent::MouseMove, QPoint(150, 2 * 77 + 20));
    EXPECT_EQ(Render().pixelColor(BackgroundPoint(2)), QColor(152, 152, 152));

    // Leaving the view clears the hot row.
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(View.get(), &Leave);
    EXPECT_EQ(View->HotIndex(), -1);
    EXPECT_EQ(Render().pixelColor(BackgroundPoint(1)), QColor(255, 255, 255));
}

TEST_F(FilmViewTest, ProgressBarEndsAtItsShareOfTheWidth)
{
    AddFiles(2);
    for (const int Width : {300, 201}) {
        Show(Width);
        View->SetFocusedIndex(1);
        View->SetProgress(1, 50);
        const QImage Image = Render();
        const int End = MulDiv(50, Width, 100); // 150, 101 (half rounds up)
        const int Y = 72;
        const QColor Inside = Image.pixelColor(End - 1, Y);
        EXPECT_GT(Inside.green(), Inside.red()) << Width; // the green gradient
        EXPECT_GT(Inside.green(), Inside.blue()) << Width;
        EXPECT_EQ(Image.pixelColor(End, Y), QColor(255, 243, 212)) << Width; // even row background
        const QColor Start = Image.pixelColor(0, Y);                         // starts at ProgressStart
        EXPECT_NEAR(Start.red(), 145, 2) << Width;
        EXPECT_NEAR(Start.green(), 179, 2) << Width;
        EXPECT_NEAR(Start.blue(), 45, 2) << Width;
    }
}

TEST_F(FilmViewTest, RemoveStripIdleHotAndPressed)
{
    AddFiles(2);
    Show(300);
    View->SetFocusedIndex(1);
    const QColor Hot(201, 204, 213); // row 0 is even and hot

    Mouse(QEvent::MouseMove, QPoint(150, 20)); // on the row, not on the strip
    QImage Image = Render();
    EXPECT_EQ(Image.pixelColor(StripPoint(0)), Hot);
    EXPECT_EQ(Image.pixelColor(IconPoint(0)), QColor(Qt::red));
    EXPECT_EQ(Image.pixelColor(IconPoint(1)), QColor(Qt::red)); // every row shows the icon

    Mouse(QEvent::MouseMove, StripPoint(0));
    Image = Render();
    EXPECT_EQ(Image.pixelColor(StripPoint(0)), QColor(255, 255, 255));
    EXPECT_EQ(Image.pixelColor(IconPoint(0)), QColor(Qt::blue));
    EXPECT_TRUE(View->MouseInBucket());

    Mouse(QEvent::MouseButtonPress, StripPoint(0), Qt::LeftButton);
    Image = Render();
    EXPECT_EQ(Image.pixelColor(StripPoint(0)), QColor(232, 232, 232));
    EXPECT_EQ(Image.pixelColor(IconPoint(0)), QColor(Qt::blue));

    // No strip and no icon in "Convert" mode.
    View->SetShowButton(false);
    Image = Render();
    EXPECT_NE(Image.pixelColor(IconPoint(1)), QColor(Qt::red));
    EXPECT_FALSE(View->MouseInBucket());
}

TEST_F(FilmViewTest, TintOnlyWhenSeveralRowsAreSelected)
{
    AddFiles(3);
    View->SetShowButton(false);
    Show(300);
    View->SetMultiSelect(true);
    View->SetFocusedIndex(0);
    EXPECT_EQ(Render().pixelColor(BackgroundPoint(0)), QColor(152, 152, 152)); // one selected: no tint

    // Ctrl-click adds row 1: both selected rows are tinted, row 2 is not.
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(150, 77 + 20), View->mapToGlobal(QPointF(150, 77 + 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(View.get(), &Press);
    EXPECT_EQ(View->SelectedCount(), 2);
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(View.get(), &Leave);
    const QImage Image = Render();
    const QColor Tinted = Image.pixelColor(BackgroundPoint(0)); // selected, no longer focused, even row
    EXPECT_LT(Tinted.red(), 255) << "light blue over the cream row";
    EXPECT_GT(Tinted.blue(), 212);
    EXPECT_NE(Image.pixelColor(BackgroundPoint(1)), QColor(152, 152, 152)); // focused and selected: tinted too
    EXPECT_EQ(Image.pixelColor(BackgroundPoint(2)), QColor(255, 243, 212));

    // Shift+Down extends the selection from the focused row; Ctrl+A selects all.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(View->SelectedCount(), 2);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(View->SelectedCount(), 3);
}

TEST_F(FilmViewTest, NameStopsBeforeTheRemoveStrip)
{
    AddRows(*Store, {QStringLiteral("/x/") + QString(200, QLatin1Char('W')) + QStringLiteral(".avi")});
    Show(300);
    View->SetFocusedIndex(-1);
    const QImage Image = Render();
    const QColor Back(255, 243, 212);
    int InkInStrip = 0;
    int InkBeforeStrip = 0;
    for (int Y = 10; Y < 29; ++Y) {
        for (int X = 300 - TFilmView::BucketWidth; X < 300; ++X)
            InkInStrip += Image.pixelColor(X, Y) != Back;
        for (int X = 200; X < 300 - TFilmView::BucketWidth; ++X)
            InkBeforeStrip += Image.pixelColor(X, Y) != Back;
    }
    EXPECT_EQ(InkInStrip, 0);
    EXPECT_GT(InkBeforeStrip, 0); // the name reaches the strip, ending in an ellipsis
}

TEST_F(FilmViewTest, ThumbnailIsClippedToTheRoundedBox)
{
    AddFiles(1);
    QImage Red(64, 64, QImage::Format_RGB32);
    Red.fill(Qt::red);
    SetThumbnail(*Store, 1, Red);
    Show(300);
    View->SetFocusedIndex(-1);
    const QImage Image = Render();
    EXPECT_EQ(Image.pixelColor(40, 38), QColor(Qt::red));
    EXPECT_EQ(Image.pixelColor(8, 6), QColor(255, 243, 212)); // the corner is cut round
    EXPECT_EQ(Image.pixelColor(71, 69), QColor(255, 243, 212));

    // A new picture for the row is shown after its update.
    QImage Blue(64, 64, QImage::Format_RGB32);
    Blue.fill(Qt::blue);
    SetThumbnail(*Store, 1, Blue);
    View->UpdateRecord(1);
    EXPECT_EQ(Render().pixelColor(40, 38), QColor(Qt::blue));
}

// At twice the pixel density the store makes 128-pixel thumbnails: each of their pixels is one
// device pixel in the 64-point box, not a 2 x 2 block of a picture drawn twice too large.
TEST_F(FilmViewTest, ADenserThumbnailFillsTheBoxPixelForPixel)
{
    AddFiles(1);
    QImage Checks(128, 128, QImage::Format_RGB32);
    for (int Y = 0; Y < 128; ++Y)
        for (int X = 0; X < 128; ++X)
            Checks.setPixelColor(X, Y, (X + Y) % 2 ? Qt::white : Qt::black);
    SetThumbnail(*Store, 1, Checks);
    Show(300);
    View->SetFocusedIndex(-1);
    QImage Image(View->size() * 2, QImage::Format_ARGB32);
    Image.setDevicePixelRatio(2);
    Image.fill(Qt::red);
    View->render(&Image);
    // Device pixels around the centre of the box (40, 38 in points) alternate one by one.
    for (int X = 70; X < 90; ++X)
        EXPECT_NE(Image.pixelColor(X, 76), Image.pixelColor(X + 1, 76)) << X;
}

TEST_F(FilmViewTest, PaintingLeavesTheStoresCurrentRowAlone)
{
    AddFiles(3);
    Show(300);
    ASSERT_TRUE(Store->Locate(2));
    Render();
    EXPECT_EQ(Store->Data()->RecNo(), 2);
}

TEST_F(FilmViewTest, LoadDataFiltersSortsAndKeepsTheFocus)
{
    AddFiles(5);
    SetFlag(*Store, 2, Store->fieldIsConverted(), true);
    SetFlag(*Store, 4, Store->fieldIsDeleted(), true);

    const struct
    {
        bool IgnoreConverted;
        std::vector<int> RecNos;
    } Cases[] = {
        {true, {1, 3, 5}},     // "Add file": converted and deleted rows left out
        {false, {1, 3, 5, 2}}, // "Convert": converted after unconverted
    };
    for (const auto &C : Cases) {
        View->SetIgnoreConverted(C.IgnoreConverted);
        View->LoadData();
        std::vector<int> Got;
        for (int I = 0; I < View->RowCount(); ++I)
            Got.push_back(View->Node(I).RecNo);
        EXPECT_EQ(Got, C.RecNos);
    }
    EXPECT_EQ(View->Node(3).Progress, 100);
    EXPECT_EQ(View->FindNode(5), 2);
    EXPECT_EQ(View->FindNode(4), -1);

    // The focused file stays focused; when it is gone the first row is.
    View->SetFocusedIndex(View->FindNode(5));
    View->LoadData();
    EXPECT_EQ(View->FocusedRecNo(), 5);
    SetFlag(*Store, 5, Store->fieldIsDeleted(), true);
    View->LoadData();
    EXPECT_EQ(View->FocusedRecNo(), 1);

    // An empty store: no rows, no focus, and OnLoadData still raised.
    Store->Clear();
    const int Before = Loads;
    View->LoadData();
    EXPECT_EQ(View->RowCount(), 0);
    EXPECT_EQ(View->FocusedRecNo(), 0);
    EXPECT_EQ(Loads, Before + 1);
}

TEST_F(FilmViewTest, RemoveButtonSequences)
{
    enum TStep { MoveStrip, MoveRow, MoveOtherRow, Press, Release, Escape };
    const struct
    {
        const char *What;
        std::vector<TStep> Steps;
        bool Removed;
    } Cases[] = {
        {"press and release on the strip", {MoveStrip, Press, Release}, true},
        {"moved to another row before the release", {MoveStrip, Press, MoveOtherRow, Release}, false},
        {"left the strip and came back", {MoveStrip, Press, MoveRow, MoveStrip, Release}, false},
        {"Escape before the release", {MoveStrip, Press, Escape, Release}, false},
        {"pressed beside the strip", {MoveRow, Press, MoveStrip, Release}, false},
    };
    for (const auto &C : Cases) {
        SetUp();
        AddFiles(3);
        Show(300);
        const int LoadsBefore = Loads;
        QPoint Pos(-1, -1);
        for (const TStep S : C.Steps) {
            switch (S) {
            case MoveStrip:
                Mouse(QEvent::MouseMove, Pos = StripPoint(0));
                break;
            case MoveRow:
                Mouse(QEvent::MouseMove, Pos = QPoint(150, 20));
                break;
            case MoveOtherRow:
                Mouse(QEvent::MouseMove, Pos = StripPoint(1));
                break;
            case Press:
                Mouse(QEvent::MouseButtonPress, Pos, Qt::LeftButton);
                break;
            case Release:
                Mouse(QEvent::MouseButtonRelease, Pos, Qt::LeftButton);
                break;
            case Escape:
                Key(Qt::Key_Escape);
                break;
            }
        }
        Store->Locate(1);
        EXPECT_EQ(Store->fieldIsDeleted()->AsBoolean(), C.Removed) << C.What;
        EXPECT_EQ(View->RowCount(), C.Removed ? 2 : 3) << C.What;
        EXPECT_EQ(Loads, LoadsBefore + (C.Removed ? 1 : 0)) << C.What;
    }
}

TEST_F(FilmViewTest, KeyboardAndNextPrevMoveTheFocusWithinTheList)
{
    AddFiles(3);
    Show(300);
    std::vector<int> Focus;
    QObject::connect(View.get(), &TFilmView::FocusChanged, [&Focus](int RecNo) { Focus.push_back(RecNo); });
    int Scrolls = 0;
    QObject::connect(View.get(), &TFilmView::EnsureVisibleRequested, [&Scrolls](const QRect &) { ++Scrolls; });
    Key(Qt::Key_Down);
    Key(Qt::Key_End);
    View->FocusNext(); // at the end: stays
    Key(Qt::Key_Up);
    View->FocusPrevious();
    View->FocusPrevious(); // at the start: stays
    EXPECT_EQ(Focus, (std::vector<int>{2, 3, 2, 1}));
    EXPECT_GE(Scrolls, 4); // every move asks for the row to be scrolled into view
}

} // namespace
