// PNG, SVG and PDF exports of the graph window and the detector view, and the CSV of its maps: the
// files are drawn by the windows' own painting, so the 1x PNG is the screen picture pixel for pixel.

#include "ui/picture_file.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>
#include <filesystem>

#include "session/array_settings.h"
#include "simulation/run_statistics.h"
#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/tgf.h"
#include "ui/tlsform.h"
#include "view/detector_view_colour.h"

namespace zarp {
namespace {

// Every <text> of an SVG file with its content (tspans included).
QStringList svgTexts(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&f);
    QStringList texts;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return texts;
}

// The output of a poppler tool, or nothing when it is not installed.
std::optional<QString> poppler(const char* tool, const std::string& path) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(exe, {QString::fromStdString(path)});
    if (!p.waitForFinished(20000)) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray head(const std::string& path, int n) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Pixels that differ between two pictures of the same size.
int differingPixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) return -1;
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) n += (x.pixel(c, r) & 0xFFFFFF) != (y.pixel(c, r) & 0xFFFFFF);
    return n;
}

struct ExportFixture : ::testing::Test {
    TempDir dir;
    TestHost host;
    RunState s{host};
    RecordingBus bus;

    std::string file(const std::string& name) const { return (dir.path() / name).string(); }
    std::string logText() const { return s.log.plainText(); }

    // The PDF has one page of the printed size of the picture, its fonts embedded.
    void expectPdf(const std::string& path, int width, int height, const PictureExportSettings& e) {
        EXPECT_EQ(head(path, 4), "%PDF");
        const auto info = poppler("pdfinfo", path);
        if (!info) GTEST_SKIP() << "pdfinfo is not installed";
        EXPECT_TRUE(info->contains(QRegularExpression("Pages:\\s+1\\n"))) << info->toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(*info);
        ASSERT_TRUE(m.hasMatch()) << info->toStdString();
        EXPECT_EQ(m.captured(1).toDouble(), exportedPoints(width, e));
        EXPECT_EQ(m.captured(2).toDouble(), exportedPoints(height, e));
        const auto fonts = poppler("pdffonts", path);
        ASSERT_TRUE(fonts);
        const QStringList rows = fonts->split('\n', Qt::SkipEmptyParts).mid(2);  // below the heading
        EXPECT_FALSE(rows.isEmpty()) << "the texts use fonts";
        // name, type, encoding, then the columns emb, sub, uni, object, ID
        for (const QString& r : rows) {
            const QStringList f = r.split(' ', Qt::SkipEmptyParts);
            ASSERT_GE(f.size(), 5);
            EXPECT_EQ(f[f.size() - 5], "yes") << "not embedded: " << r.toStdString();
        }
    }
};

// ---- graph window ---------------------------------------------------------------------------------

struct GraphExport : ExportFixture {
    std::unique_ptr<TGF> gf;
    void SetUp() override {
        s.ProgramDir = dir.str();
        s.WorkDir = file("Data");
        gf = std::make_unique<TGF>(s, bus);
        // A histogram with an overlay, a cut-off line and the ruler.
        std::vector<double> x, y;
        for (int i = 0; i < 10; ++i) x.push_back(i), y.push_back(10.0 * (i + 1));
        s.pm.CutOff[3] = 4.5;
        s.settings.exp.cbEnableCutOffs = true;
        s.graph.CutOffPm = 3;
        s.graph.GraphKind = "Cut-off";
        s.graph.BarMode = true;
        gf->DrawArrays(x, y, 10, 0, 9, 0, 100, "Sum signal of PMT 3", "Events per bin");
        s.graph.BarMode = false;
        const std::vector<double> ox = {1, 3, 5}, oy = {50, 60, 70};
        gf->DrawArraysAdd(ox, oy, 3, 0xFF00FF, 5);
        gf->pictureMouseDown(Qt::LeftButton, {120, 100});
        gf->pictureMouseMove({300, 200});
        gf->pictureMouseUp(Qt::LeftButton, {300, 200});
    }
    bool save(PictureFormat f, const std::string& path) {
        host.dialogAnswers.push_back(path);
        return gf->savePicture(f);
    }
};

TEST_F(GraphExport, PngAtScaleOneIsTheScreenPictureAndScalesWithItsResolution) {
    s.graph.exports.scale = 1.0;
    s.graph.exports.dpi = 96;
    ASSERT_TRUE(save(PictureFormat::Png, file("one.png")));
    const QImage screen = gf->findChild<QWidget*>("Image1")->grab().toImage();
    const QImage one(QString::fromStdString(file("one.png")));
    ASSERT_EQ(one.size(), QSize(470, 370));
    EXPECT_EQ(differingPixels(one, screen), 0);
    EXPECT_EQ(one.pixel(120, 100) & 0xFFFFFF, 0xFF0000u) << "the ruler's cross";

    s.graph.exports.scale = 2.0;
    s.graph.exports.dpi = 192;
    ASSERT_TRUE(save(PictureFormat::Png, file("two.png")));
    const QImage two(QString::fromStdString(file("two.png")));
    ASSERT_EQ(two.size(), QSize(940, 740));
    EXPECT_EQ(std::lround(two.dotsPerMeterX() * 0.0254), 192);
    // The same geometry, twice as large: the plot border, a bar, the cut-off line and the overlay.
    for (QPoint p :
         {QPoint(85, 200), QPoint(300, 15), QPoint(440, 20), QPoint(265, 250), QPoint(85 + 40, 315 - 150)})
        EXPECT_EQ(two.pixel(2 * p) & 0xFFFFFF, one.pixel(p) & 0xFFFFFF) << p.x() << ", " << p.y();
}

TEST_F(GraphExport, SvgAndPdfHoldTheCaptionsAsTextAtThePrintedSize) {
    ASSERT_TRUE(save(PictureFormat::Svg, file("graph.svg")));
    const QStringList texts = svgTexts(file("graph.svg"));
    EXPECT_TRUE(texts.contains("Sum signal of PMT 3")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Events per bin"));
    EXPECT_TRUE(texts.contains("4.5")) << "an X tick label";

    ASSERT_TRUE(save(PictureFormat::Pdf, file("graph.pdf")));
    expectPdf(file("graph.pdf"), 470, 370, s.graph.exports);
}

TEST_F(GraphExport, SaveDialogRemembersItsFolderAndEachFileIsLogged) {
    std::filesystem::create_directories(dir.path() / "figures");
    ASSERT_TRUE(save(PictureFormat::Pdf, file("figures/lrf.pdf")));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].initialDir, s.WorkDir);
    EXPECT_EQ(host.dialogs[0].defaultExt, "pdf");
    EXPECT_EQ(host.dialogs[0].fileName, "graph.pdf");
    EXPECT_NE(logText().find("Graph picture (PDF) saved to " + file("figures/lrf.pdf")), std::string::npos);

    // Cancelled: no file, no log line, the folder stays.
    const size_t paragraphs = s.log.paragraphs().size();
    EXPECT_FALSE(gf->savePicture(PictureFormat::Png));
    EXPECT_EQ(s.log.paragraphs().size(), paragraphs);
    ASSERT_TRUE(save(PictureFormat::Svg, file("figures/lrf.svg")));
    EXPECT_EQ(host.dialogs.back().initialDir, file("figures"));

    // A folder that does not exist cannot take the file: the message, no log line.
    EXPECT_FALSE(save(PictureFormat::Png, file("missing/x.png")));
    EXPECT_EQ(host.lastMessage(), "Cannot create file \"" + file("missing/x.png") + "\"");
}

// ---- detector view -----------------------------------------------------------------------------------

struct DetectorExport : ExportFixture {
    std::unique_ptr<TLSform> ls;
    void SetUp() override {
        s.ProgramDir = dir.str();
        s.settings.det.coPMTarrangement = 1;
        ApplyArrangement(s);
        ls = std::make_unique<TLSform>(s, bus);
        // Area maps on PMs 1 and 2 with the colour bar, PM numbers, the ruler and the measuring box.
        s.settings.det.cbLoadArea = true;
        for (int i = 1; i <= 2; ++i) {
            s.pm.AreaFile[i] = 1;
            for (int b = 0; b < kAreaMapSide; ++b)
                for (int a = 0; a < kAreaMapSide; ++a) s.pm.AreaMaps[i].at(a, b) = (a + b + i) / 122.0;
        }
        s.detView.showPmtNumbers = true;
        s.detView.ruler = {true, {-10000, -5000}, {12000, 7000}};
        s.detView.box = {true, {5000, 5000}, 10000, 6000};
        s.detView.iAngle = 20;
        ls->refresh();
        ls->redraw();
    }
    bool save(PictureFormat f, const std::string& path) {
        host.dialogAnswers.push_back(path);
        return ls->savePicture(f);
    }
};

TEST_F(DetectorExport, PngAtScaleOneIsTheScreenPicture) {
    s.detView.exports.scale = 1.0;
    ASSERT_TRUE(save(PictureFormat::Png, file("one.png")));
    const QImage screen = ls->findChild<QWidget*>("pbLS")->grab().toImage();
    const QImage one(QString::fromStdString(file("one.png")));
    ASSERT_EQ(one.size(), ls->picture().size());
    EXPECT_EQ(differingPixels(one, screen), 0);

    s.detView.exports.scale = 3.0;
    ASSERT_TRUE(save(PictureFormat::Png, file("three.png")));
    const QImage three(QString::fromStdString(file("three.png")));
    ASSERT_EQ(three.size(), ls->picture().size() * 3);
    // The colour bar at the right edge, three times as far in: its top row red, the bottom blue.
    for (int row : {0, kLegendRows - 1}) {
        const QPoint p(ls->picture().width() - 60 + 7, 10 + row);
        EXPECT_EQ(one.pixel(p) & 0xFFFFFF, colourLevel(kLegendRows - 1 - row));
        EXPECT_EQ(three.pixel(3 * p + QPoint(1, 1)) & 0xFFFFFF, colourLevel(kLegendRows - 1 - row));
    }
}

TEST_F(DetectorExport, SvgAndPdfHoldTheLabelsAndTheColourBar) {
    ASSERT_TRUE(save(PictureFormat::Svg, file("view.svg")));
    const QStringList texts = svgTexts(file("view.svg"));
    for (const char* t : {"1", "4", "X", "Y"})
        EXPECT_TRUE(texts.contains(t)) << t << ": " << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.filter(QRegularExpression("^delta = ")).size() == 1) << "the ruler's read-out";
    // The colour bar's labels, from the smallest to the largest value shown.
    for (const LegendTick& t : legendTicks(1 / 122.0, 1.0))
        EXPECT_TRUE(texts.contains(QString::fromStdString(t.text))) << t.text;

    // Drawn back, the maps stay inside the PM outlines.
    QSvgRenderer svg(QString::fromStdString(file("view.svg")));
    ASSERT_TRUE(svg.isValid());
    QImage drawn(ls->picture().size() * 2, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter p(&drawn);
        svg.render(&p);
    }
    const ViewTransform t = viewTransform(s.detView, ls->picture().width(), ls->picture().height());
    const PixelPoint inside = t.toPicture(s.pm.X[1] + 10000, s.pm.Y[1]);
    const PixelPoint corner = t.toPicture(s.pm.X[1] - 29000, s.pm.Y[1] + 25000);  // in the map, off the PM
    EXPECT_EQ(drawn.pixel(2 * inside.x, 2 * inside.y), ls->picture().pixel(inside.x, inside.y));
    EXPECT_EQ(drawn.pixel(2 * corner.x, 2 * corner.y) & 0xFFFFFF, 0xFFFFFFu);

    ASSERT_TRUE(save(PictureFormat::Pdf, file("view.pdf")));
    expectPdf(file("view.pdf"), ls->picture().width(), ls->picture().height(), s.detView.exports);
    EXPECT_NE(logText().find("Detector view (PDF) saved to " + file("view.pdf")), std::string::npos);
}

TEST_F(DetectorExport, MapsWithDataAreOfferedAsCsv) {
    QMenu* menu = ls->findChild<QPushButton*>("bSaveAs")->menu();
    ASSERT_NE(menu, nullptr);
    auto item = [&](const char* name) { return menu->findChild<QAction*>(name); };
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(item("miSaveEventsCSV")->isEnabled()) << "no events registered";
    EXPECT_TRUE(item("miSaveAreaCSV")->isEnabled());

    host.dialogAnswers.push_back(file("area.csv"));
    item("miSaveAreaCSV")->trigger();
    EXPECT_EQ(host.dialogs.back().fileName, "area.csv");
    EXPECT_EQ(dir.read("area.csv").substr(0, 46), "pm,x (um),y (um),relative sensitivity\r\n1,-4950");
    EXPECT_NE(logText().find("Area response maps (CSV) saved to " + file("area.csv")), std::string::npos);

    // Events registered after the view last counted them: the CSV counts them at the current view.
    s.events.records.emplace_back(1, 0.0, 0.0, 1.0, 0.0, 0.0);
    ensureScreenBins(s.ScreenBins, s.detView);
    s.detView.screenBinsStale = true;
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(item("miSaveEventsCSV")->isEnabled());
    host.dialogAnswers.push_back(file("events.csv"));
    ASSERT_TRUE(ls->saveMapCsv(MapLayer::EventDensity));
    const std::string csv = dir.read("events.csv");
    EXPECT_EQ(csv.substr(0, 22), "x (um),y (um),events\r\n");
    EXPECT_NE(csv.find(",1\r\n"), std::string::npos) << "the one event is in a bin";
}

}  // namespace
}  // namespace zarp
