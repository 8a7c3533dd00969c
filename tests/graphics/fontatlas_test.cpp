// Tests of a font's glyph atlas in a real GL context, its textures read back: cells that leases keep
// are never taken or written over, cells given back go least recently used first, the texture grows
// before anything is given back, a texture beside it appears only while everything is in use and goes
// once released, a set of cells shares one texture or the atlas says what does not fit, and a texture
// that cannot be made is said once. Depends on the font atlas (internal to the graphics library),
// texture upload, the GL context, the console, SDL 1.2 and GoogleTest.
#include "font/fontatlas.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "test_support.h"

namespace {

using Norvo::FontAtlas;
using Norvo::GlyphLease;
using Norvo::kNoCell;
using Lines = std::vector<std::string>;

Lines takeLines() {
    Lines lines;
    Norvo::Console::takeCapturedLines(lines);
    return lines;
}

// What a cell of the owner holds: every texel the same value, which no other owner of a test has.
unsigned char mark(uint32_t owner) {
    return static_cast<unsigned char>(1 + owner % 251);
}

class FontAtlasGL : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NorvoTest::openGLWindow());
        gl = new Norvo::GLContext();
        Norvo::Console::setCapture("error", true);
        takeLines();
    }
    void TearDown() override {
        Norvo::Console::setCapture("error", false);
        delete gl;
    }

    std::unique_ptr<FontAtlas> makeAtlas(int largestSide) {
        return std::unique_ptr<FontAtlas>(new FontAtlas(Norvo::glAtlasTextures(gl), largestSide, "test"));
    }

    // A cell of w x h for the owner, kept by the lease and written with the owner's mark in a ring of
    // nothing, as a text of one glyph has it; kNoCell when there is no room.
    uint32_t put(FontAtlas& atlas, uint32_t owner, GlyphLease& lease, int w = 10, int h = 12) {
        const FontAtlas::Size size{w, h};
        uint32_t cell = kNoCell;
        atlas.place(&size, &owner, &cell, 1, lease);
        if (cell != kNoCell) write(atlas, cell, owner, w, h);
        atlas.flush();
        return cell;
    }
    void write(FontAtlas& atlas, uint32_t cell, uint32_t owner, int w, int h) {
        std::vector<unsigned char> texels(size_t(w + 2) * (h + 2), 0);
        for (int y = 1; y <= h; ++y)
            for (int x = 1; x <= w; ++x) texels[size_t(y) * (w + 2) + x] = mark(owner);
        atlas.write(cell, texels.data());
    }

    static int side(uint32_t texture) {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_2D, 0);
        return width;
    }

    // Fails unless the cell's texels read back from its texture are the owner's mark in a ring of
    // nothing.
    void expectCell(const FontAtlas& atlas, uint32_t cell, uint32_t owner, int w = 10, int h = 12) {
        const uint32_t texture = atlas.texture(cell);
        const int s = side(texture);
        std::vector<unsigned char> texels(size_t(s) * s);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        Norvo::Glyph glyph;
        atlas.rectangle(cell, glyph);
        const int left = int(glyph.texLeft * float(s)), top = int(glyph.texTop * float(s));
        EXPECT_EQ(glyph.texRight * float(s), float(left + w));
        EXPECT_EQ(glyph.texBottom * float(s), float(top + h));
        for (int y = top - 1; y <= top + h; ++y)
            for (int x = left - 1; x <= left + w; ++x) {
                const bool inside = x >= left && x < left + w && y >= top && y < top + h;
                ASSERT_EQ(texels[size_t(y) * s + x], inside ? mark(owner) : 0)
                    << "owner " << owner << " at (" << x << ", " << y << ")";
            }
    }

    Norvo::GLContext* gl = nullptr;
};

// Twenty cells of 10 x 12 fill a texture of 64 x 64: four shelves of five.
constexpr uint32_t kFull64 = 20;

// The textures, writes counted.
class CountedTextures : public Norvo::AtlasTextures {
public:
    CountedTextures(std::unique_ptr<Norvo::AtlasTextures> textures, int& writes)
        : textures(std::move(textures)), writes(writes) {}
    uint32_t create(int side, std::string& why) override { return textures->create(side, why); }
    void write(uint32_t texture, int x, int y, int w, int h, const unsigned char* texels) override {
        ++writes;
        textures->write(texture, x, y, w, h, texels);
    }
    void destroy(uint32_t texture) override { textures->destroy(texture); }

private:
    std::unique_ptr<Norvo::AtlasTextures> textures;
    int& writes;
};

// Cells written together (the glyphs a text meets) reach the texture at flush, those side by side on
// a shelf in one write, each with its own texels and a ring of nothing, whatever their heights.
TEST_F(FontAtlasGL, CellsWrittenTogetherReachTheTextureInRuns) {
    int writes = 0;
    FontAtlas atlas(
        std::unique_ptr<Norvo::AtlasTextures>(new CountedTextures(Norvo::glAtlasTextures(gl), writes)), 64,
        "test");
    GlyphLease lease;
    struct Placed {
        uint32_t cell;
        int w, h;
    };
    std::vector<Placed> placed;
    for (uint32_t owner = 0; owner < 12; ++owner) {
        const FontAtlas::Size size{6 + int(owner % 3), 9 + int(owner % 4)};  // one shelf class: 12 rows
        uint32_t cell = kNoCell;
        atlas.place(&size, &owner, &cell, 1, lease);
        ASSERT_NE(cell, kNoCell);
        write(atlas, cell, owner, size.w, size.h);
        placed.push_back(Placed{cell, size.w, size.h});
    }
    const int beforeFlush = writes;
    atlas.flush();
    EXPECT_EQ(beforeFlush, 0) << "nothing before flush";
    EXPECT_LE(writes - beforeFlush, 3) << "twelve cells on two or three shelves";
    for (uint32_t owner = 0; owner < 12; ++owner)
        expectCell(atlas, placed[owner].cell, owner, placed[owner].w, placed[owner].h);
}

// A text that stays keeps its cells while hundreds of others pass through the atlas, each given back
// after its turn: none of them takes a kept cell's place or writes over it.
TEST_F(FontAtlasGL, KeptCellsStayWhileOthersComeAndGo) {
    std::unique_ptr<FontAtlas> atlas = makeAtlas(64);
    GlyphLease kept;
    std::vector<uint32_t> cells;
    for (uint32_t owner = 0; owner < 5; ++owner) cells.push_back(put(*atlas, owner, kept));
    for (uint32_t owner = 100; owner < 400; ++owner) {
        GlyphLease passing;
        ASSERT_NE(put(*atlas, owner, passing), kNoCell) << owner;
    }
    EXPECT_EQ(atlas->cellOf(100), kNoCell) << "the first passing cells gave their place back";
    EXPECT_EQ(atlas->textures().size(), 1u);
    for (uint32_t owner = 0; owner < 5; ++owner) {
        EXPECT_EQ(atlas->cellOf(owner), cells[owner]);
        expectCell(*atlas, cells[owner], owner);
    }
}

// Cells nothing keeps give their place back in the order they were last given back, oldest first.
TEST_F(FontAtlasGL, GivesBackTheLeastRecentlyUsedFirst) {
    std::unique_ptr<FontAtlas> atlas = makeAtlas(64);
    std::vector<uint32_t> cells;
    for (uint32_t owner = 0; owner < kFull64; ++owner) {
        GlyphLease lease;
        cells.push_back(put(*atlas, owner, lease));
    }
    {
        GlyphLease again;  // owner 0 drawn again: now the most recently used
        atlas->keep(cells[0], again);
    }
    GlyphLease lease;
    const uint32_t first = put(*atlas, kFull64, lease);
    EXPECT_EQ(atlas->cellOf(1), kNoCell) << "owner 1 was the least recently used";
    EXPECT_EQ(atlas->cellOf(0), cells[0]);
    ASSERT_NE(first, kNoCell);
    expectCell(*atlas, first, kFull64);
    put(*atlas, kFull64 + 1, lease);
    EXPECT_EQ(atlas->cellOf(2), kNoCell);
    EXPECT_EQ(atlas->cellOf(0), cells[0]);
    EXPECT_EQ(atlas->textures().size(), 1u);
}

// Below its largest side the texture grows before anything gives its place back; cells nothing keeps
// go with the old texture, which goes at once, and cells a lease keeps keep it until released.
TEST_F(FontAtlasGL, GrowsBeforeGivingAnythingBack) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "cells kept" : "cells given back");
        std::unique_ptr<FontAtlas> atlas = makeAtlas(128);  // 64 x 64 at first
        GlyphLease kept;
        std::vector<uint32_t> cells;
        for (uint32_t owner = 0; owner < kFull64; ++owner) {
            GlyphLease lease;
            cells.push_back(put(*atlas, owner, keep ? kept : lease));
        }
        ASSERT_EQ(side(atlas->textures().at(0)), 64);
        GlyphLease lease;
        const uint32_t grown = put(*atlas, kFull64, lease);
        EXPECT_EQ(side(atlas->texture(grown)), 128);
        expectCell(*atlas, grown, kFull64);
        if (keep) {
            ASSERT_EQ(atlas->textures().size(), 2u) << "the old texture stays while its cells are kept";
            for (uint32_t owner = 0; owner < kFull64; ++owner) expectCell(*atlas, cells[owner], owner);
            kept.release();
        } else {
            EXPECT_EQ(atlas->cellOf(0), kNoCell) << "given back with the old texture";
        }
        EXPECT_EQ(atlas->textures().size(), 1u);
    }
}

// A texture a lease keeps whole (text drawing glyphs without ink from it) stays when growing leaves it
// behind with no cell kept, until the lease lets go.
TEST_F(FontAtlasGL, ATextureKeptWholeStaysWhenLeftBehind) {
    std::unique_ptr<FontAtlas> atlas = makeAtlas(128);
    GlyphLease blank;
    const uint32_t first = atlas->currentTexture();
    atlas->keepTexture(first, blank);
    for (uint32_t owner = 0; owner <= kFull64; ++owner) {
        GlyphLease lease;
        put(*atlas, owner, lease);
    }
    ASSERT_EQ(atlas->textures().size(), 2u);
    EXPECT_EQ(atlas->textures().front(), first);
    EXPECT_TRUE(glIsTexture(first));
    blank.release();
    EXPECT_EQ(atlas->textures().size(), 1u);
    EXPECT_FALSE(glIsTexture(first));
}

// With everything in use a texture appears beside the full one; it goes once what it holds is released.
// With cells that nothing keeps, they give their place back instead.
TEST_F(FontAtlasGL, ASecondTextureOnlyWhileEverythingIsInUse) {
    std::unique_ptr<FontAtlas> atlas = makeAtlas(64);
    GlyphLease full;
    for (uint32_t owner = 0; owner < kFull64; ++owner) ASSERT_NE(put(*atlas, owner, full), kNoCell);
    {
        GlyphLease beside;
        const uint32_t cell = put(*atlas, kFull64, beside);
        ASSERT_EQ(atlas->textures().size(), 2u);
        EXPECT_EQ(atlas->texture(cell), atlas->textures().back());
        expectCell(*atlas, cell, kFull64);
    }
    EXPECT_EQ(atlas->textures().size(), 1u);
    full.release();
    GlyphLease lease;
    put(*atlas, kFull64 + 1, lease);
    EXPECT_EQ(atlas->textures().size(), 1u);
    EXPECT_EQ(atlas->cellOf(0), kNoCell);
}

// Cells placed together share one texture; what does not fit even a fresh texture is said in one line.
TEST_F(FontAtlasGL, ASetSharesOneTextureOrSaysWhatDoesNotFit) {
    std::unique_ptr<FontAtlas> atlas = makeAtlas(64);
    const uint32_t count = kFull64 + 10;
    std::vector<FontAtlas::Size> sizes(count, FontAtlas::Size{10, 12});
    std::vector<uint32_t> owners, cells(count);
    for (uint32_t owner = 0; owner < count; ++owner) owners.push_back(owner);
    GlyphLease lease;
    EXPECT_EQ(atlas->place(sizes.data(), owners.data(), cells.data(), count, lease), 10u);
    EXPECT_EQ(takeLines(),
              Lines{"Font test: 30 glyphs do not fit one glyph texture of 64 x 64 texels together: 10 "
                    "of them are not drawn."});
    for (uint32_t k = 0; k < count; ++k) {
        if (k < kFull64) {
            ASSERT_NE(cells[k], kNoCell);
            EXPECT_EQ(atlas->texture(cells[k]), atlas->texture(cells[0]));
        } else {
            EXPECT_EQ(cells[k], kNoCell);
        }
    }
}

// A texture the atlas cannot have is said once; from then on glyphs without room get none.
TEST_F(FontAtlasGL, ATextureThatCannotBeMadeIsSaidOnce) {
    const int64_t limit = Norvo::getImagePixelLimit();
    ASSERT_TRUE(Norvo::setImagePixelLimit(1000));
    std::unique_ptr<FontAtlas> atlas = makeAtlas(64);
    GlyphLease lease;
    EXPECT_EQ(atlas->currentTexture(), 0u);
    EXPECT_EQ(put(*atlas, 0, lease), kNoCell);
    EXPECT_EQ(put(*atlas, 1, lease), kNoCell);
    Norvo::setImagePixelLimit(limit);
    EXPECT_EQ(takeLines(),
              Lines{"Font test: no glyph texture of 64 x 64 texels could be made (the font's textures "
                    "would pass the image pixel limit): glyphs without room in the font's textures are "
                    "not drawn."});
}

// The GL's refusal of a texture (here one wider than it allows) makes no texture and leaves no GL error
// pending, so that nothing ends the process.
TEST_F(FontAtlasGL, TheGLsRefusalMakesNoTextureAndEndsNothing) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    std::string why;
    EXPECT_EQ(Norvo::glAtlasTextures(gl)->create(2 * most, why), 0u);
    EXPECT_EQ(why, "the GL refused it");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Norvo::checkGLError(__FILE__, "test", __LINE__);
}

// A lease keeps a cell once however often it is kept, and may outlive its atlas.
TEST_F(FontAtlasGL, LeasesKeepACellOnceAndMayOutliveTheirAtlas) {
    std::unique_ptr<FontAtlas> atlas = makeAtlas(64);
    GlyphLease lease;
    const uint32_t cell = put(*atlas, 7, lease);
    atlas->keep(cell, lease);
    atlas->keep(cell, lease);
    EXPECT_EQ(lease.size(), 1u);
    atlas.reset();
    EXPECT_EQ(lease.size(), 0u) << "the atlas let go of it";
    lease.release();
}

struct FitCase {
    int side, w, h;
    bool fits;
};

TEST(FontAtlasFits, CellsFitOnlyWithTheirRingOfNothing) {
    const FitCase cases[] = {
        {64, 62, 62, true}, {64, 63, 1, false}, {64, 1, 63, false}, {64, 0, 5, false}, {128, 100, 9, true}};
    for (const FitCase& c : cases) {
        const FontAtlas atlas(nullptr, c.side, "test");
        EXPECT_EQ(atlas.fits(c.w, c.h), c.fits) << c.w << " x " << c.h << " in " << c.side;
    }
}

}  // namespace
