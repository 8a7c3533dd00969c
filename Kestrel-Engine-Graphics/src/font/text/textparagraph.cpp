// A paragraph through the whole pipeline: levels, faces, runs, shaping and break opportunities once per
// paragraph; then per line the levels by rule L1, the runs in visual order by rule L2 and the glyphs
// placed, with each character's edges for the cursor. Depends on the line breaker, the bidirectional
// steps, the run splitter and the shaper.
#include "font/text/textparagraph.h"

#include <algorithm>
#include <utility>

namespace Norvo::Text {

namespace {

// The glyphs of a run whose clusters lie in [from, to), as [first, last): clusters rise through the
// glyphs of a left-to-right run and fall through those of a right-to-left one, so they lie together.
std::pair<size_t, size_t> glyphRange(const ShapedGlyph* glyphs, size_t count, bool rightToLeft, size_t from,
                                     size_t to) {
    const ShapedGlyph* end = glyphs + count;
    const ShapedGlyph *first, *last;
    if (!rightToLeft) {
        first = std::partition_point(glyphs, end, [from](const ShapedGlyph& g) { return g.cluster < from; });
        last = std::partition_point(first, end, [to](const ShapedGlyph& g) { return g.cluster < to; });
    } else {
        first = std::partition_point(glyphs, end, [to](const ShapedGlyph& g) { return g.cluster >= to; });
        last = std::partition_point(first, end, [from](const ShapedGlyph& g) { return g.cluster >= from; });
    }
    return {size_t(first - glyphs), size_t(last - glyphs)};
}

// Whether the shaped glyphs may be cut just before character `at`: a cluster starts there and HarfBuzz
// does not ask for the text to be shaped again.
bool safeCut(const ShapedGlyph* glyphs, size_t count, bool rightToLeft, size_t at) {
    const std::pair<size_t, size_t> range = glyphRange(glyphs, count, rightToLeft, at, at + 1);
    if (range.first == range.second) return false;
    for (size_t i = range.first; i < range.second; ++i)
        if (glyphs[i].unsafeToBreak) return false;
    return true;
}

}  // namespace

void ParagraphShaper::shape(const uint32_t* text, size_t length, ParagraphDirection direction,
                            const std::vector<const ShapingFace*>& faces, ShapedParagraph& out) {
    resolveParagraph(text, length, direction, out.bidi);
    resolveScripts(text, length, out.scripts);
    chooseFaces(
        text, length, faces.size(),
        [&faces](size_t face, uint32_t c) { return faces[face] != nullptr && faces[face]->hasCharacter(c); },
        out.faces);
    splitRuns(out.bidi.levels.data(), out.scripts.data(), out.faces.data(), length, out.runs);
    out.glyphs.clear();
    out.runGlyphs.clear();
    for (const TextRun& run : out.runs) {
        out.runGlyphs.push_back(out.glyphs.size());
        if (run.face == kNoFace) continue;
        RunShaping shaping;
        shaping.start = run.start;
        shaping.end = run.end;
        shaping.rightToLeft = run.level % 2 == 1;
        shaping.script = run.script;
        shaper.shape(*faces[size_t(run.face)], text, length, shaping, out.glyphs);
    }
    out.runGlyphs.push_back(out.glyphs.size());
    out.breaks.resize(length);
    findLineBreaks(text, length, out.breaks.data());
}

void ParagraphShaper::advances(const ShapedParagraph& paragraph, size_t length, std::vector<float>& out) {
    out.assign(length, 0.0f);
    for (const ShapedGlyph& g : paragraph.glyphs)
        if (g.cluster < length) out[g.cluster] += float(g.xAdvance) / 64.0f;
}

void ParagraphShaper::assemblePiece(const uint32_t* text, const std::vector<const ShapingFace*>& faces,
                                    const TextRun& run, const ShapedGlyph* glyphs, size_t glyphCount,
                                    size_t from, size_t to, size_t lineStart, size_t lineLength) {
    const bool rightToLeft = run.level % 2 == 1;
    const auto safe = [&](size_t at) {
        return at == run.start || at == run.end || safeCut(glyphs, glyphCount, rightToLeft, at);
    };
    // The paragraph's glyphs serve from the first safe cut inside the piece to the last; what lies
    // between them and the piece's ends (a word or so) is shaped again, the line being its text.
    size_t first = from;
    while (first < to && !safe(first)) ++first;
    size_t last = to;
    while (last > first && !safe(last)) --last;
    struct Segment {
        size_t from, to;
        bool reshape;
    };
    Segment segments[3];
    size_t count = 0;
    if (first >= to) {
        segments[count++] = {from, to, true};
    } else {
        if (first > from) segments[count++] = {from, first, true};
        if (last > first) segments[count++] = {first, last, false};
        if (to > last) segments[count++] = {last, to, true};
    }
    assembled.clear();
    for (size_t k = 0; k < count; ++k) {
        const Segment& segment = segments[rightToLeft ? count - 1 - k : k];
        if (!segment.reshape) {
            const std::pair<size_t, size_t> range =
                glyphRange(glyphs, glyphCount, rightToLeft, segment.from, segment.to);
            assembled.insert(assembled.end(), glyphs + range.first, glyphs + range.second);
            continue;
        }
        const size_t before = assembled.size();
        RunShaping shaping;
        shaping.start = segment.from - lineStart;
        shaping.end = segment.to - lineStart;
        shaping.rightToLeft = rightToLeft;
        shaping.script = run.script;
        shaper.shape(*faces[size_t(run.face)], text + lineStart, lineLength, shaping, assembled);
        for (size_t g = before; g < assembled.size(); ++g) assembled[g].cluster += uint32_t(lineStart);
    }
}

void ParagraphShaper::layOutLine(const uint32_t* text, const ShapedParagraph& paragraph,
                                 const std::vector<const ShapingFace*>& faces, size_t start, size_t end,
                                 LineGlyphs& out) {
    const size_t count = end - start;
    out.glyphs.clear();
    out.width = 0;
    out.levels.resize(count);
    out.left.assign(count, 0);
    out.right.assign(count, 0);
    out.order.resize(count);
    if (count == 0) return;
    lineLevels(paragraph.bidi, start, end, out.levels.data());
    visualOrder(out.levels.data(), count, out.order.data());

    // The line's pieces: its part of each run, cut again where rule L1 changed a level.
    pieces.clear();
    // The runs lie in logical order: the line's first is found by halving, so that a paragraph of many
    // runs and many lines costs no more than its length.
    const auto firstRun = std::partition_point(paragraph.runs.begin(), paragraph.runs.end(),
                                               [start](const TextRun& run) { return run.end <= start; });
    for (size_t r = size_t(firstRun - paragraph.runs.begin()); r < paragraph.runs.size(); ++r) {
        const TextRun& run = paragraph.runs[r];
        if (run.start >= end) break;
        const size_t s = std::max(run.start, start);
        const size_t e = std::min(run.end, end);
        size_t from = s;
        for (size_t i = s + 1; i <= e; ++i) {
            if (i < e && out.levels[i - start] == out.levels[from - start]) continue;
            pieces.push_back({from, i, r, out.levels[from - start]});
            from = i;
        }
    }
    pieceLevels.resize(pieces.size());
    for (size_t p = 0; p < pieces.size(); ++p) pieceLevels[p] = pieces[p].level;
    pieceOrder.resize(pieces.size());
    visualOrder(pieceLevels.data(), pieces.size(), pieceOrder.data());

    int32_t pen = 0;
    for (uint32_t p : pieceOrder) {
        const Piece& piece = pieces[p];
        const TextRun& run = paragraph.runs[piece.run];
        for (size_t i = piece.start; i < piece.end; ++i) out.left[i - start] = out.right[i - start] = pen;
        if (run.face == kNoFace) continue;
        const ShapedGlyph* glyphs = paragraph.glyphs.data() + paragraph.runGlyphs[piece.run];
        size_t glyphCount = paragraph.runGlyphs[piece.run + 1] - paragraph.runGlyphs[piece.run];
        const bool rightToLeft = run.level % 2 == 1;
        if (piece.start != run.start || piece.end != run.end) {
            assemblePiece(text, faces, run, glyphs, glyphCount, piece.start, piece.end, start, count);
            glyphs = assembled.data();
            glyphCount = assembled.size();
        }
        // Place the glyphs; each cluster's room is shared evenly by its characters, in the run's
        // direction. A cluster's characters reach up to the next cluster in logical order: the one after
        // it in a left-to-right run, the one before it in a right-to-left run.
        size_t i = 0;
        size_t clusterBefore = piece.end;
        while (i < glyphCount) {
            const uint32_t cluster = glyphs[i].cluster;
            const int32_t clusterLeft = pen;
            for (; i < glyphCount && glyphs[i].cluster == cluster; ++i) {
                PlacedGlyph placed;
                placed.glyph = glyphs[i].glyph;
                placed.face = run.face;
                placed.cluster = cluster;
                placed.x = pen + glyphs[i].xOffset;
                placed.y = glyphs[i].yOffset;
                placed.advance = glyphs[i].xAdvance;
                out.glyphs.push_back(placed);
                pen += glyphs[i].xAdvance;
            }
            size_t clusterEnd =
                rightToLeft ? clusterBefore : (i < glyphCount ? glyphs[i].cluster : piece.end);
            clusterBefore = cluster;
            if (cluster < piece.start || cluster >= piece.end) continue;
            clusterEnd = std::min(std::max(clusterEnd, size_t(cluster) + 1), piece.end);
            const int64_t width = pen - clusterLeft;
            const size_t chars = clusterEnd - cluster;
            for (size_t c = 0; c < chars; ++c) {
                const int64_t a = width * int64_t(c) / int64_t(chars);
                const int64_t b = width * int64_t(c + 1) / int64_t(chars);
                const size_t at = cluster + c - start;
                out.left[at] = rightToLeft ? int32_t(pen - b) : int32_t(clusterLeft + a);
                out.right[at] = rightToLeft ? int32_t(pen - a) : int32_t(clusterLeft + b);
            }
        }
    }
    out.width = pen;
}

int32_t ParagraphShaper::caretX(const LineGlyphs& line, size_t start, size_t position) {
    const size_t count = line.levels.size();
    if (count == 0) return 0;
    const CaretPlace place = caretPlace(line.levels.data(), line.order.data(), count, position - start);
    const uint32_t character = line.order[place.visual];
    return place.rightEdge ? line.right[character] : line.left[character];
}

}  // namespace Norvo::Text
