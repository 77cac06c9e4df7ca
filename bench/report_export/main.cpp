// Benchmark: exports N generated clips with 3 stills each as HTML, PDF, CSV, JSON and contact sheet.
// Prints wall time, peak memory and the camera-report PDF's size against the still copies' JPEG
// bytes; the peer is a plain QImage decode and JPEG encode of the same stills (the least work the
// still copies can take). Exits non-zero when the export's output is incomplete.
#include "Services/Reports/ExportService.h"
#include "support/BenchReport.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

using namespace kb;
namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 640 x 360 still with some texture, so that JPEG sizes are realistic.
void writeStill(const fs::path& file, int seed) {
    QImage image(640, 360, QImage::Format_RGB888);
    std::mt19937 random(seed);
    image.fill(QColor::fromHsv(seed % 360, 120, 160));
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(int(random() % 360), 200, int(random() % 255)));
        painter.drawEllipse(int(random() % 640), int(random() % 360), 20 + int(random() % 200),
                            20 + int(random() % 120));
    }
    painter.end();
    image.save(QString::fromStdString(file.string()), "jpeg", 86);
}

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int clipCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path root =
        fs::path(QDir::tempPath().toStdString()) / ("kb-bench-export-" + Uuid::random().toString());
    fs::create_directories(root / "cache");

    std::vector<ClipMetadata> clips;
    for (int i = 0; i < clipCount; ++i) {
        ClipMetadata c;
        c.id = Uuid::random();
        c.fileName = "A" + std::to_string(1 + i / 100) + "C" + std::to_string(i) + ".mov";
        c.path = "/media/CARD_" + std::to_string(i / 100) + "/" + c.fileName;
        c.reelName = "A00" + std::to_string(1 + i / 250);
        c.fileSizeBytes = 1'234'567'890;
        c.durationSeconds = 12.5;
        c.width = 3840;
        c.height = 2160;
        c.frameRate = 23.976;
        c.codec = "Apple ProRes 422 HQ";
        c.colorInfo.signalType = i % 3 == 0 ? VideoSignalType::log : VideoSignalType::rec709;
        for (int k = 0; k < 3; ++k) {
            const fs::path still =
                root / "cache" / (std::to_string(i) + "-" + std::to_string(k + 1) + ".jpg");
            writeStill(still, i * 3 + k);
            c.thumbnailPaths.push_back(still.string());
        }
        clips.push_back(std::move(c));
    }
    ProductionInfo production;
    production.reportName = "Bench";
    CameraReport report("1.0", std::chrono::system_clock::now(), "/media", production, clips, {}, 0, 3, "Off",
                        ReportTheme::dark, ReportOrientation::portrait, {});

    // The stills of a real cache were written long before an export; flush the fresh ones so their
    // write-back does not land on the export's own file syncs.
    ::sync();

    // Peer: decode and encode every still once.
    auto start = std::chrono::steady_clock::now();
    qint64 peerBytes = 0;
    for (const auto& c : clips)
        for (const auto& still : c.thumbnailPaths) {
            QImage image(QString::fromStdString(still));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(86);
            writer.write(image);
            peerBytes += bytes.size();
        }
    const double peer = seconds(start);

    start = std::chrono::steady_clock::now();
    const ExportService service;
    ExportService::StillCopies copies; // as the app shares them between its two exports
    const auto files = service.exportReport(
        report, {ExportFormat::html, ExportFormat::pdf, ExportFormat::csv, ExportFormat::json}, root / "out",
        &copies);
    const fs::path sheet = service.exportContactSheet(report, root / "out", &copies);
    const double ours = seconds(start);

    std::uintmax_t stillBytes = 0;
    size_t stillCount = 0;
    for (const auto& entry : fs::directory_iterator(root / "out" / "Bench" / "stills")) {
        stillBytes += entry.file_size();
        ++stillCount;
    }
    const bool ok = files.size() == 4 && stillCount == size_t(clipCount) * 3 && fs::exists(sheet) &&
                    fs::file_size(files[1]) > 0;
    const double pdfBytes = ok ? double(fs::file_size(files[1])) : 0;
    std::printf("report_export %d clips x 3 stills: ours %.2f s, peer (decode+encode) %.2f s, %s; "
                "peak %ld MB; PDF %.1f MB vs still JPEGs %.1f MB (ratio %.2f); contact sheet %.1f MB\n",
                clipCount, ours, peer, kbbench::ratioText(ours, peer).c_str(), peakMegabytes(),
                pdfBytes / 1e6, double(stillBytes) / 1e6, pdfBytes / double(stillBytes),
                ok ? double(fs::file_size(sheet)) / 1e6 : 0.0);
    (void)peerBytes;
    fs::remove_all(root);
    if (!ok) {
        std::fprintf(stderr, "report_export: incomplete output\n");
        return 1;
    }
    return 0;
}
