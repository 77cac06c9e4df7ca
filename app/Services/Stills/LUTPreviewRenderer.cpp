// LUT and display-transform rendering on 8-bit RGB, in the stored values (no linearisation).
#include "Services/Stills/LUTPreviewRenderer.h"

#include "GenericRawKit/KitText.h"
#include "Models/DrawableDesqueeze.h"
#include "Services/Stills/PreviewImageNormalizer.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <QImageReader>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <list>
#include <mutex>

namespace kb::LUTPreviewRenderer {

namespace {

// Rounds half away from zero like lround, without the library call: t - int(t) is exact below 256.
unsigned char toByte(float v) {
    const float t = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    const int whole = int(t);
    return static_cast<unsigned char>(whole + (t - float(whole) >= 0.5f ? 1 : 0));
}

// toByte(pow(max(v, 0), gamma)) without a pow call per value. The byte never falls as v grows (checked
// over every float from 0 to 1 for the gammas below), so it is the number of thresholds v has reached,
// the threshold of byte k being the least float whose power gives k; thresholds are found once, with
// the same std::pow, by bisection over the floats, whose bit patterns sort like their values. A table
// by the top bits of v gives the byte at the start of each run of 2^15 floats, and a run crosses at
// most a threshold or two.
class GammaBytes {
public:
    explicit GammaBytes(float gamma) : m_gamma(gamma) {
        m_thresholds[0] = 0;
        for (int k = 1; k < 256; ++k) {
            std::uint32_t low = m_thresholds[k - 1], high = kOne; // f(low) < k <= f(high)
            if (byteOf(low) >= k) {
                m_thresholds[k] = low;
                continue;
            }
            while (high - low > 1) {
                const std::uint32_t mid = low + (high - low) / 2;
                (byteOf(mid) >= k ? high : low) = mid;
            }
            m_thresholds[k] = high;
        }
        m_thresholds[256] = 0xffffffff; // above every v below 1, so no byte passes 255
        m_zero = byteOf(0);
        int byte = 0;
        for (std::size_t run = 0; run < m_runStart.size(); ++run) {
            while (byte < 255 && (std::uint32_t(run) << kRunBits) >= m_thresholds[byte + 1])
                ++byte;
            m_runStart[run] = static_cast<unsigned char>(byte);
        }
    }

    // The first threshold of a run is tested without a branch; further ones are rare.
    unsigned char operator()(float v) const {
        if (!(v > 0.0f))
            return m_zero;
        if (v >= 1.0f)
            return 255;
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        int byte = m_runStart[bits >> kRunBits];
        byte += bits >= m_thresholds[byte + 1] ? 1 : 0;
        while (bits >= m_thresholds[byte + 1])
            ++byte;
        return static_cast<unsigned char>(byte);
    }

private:
    static constexpr std::uint32_t kOne = 0x3f800000; // the bits of 1.0f
    static constexpr int kRunBits = 15;

    unsigned char byteOf(std::uint32_t bits) const {
        return toByte(std::pow(std::bit_cast<float>(bits), m_gamma));
    }

    float m_gamma;
    unsigned char m_zero = 0;
    std::array<std::uint32_t, 257> m_thresholds{};
    std::array<unsigned char, (kOne >> kRunBits) + 1> m_runStart{};
};

struct DisplayTransform {
    float saturation, contrast, brightness;
    const GammaBytes* gamma;
};

std::optional<DisplayTransform> displayTransformFor(VideoSignalType type) {
    switch (type) {
    case VideoSignalType::log: {
        static const GammaBytes gamma(0.82f);
        return DisplayTransform{1.12f, 1.2f, 0.025f, &gamma};
    }
    case VideoSignalType::raw: {
        static const GammaBytes gamma(0.92f);
        return DisplayTransform{1.08f, 1.12f, 0.015f, &gamma};
    }
    default:
        return std::nullopt;
    }
}

QImage rgbCopy(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage loadStill(const std::string& path) {
    return NativeFiles::readImage(path, true);
}

// Recently used cubes, newest first. A 65-point cube is about 4 MB, so only a few are kept.
class CubeCache {
public:
    std::shared_ptr<const CubeLUT> get(const std::filesystem::path& file) {
        const Key key{file, std::filesystem::file_size(file), std::filesystem::last_write_time(file)};
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->key == key) {
                    entries_.splice(entries_.begin(), entries_, it);
                    return it->cube;
                }
            }
        }
        // Parsed unlocked: other stills need not wait for a large file.
        auto cube = std::make_shared<const CubeLUT>(file);
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.key.path == file; });
        entries_.push_front({key, cube});
        if (entries_.size() > capacity)
            entries_.pop_back();
        return cube;
    }

private:
    static constexpr std::size_t capacity = 4;
    struct Key {
        std::filesystem::path path;
        std::uintmax_t size;
        std::filesystem::file_time_type modified;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        std::shared_ptr<const CubeLUT> cube;
    };
    std::mutex mutex_;
    std::list<Entry> entries_;
};

bool hasCubeExtension(const std::string& path) {
    if (path.size() < 5)
        return false;
    const std::string tail = kittext::asciiLower(std::string_view(path).substr(path.size() - 5));
    return tail == ".cube";
}

QImage chooseLook(const QImage& still, const std::optional<std::string>& lutPath,
                  const ClipColorInfo& colorInfo) {
    if (lutPath && hasCubeExtension(*lutPath)) {
        try {
            if (auto out = apply(*cachedCube(std::filesystem::path(*lutPath)), still))
                return *out;
        } catch (const std::exception&) {
            // An unreadable or invalid LUT falls back to the display transform, unreported.
        }
    }
    if (auto out = applyDisplayTransform(colorInfo, still))
        return *out;
    return still;
}

// Metadata can carry any number as the factor; outside 0.1 to 10 it is ignored for drawing, so a
// damaged file cannot ask for a gigantic image.
} // namespace

std::shared_ptr<const CubeLUT> cachedCube(const std::filesystem::path& file) {
    static CubeCache cache;
    try {
        return cache.get(file);
    } catch (const std::filesystem::filesystem_error&) {
        throw ReportFileError(ReportFileError::Code::fileReadUnknown, "Could not read " + file.string());
    }
}

std::optional<QImage> apply(const CubeLUT& cube, const QImage& image) {
    if (image.isNull() || cube.size() < 2)
        return std::nullopt;
    QImage out = rgbCopy(image);
    const int n = int(cube.size());
    const float* lut = cube.data().data();
    const float scale = float(n - 1) / 255.0f;
    // Each byte's grid cell and weight, worked out once rather than three times a pixel.
    std::array<int, 256> lo{};
    std::array<int, 256> step{};
    std::array<float, 256> frac{};
    for (int v = 0; v < 256; ++v) {
        const float pos = float(v) * scale;
        lo[v] = std::min(int(pos), n - 1);
        step[v] = lo[v] + 1 < n ? 1 : 0;
        frac[v] = pos - float(lo[v]);
    }
    const size_t row = 4 * size_t(n), plane = row * size_t(n);
    for (int y = 0; y < out.height(); ++y) {
        unsigned char* px = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, px += 3) {
            const int r = px[0], g = px[1], b = px[2];
            const float* p000 = lut + size_t(lo[b]) * plane + size_t(lo[g]) * row + 4 * size_t(lo[r]);
            const size_t dr = 4 * size_t(step[r]), dg = row * size_t(step[g]), db = plane * size_t(step[b]);
            const float* p100 = p000 + dr;
            const float* p010 = p000 + dg;
            const float* p110 = p010 + dr;
            const float* p001 = p000 + db;
            const float* p101 = p001 + dr;
            const float* p011 = p001 + dg;
            const float* p111 = p011 + dr;
            const float fr = frac[r], fg = frac[g], fb = frac[b];
            for (int c = 0; c < 3; ++c) {
                const float c00 = p000[c] * (1 - fr) + p100[c] * fr;
                const float c10 = p010[c] * (1 - fr) + p110[c] * fr;
                const float c01 = p001[c] * (1 - fr) + p101[c] * fr;
                const float c11 = p011[c] * (1 - fr) + p111[c] * fr;
                const float c0 = c00 * (1 - fg) + c10 * fg;
                const float c1 = c01 * (1 - fg) + c11 * fg;
                px[c] = toByte(c0 * (1 - fb) + c1 * fb);
            }
        }
    }
    return out;
}

std::optional<QImage> applyDisplayTransform(const ClipColorInfo& colorInfo, const QImage& image) {
    const auto t = displayTransformFor(colorInfo.signalType);
    if (!t || image.isNull())
        return std::nullopt;
    QImage out = rgbCopy(image);
    // Saturation mixes with Rec.709 luma, brightness is added, contrast pivots about 0.5, then the
    // gamma power; each step on unclamped values, clamped once at the end. A byte's value and its
    // luma terms come from tables, made with the same float operations as a pixel would.
    std::array<float, 256> unit{}, lumaR{}, lumaG{}, lumaB{};
    for (int v = 0; v < 256; ++v) {
        unit[v] = v / 255.0f;
        lumaR[v] = 0.2126f * unit[v];
        lumaG[v] = 0.7152f * unit[v];
        lumaB[v] = 0.0722f * unit[v];
    }
    // Locals, so that the pixel writes (which may alias anything) do not reload them.
    const float saturation = t->saturation, brightness = t->brightness, contrast = t->contrast;
    const GammaBytes& gamma = *t->gamma;
    const auto channel = [&](float value, float luma) {
        float v = luma + (value - luma) * saturation;
        v += brightness;
        v = (v - 0.5f) * contrast + 0.5f;
        return gamma(v);
    };
    const int width = out.width(), height = out.height();
    for (int y = 0; y < height; ++y) {
        unsigned char* px = out.scanLine(y);
        for (int x = 0; x < width; ++x, px += 3) {
            const int r = px[0], g = px[1], b = px[2];
            const float luma = lumaR[r] + lumaG[g] + lumaB[b];
            px[0] = channel(unit[r], luma);
            px[1] = channel(unit[g], luma);
            px[2] = channel(unit[b], luma);
        }
    }
    return out;
}

QImage withLook(const QImage& still, const std::optional<std::string>& lutPath,
                const ClipColorInfo& colorInfo) {
    return chooseLook(still, lutPath, colorInfo);
}

std::optional<QImage> previewImage(const std::string& path, const std::optional<std::string>& lutPath,
                                   const ClipColorInfo& colorInfo) {
    const QImage still = loadStill(path);
    if (still.isNull())
        return std::nullopt;
    return chooseLook(still, lutPath, colorInfo);
}

namespace {

[[noreturn]] void cannotReadStill(const std::string& path) {
    throw ReportFileError(ReportFileError::Code::fileReadUnknown, "Could not read the still " + path);
}

} // namespace

void checkStill(const std::string& path) {
    if (loadStill(path).isNull())
        cannotReadStill(path);
}

void writeJPEG(const std::string& path, const ClipMetadata& clip, const std::filesystem::path& destination,
               PreviewFileSync sync) {
    const QImage still = loadStill(path);
    if (still.isNull())
        cannotReadStill(path);
    QImage image = chooseLook(still, clip.lutPath, clip.colorInfo);
    if (auto factor = drawableDesqueeze(clip.desqueezeFactor)) {
        const int width = std::max(1, int(std::lround(*factor * image.width())));
        image = image.scaled(width, image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    PreviewImageNormalizer::writeImage(image, destination, PreviewImageFileType::jpeg, 0.86, sync);
}

} // namespace kb::LUTPreviewRenderer
