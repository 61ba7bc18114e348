// SPDX-License-Identifier: GPL-3.0-or-later
// The needle as it appears on the window: the worked positions, the two
// pen widths, one needle at a time, and the reading kept across repaints.

#include "fixture.h"

#include <QLineF>
#include <QPaintEvent>

#include <cmath>

namespace korvelo::test {
namespace {

struct NeedleRow {
    long double ratio;
    QPoint s, m, e;
};

// Positions worked out by hand for the dial at (158, 16), pivot (258, 199).
const NeedleRow WorkedRows[] = {
    {0.90L, {223, 137}, {202, 99}, {181, 61}},
    {0.938L, {223, 137}, {202, 99}, {181, 61}},
    {0.94387L, {227, 137}, {207, 97}, {188, 57}},
    {0.99L, {253, 137}, {249, 89}, {245, 42}},
    {1.0L, {258, 137}, {258, 89}, {258, 41}},
    {1.01L, {263, 137}, {266, 89}, {270, 41}},
    {1.05946L, {289, 137}, {308, 97}, {328, 57}},
    {1.065L, {292, 137}, {313, 98}, {334, 60}},
    {1.20L, {292, 137}, {313, 98}, {334, 60}},
};

void PrintTo(const NeedleRow& row, std::ostream* os)
{
    *os << "ratio " << static_cast<double>(row.ratio);
}

bool isBlack(QRgb c)
{
    return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
}

// A 1-pixel line steps where the rasteriser rounds: a point of the ideal
// line has a line pixel among itself and its eight neighbours.
bool blackNear(const QImage& image, QPoint p)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isBlack(image.pixel(p + QPoint(dx, dy))))
                return true;
    return false;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

class NeedleTest : public MainWindowTest, public ::testing::WithParamInterface<NeedleRow> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createWindow();
        before = grabClient(*window);
    }
    QImage before;
};

TEST_P(NeedleTest, DrawsTheWorkedSegments)
{
    const NeedleRow row = GetParam();
    window->DrawNeedle(row.ratio);
    const QImage after = grabClient(*window);

    // Points along both segments are black.
    for (double t = 0.0; t <= 1.0; t += 0.05) {
        const QPoint inner = (QLineF(row.s, row.m).pointAt(t)).toPoint();
        const QPoint outer = (QLineF(row.m, row.e).pointAt(t)).toPoint();
        EXPECT_TRUE(isBlack(after.pixel(inner))) << "inner at " << inner.x() << "," << inner.y();
        EXPECT_TRUE(blackNear(after, outer)) << "outer at " << outer.x() << "," << outer.y();
    }
    // The inner half is 3 pixels wide: its neighbours across the line are
    // black too; the outer half is 1 pixel wide: two pixels across, the
    // dial shows as before.
    const QLineF inner(row.s, row.m);
    const QPointF across = QPointF(-inner.dy(), inner.dx()) / inner.length();
    const QPointF innerMid = inner.pointAt(0.5);
    EXPECT_TRUE(isBlack(after.pixel((innerMid + across).toPoint())));
    EXPECT_TRUE(isBlack(after.pixel((innerMid - across).toPoint())));
    const QLineF outer(row.m, row.e);
    const QPointF acrossOuter = QPointF(-outer.dy(), outer.dx()) / outer.length();
    for (double t : {0.3, 0.6}) {
        const QPoint side = (outer.pointAt(t) + 2.5 * acrossOuter).toPoint();
        EXPECT_EQ(after.pixel(side), before.pixel(side)) << "beside the 1-pixel half";
    }

    // Nothing changed away from the needle, and nothing outside Image2's
    // rectangle.
    const QRect image2(179, 35, 164, 106);
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) == before.pixel(x, y))
                continue;
            ++changed;
            const QPointF p(x, y);
            const double d = std::min(distanceToSegment(p, row.s, row.m), distanceToSegment(p, row.m, row.e));
            EXPECT_LE(d, 2.5) << "stray pixel at " << x << "," << y;
            EXPECT_TRUE(image2.contains(x, y)) << "outside Image2 at " << x << "," << y;
        }
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(WorkedTable, NeedleTest, ::testing::ValuesIn(WorkedRows),
                         [](const auto& row) {
                             return "ratio_" + std::to_string(static_cast<int>(std::lround(row.param.ratio * 100000.0L)));
                         });

using NeedleLifeTest = MainWindowTest;

TEST_F(NeedleLifeTest, VerticalNeedleForRatioOne)
{
    createWindow();
    const QImage before = grabClient(*window);
    window->DrawNeedle(1.0L);
    const QImage after = grabClient(*window);
    for (int y = 41; y <= 137; ++y)
        EXPECT_TRUE(isBlack(after.pixel(258, y))) << "y " << y;
    // 3 pixels wide below y 89; 1 pixel wide above (where the dial itself is
    // not black: away from the centre marker's box and the zero tick).
    for (int y = 92; y <= 135; ++y) {
        EXPECT_TRUE(isBlack(after.pixel(257, y))) << "y " << y;
        EXPECT_TRUE(isBlack(after.pixel(259, y))) << "y " << y;
    }
    for (int y = 68; y <= 86; ++y) {
        EXPECT_EQ(after.pixel(257, y), before.pixel(257, y)) << "y " << y;
        EXPECT_EQ(after.pixel(259, y), before.pixel(259, y)) << "y " << y;
    }
}

TEST_F(NeedleLifeTest, EachCallLeavesOneNeedle)
{
    createWindow();
    const QImage empty = grabClient(*window);
    window->DrawNeedle(0.938L);
    window->DrawNeedle(1.065L);
    const QImage after = grabClient(*window);
    // The first needle's tip region is back to the dial.
    for (QPoint p : {QPoint(181, 61), QPoint(190, 80), QPoint(202, 99), QPoint(215, 122)})
        EXPECT_EQ(after.pixel(p), empty.pixel(p)) << p.x() << "," << p.y();
    EXPECT_TRUE(isBlack(after.pixel(334, 60)));
}

TEST_F(NeedleLifeTest, NeedleSurvivesAFullRepaintAndStopLeavesIt)
{
    createWindow();
    window->DrawNeedle(1.01L);
    window->clientArea()->repaint();
    window->hide();
    window->show();
    settle();
    const QImage after = grabClient(*window);
    EXPECT_TRUE(isBlack(after.pixel(270, 41)));
    EXPECT_TRUE(isBlack(after.pixel(263, 137)));
    window->form().StopClick();
    EXPECT_TRUE(isBlack(grabClient(*window).pixel(266, 89)));
}

// Records the client-area rectangles that paint events cover.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget* client) : m_client(client) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* w = qobject_cast<QWidget*>(watched); w && (w == m_client || m_client->isAncestorOf(w))) {
                const QRect r = static_cast<QPaintEvent*>(event)->rect();
                painted.append(QRect(w->mapTo(m_client, r.topLeft()), r.size()));
            }
        return false;
    }
    QList<QRect> painted;

private:
    QWidget* m_client;
};

TEST_F(NeedleLifeTest, DrawingRepaintsOnlyImage2sRectangleAndAtOnce)
{
    createWindow();
    PaintRecorder recorder(window->clientArea());
    qApp->installEventFilter(&recorder);
    window->DrawNeedle(0.99L);
    qApp->removeEventFilter(&recorder);
    ASSERT_FALSE(recorder.painted.isEmpty()) << "the needle is drawn before DrawNeedle returns";
    const QRect image2(179, 35, 164, 106);
    for (const QRect& r : recorder.painted)
        EXPECT_TRUE(image2.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

TEST_F(NeedleLifeTest, NoNeedleBeforeTheFirstMeasurement)
{
    createWindow();
    const QImage now = grabClient(*window);
    // The needle's path at ratio 1 between the marker box and the legend
    // shows the dial's face, not a needle.
    for (int y = 125; y <= 135; ++y)
        EXPECT_FALSE(isBlack(now.pixel(258, y))) << "y " << y;
}

}  // namespace
}  // namespace korvelo::test
