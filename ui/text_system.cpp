/*
 * Turns UTF-8 text with styled runs into laid-out Qt lines, and keeps them so that text asked for
 * again in the next frame need not be shaped again. shape_line looks in the current frame's cache,
 * then the previous one's, then may reshape around an edit, and failing that builds the whole
 * line; truncation comes last, as it needs the full width. shape_text splits at line breaks and
 * sends each line the same way. Resolved families, metrics and shaped lines depend on the
 * registered fonts and the default family, so changing either empties them all. finish_frame must
 * be called between frames for unused lines to be dropped.
 */
#include "ui/text_system.h"

#include <QByteArray>
#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "ui/char_ranges.h"
#include "ui/gui_application.h"
#include "ui/shaped_line_impl.h"
#include "ui/text_boundaries.h"
#include "ui/utf8.h"

namespace ui {

namespace {

// Text is laid out for a 96 dpi device, so one pixel of font size is one logical pixel.
QPaintDevice* layout_device() {
    // Made at the first call and never deleted, so it outlasts every layout made for it. 3780 dots
    // per metre times 0.0254 is 96 dots per inch.
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(3780);
        image->setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

QColor to_qcolor(Hsla c) {
    const Rgba r = to_rgba(c);
    return QColor(r.r, r.g, r.b, r.a);
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for the
// negative values a char above 0x7F may have.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The whole name must match, in any case: "Courier New" counts, "Menlo Bold" does not.
bool is_monospace_name(std::string_view family) {
    static const char* names[] = {"menlo",   "monaco",      "sf mono",   "consolas",
                                  "courier", "courier new", "monospace", "ui-monospace"};
    const std::string l = lower(family);
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return l == n; });
}

// Order matters: mixing a then b differs from b then a, so both sides of a lookup must mix their
// fields in the same order.
uint64_t hash_mix(uint64_t h, uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// The bits as they are, with no rounding, so 12 and 12.5 stay apart. The result fits in the low 32
// bits, which lets callers pack two floats into one word.
uint64_t hash_float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

uint64_t hash_color(const Hsla& c) {
    return hash_mix(hash_float(c.h) << 32 | hash_float(c.s),
                    hash_float(c.l) << 32 | hash_float(c.a));
}

// Eight bytes at a time: texts and family names are short.
uint64_t hash_bytes(std::string_view s) {
    // The length goes into the seed because the tail is padded with zeros: without it "a" and "a"
    // followed by a zero byte would hash alike.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    }
    // The last 0 to 7 bytes: an 11-byte text gives one full word and a tail of 3. The copy is
    // skipped when nothing is left, since an empty view may have a null pointer.
    uint64_t tail = 0;
    if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
    h = (h ^ tail) * 0x94d049bb133111ebull;
    return h ^ (h >> 29);
}

// `content` is TextSystem::hash_runs(hash_text(text), runs): the rest of the key is mixed in on
// each lookup.
struct KeyView {
    // Borrowed from the caller, so a view serves for a lookup only; what the cache stores is a Key
    // with its own copies.
    std::string_view text;
    // wrap and truncate are -1 when no such width was given.
    float size, line_height, wrap, truncate;
    std::span<const TextRun> runs;
    uint64_t content;
};

struct Key {
    std::string text;
    float size, line_height, wrap, truncate;
    std::vector<TextRun> runs;
    uint64_t content;
    // Points into this key, so it must not outlive it.
    KeyView view() const { return {text, size, line_height, wrap, truncate, runs, content}; }
};

// With is_transparent here and in KeyEq, the cache can be searched by a KeyView without copying
// text or runs. The Key overload goes through view(), so that both forms of one key hash the same.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const {
        uint64_t h = hash_mix(k.content, hash_float(k.size) << 32 | hash_float(k.line_height));
        return hash_mix(h, hash_float(k.wrap) << 32 | hash_float(k.truncate));
    }
    size_t operator()(const Key& k) const { return (*this)(k.view()); }
};

struct KeyEq {
    using is_transparent = void;
    static bool eq(const KeyView& a, const KeyView& b) {
        // The hash comes first as the cheapest way to tell two keys apart. Text and runs are still
        // compared, because different content can share a hash.
        return a.content == b.content && a.text == b.text && a.size == b.size &&
               a.line_height == b.line_height && a.wrap == b.wrap && a.truncate == b.truncate &&
               std::equal(a.runs.begin(), a.runs.end(), b.runs.begin(), b.runs.end());
    }
    bool operator()(const KeyView& a, const KeyView& b) const { return eq(a, b); }
    bool operator()(const Key& a, const KeyView& b) const { return eq(a.view(), b); }
    bool operator()(const KeyView& a, const Key& b) const { return eq(a, b.view()); }
    bool operator()(const Key& a, const Key& b) const { return eq(a.view(), b.view()); }
};

using Cache = std::unordered_map<Key, ShapedLinePtr, KeyHash, KeyEq>;

// A cluster in one look.
struct ClusterKeyView {
    std::string_view text;
    const Font* font;
    float size;
};

// The text colour is no part of the key: the same cluster in runs of different colours shares one
// shape.
struct ClusterKey {
    std::string text;
    Font font;
    float size;
    ClusterKeyView view() const { return {text, &font, size}; }
};

struct ClusterHash {
    using is_transparent = void;
    size_t operator()(const ClusterKeyView& k) const {
        // Doubling the weight leaves the lowest bit for italic: 700 upright gives 1400, 700 italic
        // 1401. Whatever else a Font holds is left to ClusterEq, which compares whole fonts.
        const uint64_t look =
            hash_mix(hash_bytes(k.font->family), k.font->weight * 2u + (k.font->italic ? 1u : 0u));
        return hash_mix(hash_mix(hash_bytes(k.text), look), hash_float(k.size));
    }
    size_t operator()(const ClusterKey& k) const { return (*this)(k.view()); }
};

struct ClusterEq {
    using is_transparent = void;
    static bool eq(const ClusterKeyView& a, const ClusterKeyView& b) {
        return a.text == b.text && a.size == b.size && *a.font == *b.font;
    }
    bool operator()(const ClusterKeyView& a, const ClusterKeyView& b) const { return eq(a, b); }
    bool operator()(const ClusterKey& a, const ClusterKeyView& b) const { return eq(a.view(), b); }
    bool operator()(const ClusterKeyView& a, const ClusterKey& b) const { return eq(a, b.view()); }
    bool operator()(const ClusterKey& a, const ClusterKey& b) const {
        return eq(a.view(), b.view());
    }
};

// The clusters met so far, by text and look; none: the cluster is shaped in its line.
struct Clusters {
    bool enabled = true;
    // Shared pointers, so a line keeps the clusters it uses after this map is emptied.
    std::unordered_map<ClusterKey, std::shared_ptr<const ColourCluster>, ClusterHash, ClusterEq>
        shapes;
    std::unordered_map<std::string, bool> colour_fonts;  // by family and style
};

}  // namespace

// Joins the message and its causes with colons, as in "couldn't register 1 of 2 fonts: font 2 of 2
// (0 bytes) is not a font this system can read".
std::string FontLoadError::text() const {
    std::string out = message;
    for (const auto& c : causes) out += ": " + c;
    return out;
}

// The family is the one asked for, not the one it resolved to, so these entries go stale whenever
// resolution changes.
struct MetricsKey {
    std::string family;
    FontWeight weight;
    bool italic;
    float size;
    bool operator==(const MetricsKey&) const = default;
};
struct MetricsHash {
    size_t operator()(const MetricsKey& k) const {
        return hash_mix(hash_mix(std::hash<std::string>{}(k.family), k.weight * 2u + k.italic),
                        hash_float(k.size));
    }
};

// There is no lock here, and const methods write to it too, so calls on one TextSystem must not
// overlap between threads.
struct TextSystem::State {
    std::string default_family;
    mutable std::unordered_map<MetricsKey, FontMetrics, MetricsHash> metrics;
    mutable std::unordered_map<std::string, std::string> resolved;
    // `current` holds the lines asked for since the last finish_frame, `previous` those of the
    // frame before that have not been asked for again. A line is in one of them at most.
    Cache current, previous;
    // The last metrics asked for: texts in a row mostly share their font.
    mutable std::optional<std::pair<MetricsKey, FontMetrics>> last_metrics;
    Clusters clusters;
    bool reshape_edits = true;
};

// Qt's font classes need a QGuiApplication, so one is ensured before any other method can run.
TextSystem::TextSystem() : state_(std::make_unique<State>()) { ensure_gui_application(); }
// Defined here because State is complete only in this file, and unique_ptr needs the complete type
// to delete it.
TextSystem::~TextSystem() = default;

// Goes on past a font that fails, so the good ones are registered even when an error is returned.
// The error names each failed font by its place, counted from 1.
std::optional<FontLoadError> TextSystem::add_fonts(
    std::span<const std::span<const uint8_t>> fonts) {
    std::vector<std::string> causes;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const auto& bytes = fonts[i];
        // Borrowed: the bytes live in the program's constant data.
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<qsizetype>(bytes.size()));
        // Qt answers with a negative id when it can't read the data.
        if (bytes.empty() || QFontDatabase::addApplicationFontFromData(data) < 0) {
            causes.push_back("font " + std::to_string(i + 1) + " of " +
                             std::to_string(fonts.size()) + " (" + std::to_string(bytes.size()) +
                             " bytes) is not a font this system can read");
        }
    }
    // A family that fell back to another may exist now, so every answer that rests on the old set
    // of fonts goes. Lines already handed out stay alive through their shared pointers.
    state_->resolved.clear();
    state_->metrics.clear();
    state_->last_metrics.reset();
    clear_cache();
    if (causes.empty()) return std::nullopt;
    return FontLoadError{"couldn't register " + std::to_string(causes.size()) + " of " +
                             std::to_string(fonts.size()) + " fonts",
                         std::move(causes)};
}

void TextSystem::set_default_family(std::string family) {
    state_->default_family = std::move(family);
    // Families that are not installed may have resolved to the old default, and metrics and lines
    // were made with that answer.
    state_->resolved.clear();
    state_->metrics.clear();
    state_->last_metrics.reset();
    clear_cache();
}

const std::string& TextSystem::default_family() const { return state_->default_family; }

// Tries the family asked for, then the system's fixed-width font when the name is a known
// monospace one, then the default family, then the application's font. So "Consolas" on a system
// without it stays monospaced rather than becoming the default.
std::string TextSystem::resolve_family(std::string_view family) const {
    // An empty name is replaced before the lookup, so it shares its entry with the default family.
    const std::string requested(family.empty() ? std::string_view(state_->default_family) : family);
    if (auto it = state_->resolved.find(requested); it != state_->resolved.end()) {
        return it->second;
    }
    std::string result;
    // The name is still empty here only when no default is set; it then falls through to the
    // application's font.
    if (!requested.empty() && QFontDatabase::hasFamily(QString::fromStdString(requested))) {
        result = requested;
    } else if (is_monospace_name(requested)) {
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
    } else if (!state_->default_family.empty() && requested != state_->default_family &&
               QFontDatabase::hasFamily(QString::fromStdString(state_->default_family))) {
        result = state_->default_family;
    } else {
        result = QGuiApplication::font().family().toStdString();
    }
    state_->resolved.emplace(requested, result);
    return result;
}

namespace {

QFont make_font(const TextSystem& ts, const Font& font, float size) {
    QFont f;
    f.setFamilies({QString::fromStdString(ts.resolve_family(font.family))});
    // 16 pixels become 12 points, which at 96 dpi are 16 pixels again. The floor of 1 keeps zero
    // and negative sizes away from Qt, which does not take them.
    f.setPointSizeF(std::max(1.0f, size) * 0.75f);  // points at 96 dpi
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.weight, 100, 900)));
    f.setItalic(font.italic);
    f.setKerning(true);
    return f;
}

}  // namespace

FontMetrics TextSystem::metrics(const Font& font, float size) const {
    auto& last = state_->last_metrics;
    // Compared field by field, the family last, so that a hit builds no key and copies no string.
    if (last && last->first.size == size && last->first.weight == font.weight &&
        last->first.italic == font.italic && last->first.family == font.family) {
        return last->second;
    }
    MetricsKey key{font.family, font.weight, font.italic, size};
    FontMetrics result;
    if (auto it = state_->metrics.find(key); it != state_->metrics.end()) {
        result = it->second;
    } else {
        const QFontMetricsF m(make_font(*this, font, size), layout_device());
        // The height is ascent plus descent and leaves out the font's leading.
        result = {static_cast<float>(m.ascent()), static_cast<float>(m.descent()),
                  static_cast<float>(m.ascent() + m.descent())};
        state_->metrics.emplace(key, result);
    }
    // The key is given away only now, after the map has taken its copy.
    last.emplace(std::move(key), result);
    return result;
}

namespace {

bool is_colour_font(Clusters& clusters, const QRawFont& font) {
    // The zero character keeps family and style apart: without it "A" with "BC" and "AB" with "C"
    // would be one key.
    const std::string key = (font.familyName() + QChar(0) + font.styleName()).toStdString();
    const auto [it, added] = clusters.colour_fonts.try_emplace(key, false);
    // The tables are read once for each family and style; later calls take the stored answer.
    if (added) {
        // The OpenType tables that hold colour glyphs. Tags are four characters long, so "SVG "
        // needs its space.
        for (const char* table : {"CBLC", "COLR", "sbix", "SVG "}) {
            if (!font.fontTable(table).isEmpty()) {
                it->second = true;
                break;
            }
        }
    }
    return it->second;
}

// `text` on one line in `font`, at the origin.
std::unique_ptr<QTextLayout> lay_alone(const QString& text, const QFont& font) {
    auto layout = std::make_unique<QTextLayout>(text, font, layout_device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    // Without this Qt drops the shaping at endLayout and has to redo it when the glyphs or the
    // width are asked for.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// Gives -1 when there isn't exactly one line, which shape_cluster tests for.
qreal advance_alone(const QString& text, const QFont& font) {
    const auto layout = lay_alone(text, font);
    return layout->lineCount() == 1 ? layout->lineAt(0).naturalTextWidth() : -1;
}

// The font of a stand-in: the cluster's own font without falling back to others, so nothing
// decodes a colour glyph, spaced out by `spacing`.
QFont stand_in_font(const QFont& font, qreal spacing) {
    QFont f = font;
    // Added to the font's other strategy flags, which stay as they were.
    f.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::NoFontMerging));
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// The cluster shaped alone, when a colour font draws all of it and a stand-in can be made exactly
// as wide; otherwise none.
std::shared_ptr<const ColourCluster> shape_cluster(Clusters& clusters, const QString& text,
                                                   const QFont& font) {
    auto alone = lay_alone(text, font);
    if (alone->lineCount() != 1) return nullptr;
    // Only a cluster the colour font draws alone: one that mixes fonts stays in its line.
    const QList<QGlyphRun> runs = alone->glyphRuns();
    if (runs.isEmpty()) return nullptr;
    for (const QGlyphRun& run : runs) {
        // One run from an ordinary font is enough to leave the cluster in its line.
        if (!is_colour_font(clusters, run.rawFont())) return nullptr;
    }
    const QTextLine line = alone->lineAt(0);
    const qreal advance = line.naturalTextWidth();
    // Letter spacing is added once per glyph cluster: the stand-in must be one.
    const qreal bare = advance_alone(text, stand_in_font(font, 0));
    // The 64 is a probe: text made of two glyph clusters would grow by 128 and is refused.
    if (bare < 0 || advance_alone(text, stand_in_font(font, 64)) != bare + 64) return nullptr;
    auto cluster = std::make_shared<ColourCluster>();
    cluster->spacing = advance - bare;
    // Measured again because rounding may keep the sum from coming out equal. The widths must
    // match exactly, or rows could break elsewhere than with the real glyph.
    if (advance_alone(text, stand_in_font(font, cluster->spacing)) != advance) return nullptr;
    cluster->ascent = line.ascent();
    cluster->descent = line.descent();
    cluster->layout = std::move(alone);
    return cluster;
}

// Finds the clusters of the text that a colour font draws and gives each a stand-in's format.
void stand_in_colour_clusters(ShapedLine::Impl& impl, Clusters& clusters, float size,
                              QList<QTextLayout::FormatRange>& formats) {
    const std::string_view text = impl.text;
    // Both only move forward, since the clusters are met in text order.
    size_t run = 0, run_start = 0;
    size_t known = 0;  // a grapheme boundary: the end of the last cluster
    for (size_t i = 0; i < text.size();) {
        // Bytes below 0xC2 are ASCII, continuation bytes or bytes that never begin a valid
        // sequence. A cluster that begins with ASCII is found through a later character in it,
        // which is why its start is looked for backwards below.
        if (static_cast<unsigned char>(text[i]) < 0xC2) {
            ++i;
            continue;
        }
        char32_t c;
        const size_t len = utf8_sequence(text, i, c);
        if (len == 0 || !may_be_colour(c)) {
            i += std::max<size_t>(len, 1);
            continue;
        }
        // Its cluster, looked for in a stretch around it: any cluster but a freak fits.
        constexpr size_t kReach = 128;
        // The inner min stops at the start of the text: i = 40 gives 0, i = 200 gives 72. The
        // loops below then move both ends to where a character begins, so the stretch does not
        // split one.
        size_t from = std::max(known, i - std::min(i, kReach));
        size_t to = std::min(text.size(), i + kReach);
        while (from > known && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
        while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
        const std::string_view near = text.substr(from, to - from);
        // The + 1 lets a boundary at `i` itself be found: for a cluster that starts at 4, the last
        // boundary before 5 is 4, while the last before 4 would be the previous cluster's start.
        const size_t start = from + previous_grapheme_boundary(near, i - from + 1);
        const size_t end = from + next_grapheme_boundary(near, i - from);
        i = known = end;
        // Moves to the run that holds the cluster's first byte, passing over empty runs. The last
        // run is taken to reach the end of the text.
        while (run + 1 < impl.runs.size() && run_start + impl.runs[run].length <= start) {
            run_start += impl.runs[run].length;
            ++run;
        }
        // A cluster that spans two runs has no single font, so it stays in the line.
        if (run + 1 < impl.runs.size() && end > run_start + impl.runs[run].length) continue;
        const ClusterKeyView key{text.substr(start, end - start), &impl.runs[run].font, size};
        auto found = clusters.shapes.find(key);
        const int start16 = static_cast<int>(impl.to_utf16(start));
        const int end16 = static_cast<int>(impl.to_utf16(end));
        if (found == clusters.shapes.end()) {
            // A bound on memory: the whole map is emptied, not just old entries. `found` is set
            // again by the emplace below.
            if (clusters.shapes.size() >= 4096) clusters.shapes.clear();
            // Uses the run's font, so run_fonts must be filled before this function is called. A
            // null result is stored as well, so a cluster that can't stand apart isn't tried
            // again.
            auto shaped = shape_cluster(clusters, impl.utf16.mid(start16, end16 - start16),
                                        impl.run_fonts[run]);
            found =
                clusters.shapes
                    .emplace(ClusterKey{std::string(key.text), *key.font, size}, std::move(shaped))
                    .first;
        }
        if (!found->second) continue;
        // Added in text order, which the row loop in build relies on.
        impl.apart.push_back({start16, end16, run, found->second});
        QTextLayout::FormatRange range;
        range.start = start16;
        range.length = end16 - start16;
        range.format.setFont(stand_in_font(impl.run_fonts[run], found->second->spacing));
        range.format.setForeground(QColor(Qt::transparent));
        formats.push_back(range);
    }
}

std::unique_ptr<ShapedLine::Impl> build(const TextSystem& ts, Clusters& clusters, std::string text,
                                        float size, float line_height, std::vector<TextRun> runs,
                                        std::optional<float> wrap,
                                        std::span<const int> cuts16 = {}) {
    auto impl = std::make_unique<ShapedLine::Impl>();
    // One byte replaces one byte, so run lengths and offsets into the caller's text still hold.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    impl->text = std::move(text);
    // Fills the tables between byte and UTF-16 offsets. Everything below that calls to_utf16 or
    // to_byte depends on them.
    convert_utf8(impl->text, impl->utf16, impl->utf16_at_byte, impl->byte_at_utf16);
    if (runs.empty()) runs.push_back(TextRun{impl->text.size(), {}, {}, {}, {}, {}});
    impl->runs = std::move(runs);
    impl->font_size = size;
    impl->line_height = line_height;
    impl->wrap = wrap;
    impl->bidi = has_bidi(impl->text);
    impl->evenly_cut = evenly_cut(impl->text, impl->utf16.size());

    // Shared by the rows, each of which holds it. Reshaping mixes rows from several blocks in one
    // line, and a block must live as long as any of its rows.
    auto block = std::make_shared<TextBlock>();
    block->layout = std::make_unique<QTextLayout>(impl->utf16, QFont(), layout_device());
    QTextLayout& layout = *block->layout;
    QList<QTextLayout::FormatRange> formats;
    size_t at = 0;
    for (const TextRun& run : impl->runs) {
        impl->run_fonts.push_back(make_font(ts, run.font, size));
        // Runs that reach past the text are clamped to its end. Empty runs get no range, unless
        // the run is the only one.
        const size_t end = std::min(at + run.length, impl->text.size());
        if (end > at || impl->runs.size() == 1) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(impl->to_utf16(at));
            range.length = static_cast<int>(impl->to_utf16(end)) - range.start;
            range.format.setFont(impl->run_fonts.back());
            range.format.setForeground(to_qcolor(run.color));
            formats.push_back(range);
        }
        at = end;
    }
    // Where the whole line is cut into pieces to shape, a stretch of it is cut too.
    for (const int cut : cuts16) {
        for (qsizetype i = 0; i < formats.size(); ++i) {
            QTextLayout::FormatRange& range = formats[i];
            if (cut <= range.start || cut >= range.start + range.length) continue;
            QTextLayout::FormatRange rest = range;
            rest.start = cut;
            rest.length = range.start + range.length - cut;
            range.length = cut - range.start;
            // `range` must not be used after this, as the insertion may move the list's elements.
            formats.insert(i + 1, rest);
            break;
        }
    }
    if (clusters.enabled) stand_in_colour_clusters(*impl, clusters, size, formats);
    layout.setFont(impl->run_fonts.front());
    layout.setFormats(formats);
    QTextOption option;
    // A word too long for a row of its own is broken inside the word.
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    size_t apart = 0;
    float width = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // A negative wrap width counts as 0.
        line.setLineWidth(wrap ? std::max(0.0f, *wrap) : 1e7);
        // A row sits where it would with its colour clusters shaped in it.
        const int row_end = line.textStart() + line.textLength();
        // The 0 is the block's offset in the line, as this block starts where the line does.
        // Reshaping shifts it when it puts the row into a longer line.
        ShapedLine::Impl::Row row{block,         line.lineNumber(), 0, line.textStart(), row_end,
                                  line.ascent(), line.descent()};
        // `apart` carries over from row to row, so each cluster counts once, in the row where it
        // starts.
        for (; apart < impl->apart.size() && impl->apart[apart].start16 < row_end; ++apart) {
            row.ascent = std::max(row.ascent, impl->apart[apart].cluster->ascent);
            row.descent = std::max(row.descent, impl->apart[apart].cluster->descent);
        }
        impl->row_list.push_back(std::move(row));
        const size_t r = impl->row_list.size() - 1;
        // The row has to be in row_list before this, since line_y looks it up by its index.
        line.setPosition(QPointF(0, impl->line_y(r)));
        if (r == 0) {
            impl->baseline = impl->row_top(0) + static_cast<float>(impl->row_list[0].ascent);
        }
        width = std::max(width, static_cast<float>(line.naturalTextWidth()));
    }
    layout.endLayout();
    // A line without rows still takes up one.
    impl->rows = std::max<size_t>(1, impl->row_list.size());
    impl->width = width;
    if (impl->row_list.empty()) {
        const FontMetrics m = ts.metrics(impl->runs.front().font, size);
        // Centres ascent and descent in the line height: 20 high with ascent 11 and descent 3 puts
        // the baseline at 3 + 11 = 14.
        impl->baseline = (line_height - m.ascent - m.descent) / 2 + m.ascent;
    }
    return impl;
}

// Cuts `text` so that it and a trailing "…" fit in `width`.
std::unique_ptr<ShapedLine::Impl> truncate(const TextSystem& ts, Clusters& clusters,
                                           std::unique_ptr<ShapedLine::Impl> full, float size,
                                           float line_height, float width) {
    if (full->width <= width || full->text.empty()) return full;
    static const std::string kEllipsis = "\u2026";
    const std::vector<TextRun>& runs = full->runs;
    QFontMetricsF m(full->run_fonts.back(), layout_device());
    const float ellipsis = static_cast<float>(m.horizontalAdvance(QString(QChar(0x2026))));
    const QTextLayout& layout = *full->row_list.front().block->layout;
    const QTextLine line = layout.lineAt(0);
    // The nearest boundary may lie past the room. With 88 left and boundaries at 80 and 90 it
    // picks 90, and the loop steps back to 80. When not even the ellipsis fits, the cut is 0 and
    // the ellipsis stands alone.
    int cut16 =
        line.xToCursor(std::max(0.0f, width - ellipsis), QTextLine::CursorBetweenCharacters);
    // Never past the room: step back while the cut still overflows.
    while (cut16 > 0 && line.cursorToX(cut16) > width - ellipsis) {
        cut16 = layout.previousCursorPosition(cut16);
    }
    // Spaces before the cut go too: "one two" cut after "one " becomes "one…".
    size_t cut = full->to_byte(cut16);
    while (cut > 0 && full->text[cut - 1] == ' ') --cut;
    std::string text = full->text.substr(0, cut) + kEllipsis;
    std::vector<TextRun> cut_runs;
    size_t at = 0;
    for (const TextRun& r : runs) {
        if (at >= cut) break;
        TextRun piece = r;
        piece.length = std::min(r.length, cut - at);
        at += piece.length;
        cut_runs.push_back(piece);
    }
    // With nothing kept, the ellipsis takes the first run's look. That run's length is too long
    // then, but build clamps it to the text.
    if (cut_runs.empty()) cut_runs.push_back(runs.front());
    // Run lengths count bytes, and the ellipsis is three bytes in UTF-8.
    cut_runs.back().length += kEllipsis.size();
    auto impl =
        build(ts, clusters, std::move(text), size, line_height, std::move(cut_runs), std::nullopt);
    // Tells reshape_around_edit that this line's text is not the whole text, so it can't serve as
    // a base.
    impl->truncated = true;
    return impl;
}

// `text` in one run, edited from `before`: reshaped around the edit when `before` was shaped
// the same way.
std::unique_ptr<ShapedLine::Impl> reshape_edit(const TextSystem& ts, Clusters& clusters,
                                               const ShapedLine::Impl& before,
                                               std::string_view text, float size, float line_height,
                                               const TextRun& run, std::optional<float> wrap) {
    if (!wrap || before.wrap != wrap || before.font_size != size ||
        before.line_height != line_height || before.runs.size() != 1) {
        return nullptr;
    }
    // Runs compare with their lengths, and an edit changes the length, so the old run takes the
    // new length before the two are compared.
    TextRun look = before.runs.front();
    look.length = run.length;
    // The run may be equal and its font still differ, when the family has come to resolve to
    // another one since `before` was shaped.
    if (!(look == run) || before.run_fonts.front() != make_font(ts, run.font, size)) return nullptr;
    // Called for each stretch to shape again, with the same look and wrap width as the line, so
    // its rows break as they would in a full build. A null result sends the caller to that full
    // build.
    return reshape_around_edit(before, text, [&](std::string stretch, std::span<const int> cuts16) {
        TextRun piece = run;
        piece.length = stretch.size();
        return build(ts, clusters, std::move(stretch), size, line_height, {piece}, wrap, cuts16);
    });
}

}  // namespace

uint64_t TextSystem::hash_text(std::string_view text) { return hash_bytes(text); }

// Takes the text's hash rather than the text, so a caller that keeps it can change runs without
// hashing the text again.
uint64_t TextSystem::hash_runs(uint64_t text_hash, std::span<const TextRun> runs) {
    uint64_t h = text_hash;
    for (const TextRun& r : runs) {
        // Background, underline and strikethrough count only as present or absent. Runs that
        // differ in their details share a hash, and KeyEq tells them apart.
        const uint64_t look = r.font.weight * 16u + (r.font.italic ? 8u : 0u) +
                              (r.background ? 4u : 0u) + (r.underline ? 2u : 0u) +
                              (r.strikethrough ? 1u : 0u);
        // The shift binds before the xor. At weight 900 `look` is at most 14415, far below 2^24,
        // so it doesn't run into the length.
        h = hash_mix(h, r.length << 24 ^ look);
        h = hash_mix(h, hash_bytes(r.font.family));
        h = hash_mix(h, hash_color(r.color));
    }
    return h;
}

ShapedLinePtr TextSystem::shape_line(std::string_view text, float font_size, float line_height,
                                     std::span<const TextRun> runs, ShapeOptions options) {
    return shape_line(text, font_size, line_height, runs, options,
                      hash_runs(hash_text(text), runs));
}

// `hash` must be hash_runs(hash_text(text), runs). With any other value the cached line is missed
// and shaped again, as KeyEq compares the hash too.
ShapedLinePtr TextSystem::shape_line(std::string_view text, float font_size, float line_height,
                                     std::span<const TextRun> runs, ShapeOptions options,
                                     uint64_t hash) {
    const KeyView view{text,
                       font_size,
                       line_height,
                       options.wrap_width.value_or(-1),
                       options.truncate_width.value_or(-1),
                       runs,
                       hash};
    State& s = *state_;
    if (auto it = s.current.find(view); it != s.current.end()) return it->second;
    if (auto it = s.previous.find(view); it != s.previous.end()) {
        // Moves the entry itself, so neither key nor line is copied. It can't be in `current`
        // already, as that was just searched.
        auto node = s.previous.extract(it);
        return s.current.insert(std::move(node)).position->second;
    }
    std::unique_ptr<ShapedLine::Impl> impl;
    // edited_from is not part of the key, so reshaping has to give the same line as a full build:
    // later callers get it from the cache without having named an edit.
    if (options.edited_from && s.reshape_edits && !options.truncate_width && runs.size() == 1) {
        impl = reshape_edit(*this, s.clusters, options.edited_from->impl(), text, font_size,
                            line_height, runs.front(), options.wrap_width);
    }
    if (!impl) {
        impl = build(*this, s.clusters, std::string(text), font_size, line_height,
                     std::vector<TextRun>(runs.begin(), runs.end()), options.wrap_width);
    }
    if (options.truncate_width) {
        impl = truncate(*this, s.clusters, std::move(impl), font_size, line_height,
                        *options.truncate_width);
    }
    auto line = std::make_shared<const ShapedLine>(std::move(impl));
    // The key owns copies, as the view points at the caller's text and runs.
    s.current.emplace(Key{std::string(text), view.size, view.line_height, view.wrap, view.truncate,
                          std::vector<TextRun>(runs.begin(), runs.end()), hash},
                      line);
    return line;
}

std::vector<ShapedLinePtr> TextSystem::shape_text(std::string_view text, float font_size,
                                                  float line_height, std::span<const TextRun> runs,
                                                  ShapeOptions options) {
    std::vector<ShapedLinePtr> lines;
    if (text.find('\n') == std::string_view::npos) {
        lines.push_back(shape_line(text, font_size, line_height, runs, options));
        return lines;
    }
    size_t start = 0;
    // Kept from line to line, so the runs are walked once for the whole text.
    size_t run_index = 0, run_used = 0;  // position inside `runs`
    std::vector<TextRun> piece;
    for (;;) {
        const size_t nl = text.find('\n', start);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        // The runs of [start, end), then skip the line break's byte.
        piece.clear();
        size_t need = end - start;
        // For "ab\ncd" with runs of 3 and 2 bytes, the first line takes 2 bytes of the first run,
        // the break uses up its third, and the second line gets the second run.
        while (need > 0 && run_index < runs.size()) {
            const size_t take = std::min(need, runs[run_index].length - run_used);
            TextRun r = runs[run_index];
            r.length = take;
            if (take > 0) piece.push_back(r);
            need -= take;
            run_used += take;
            if (run_used >= runs[run_index].length) {
                ++run_index;
                run_used = 0;
            }
        }
        // A blank line still gets a run, of length 0, with the look at its place in the text, so
        // that its height and baseline come from the right font. Past the last run, that run's
        // look is used.
        if (piece.empty() && !runs.empty()) {
            TextRun r = runs[std::min(run_index, runs.size() - 1)];
            r.length = 0;
            piece.push_back(r);
        }
        lines.push_back(
            shape_line(text.substr(start, end - start), font_size, line_height, piece, options));
        // Text that ends in a line break gives a last, empty line.
        if (nl == std::string_view::npos) break;
        // The line break itself belongs to whichever run covers it.
        if (run_index < runs.size()) {
            if (++run_used >= runs[run_index].length) {
                ++run_index;
                run_used = 0;
            }
        }
        start = nl + 1;
    }
    return lines;
}

// A line not asked for between two calls is dropped from the cache. Clusters and metrics don't age
// this way.
void TextSystem::finish_frame() {
    state_->previous = std::move(state_->current);
    // A map that was moved from is in no specified state; clearing it makes it empty for certain.
    state_->current.clear();
}

size_t TextSystem::cache_size() const { return state_->current.size() + state_->previous.size(); }

// Leaves resolved families and metrics alone; callers that change fonts empty those themselves.
void TextSystem::clear_cache() {
    state_->current.clear();
    state_->previous.clear();
    state_->clusters.shapes.clear();
    state_->clusters.colour_fonts.clear();
}

void TextSystem::set_colour_clusters_apart(bool on) {
    state_->clusters.enabled = on;
    clear_cache();
}

void TextSystem::set_reshaping_around_edits(bool on) {
    state_->reshape_edits = on;
    clear_cache();
}

}  // namespace ui
