/// @file
/// Fonts: glyphs by code point in pages of 256, the registry with its built-in font, and the text layout
/// into GPU geometry. Depends on the image, the GL context, texture upload, the matrix and the console.
/// Everything here runs on the thread that owns the OpenGL context.
///
/// A TrueType font keeps its glyphs in a glyph atlas of its own: one one-channel texture shared by
/// every page, at most FontRegistry::glyphAtlasSide texels a side (kDefaultGlyphAtlasSide unless the
/// programmer sets another). When it is full, glyphs that no living text draws give their place back,
/// least recently used first; a text (a StringActionOutput with geometry) keeps the glyphs it draws
/// until releaseRenderInfo, and a page from Font::getPage keeps its glyphs for the font's life. Only
/// while everything in the atlas is in use does a second texture appear, and it goes once nothing in
/// it is in use. Bitmap fonts keep one texture per page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kestrelengine/matrix"

namespace Norvo {

class GLContext;
class Image;

/// Metrics in pixels of the font's source picture; texture coordinates in 0..1. Only a glyph whose
/// `exists` is true may be drawn.
struct Glyph {
    float texLeft = 0.0f;    ///< texture u of the left edge
    float texRight = 0.0f;   ///< texture u of the right edge
    float texTop = 0.0f;     ///< texture v of the top edge
    float texBottom = 0.0f;  ///< texture v of the bottom edge
    float ascent = 0.0f;     ///< from the baseline up to the top edge of the quad
    float width = 0.0f;      ///< width of the quad
    float height = 0.0f;     ///< height of the quad
    float advance = 0.0f;    ///< how far the pen moves after the glyph
    bool exists = false;     ///< the font has this glyph
};

/// Code points per FontPage.
constexpr uint32_t kGlyphsPerPage = 256;

/// The side, in texels, of the largest glyph atlas texture of a TrueType font unless the registry is
/// told otherwise (FontRegistry::glyphAtlasSide): 1024 x 1024 texels, one byte each, 1 MiB.
constexpr int kDefaultGlyphAtlasSide = 1024;

/// The glyphs of code points 256 * n to 256 * n + 255. Its texture and picture must be released with
/// release() before the page is deleted (the destructor asserts it).
///
/// A page from Font::getPage is whole: every glyph is there with its texture rectangle, all of them in
/// glTextureNum. A TrueType font's pages share the font's glyph atlas: their glTextureNum is one of its
/// textures, which the font owns and deletes itself.
class FontPage {
public:
    /// No glyphs, no texture, no picture.
    FontPage();
    /// Asserts that release() has run ("!glTextureNum", "!img").
    ~FontPage();
    FontPage(const FontPage&) = delete;
    FontPage& operator=(const FontPage&) = delete;

    /// Deletes the texture through the context and the picture, if there are any.
    void release(GLContext* glContext);

    Glyph glyphs[kGlyphsPerPage];  ///< entry i is code point 256 * n + i
    Image* img;                    ///< a picture kept for the page (owned); bitmap fonts leave it null
    /// The page's texture (owned, except that a TrueType font's pages share its atlas's textures); 0
    /// when the page has no texture.
    uint32_t glTextureNum;
};

/// The kinds of FontSource: a picture of a 16 x 16 glyph grid.
constexpr int FONTSOURCE_BITMAP = 1;
/// FontSource kind of a font drawn from a TrueType face, glyph by glyph, through its glyph atlas.
constexpr int FONTSOURCE_TRUETYPE = 2;

/// A TrueType font's face, glyph atlas and glyphs; internal to the font module, owned by its FontSource.
struct TrueTypeFont;

/// What a font was made from. Owned by its Font, which releases and deletes everything in it.
struct FontSource {
    int kind = FONTSOURCE_BITMAP;  ///< one of the FONTSOURCE_ kinds
    /// Pages that hold glyphs, built on first use.
    std::map<uint32_t, FontPage*> pages;
    /// One empty page answers for every block of code points the source does not cover, so that text
    /// with code points spread over the whole 32-bit range costs one page, not one per block.
    FontPage* emptyPage = nullptr;
    Image* image = nullptr;  ///< bitmap fonts: the picture with the 16 x 16 glyph grid
    /// TrueType fonts: the face, its glyph atlas and its glyphs, closed and deleted with the font.
    TrueTypeFont* trueType = nullptr;
};

/// @name Action flags
/// Flags of Font::doStringAction, combined with OR.
///@{
constexpr int STRINGACTION_WORDWRAP = 1;     ///< move a word that would pass the wrap width to a new line
constexpr int STRINGACTION_ESCAPECODES = 2;  ///< read ESC [ ... m colour sequences, dim/bright colours
constexpr int STRINGACTION_RENDER = 4;       ///< produce geometry in renderInfo
constexpr int STRINGACTION_NOUPLOAD = 8;  ///< with RENDER: keep the geometry in memory, create no GL buffers
///@}

/// The settings of one layout, read only. Without STRINGACTION_ESCAPECODES every colour is drawn
/// doubled (bright), so the default grey comes out white.
struct StringActionSettings {
    /// Wrap width 512, scale 1, colour (0.5, 0.5, 0.5), no indent, cursor at 0.
    StringActionSettings();

    float wrapWidth;          ///< pen x beyond which a word moves to the next line
    float scale;              ///< applied to every glyph metric and to the line height
    Vector3 color;            ///< starting colour, also restored by escape code 0
    float wrapIndent;         ///< pen x at the start of a line begun by wrapping
    uint32_t cursorPosition;  ///< index of the code point at which the cursor is reported
};

/// One corner of a glyph quad exactly as it lies in the GL vertex buffer: 52 bytes; the renderer feeds
/// its attributes from the offsets of position, color, uv and vpos.
struct FontVertex {
    /// Left uninitialised, so that the layout can size its lists without writing them twice; the
    /// layout writes every byte of the vertices it makes, unused ones as 0.
    FontVertex() {}

    float position[3];  ///< x, y, z: pixels from the text block's top-left corner, z = 0
    float unused0;      ///< padding, 0
    float color[3];     ///< red, green, blue
    float unused1;      ///< padding, 0: the renderer supplies alpha 1
    float uv[2];        ///< texture coordinates
    float unused2[2];   ///< padding, 0
    float vpos;         ///< vertical offset from the baseline, negative above it
};
static_assert(sizeof(FontVertex) == 52, "the GL vertex record is 52 bytes");
static_assert(offsetof(FontVertex, position) == 0, "position at byte 0");
static_assert(offsetof(FontVertex, color) == 16, "color at byte 16");
static_assert(offsetof(FontVertex, uv) == 32, "uv at byte 32");
static_assert(offsetof(FontVertex, vpos) == 48, "vpos at byte 48");

/// Every vertex (and index) of one glyph texture. 16-bit indices: one stream holds at most
/// kMaxStreamVertices vertices; the layout starts another stream for the same texture beyond that.
class FontRenderStream {
public:
    /// Most vertices one stream addresses with 16-bit indices.
    static constexpr size_t kMaxStreamVertices = 65536;

    /// An empty stream for the glyph texture `texture`.
    explicit FontRenderStream(uint32_t texture);
    ~FontRenderStream();  ///< the buffers must have been released (asserted)
    FontRenderStream(const FontRenderStream&) = delete;
    FontRenderStream& operator=(const FontRenderStream&) = delete;

    /// Sends the lists to two new GL buffers and empties them; a stream is uploaded once (asserted).
    void upload(GLContext* glContext);
    /// Deletes the GL buffers, if any.
    void release(GLContext* glContext);

    std::vector<FontVertex> vertices;  ///< not yet uploaded
    std::vector<uint16_t> indices;     ///< not yet uploaded
    uint32_t texture;                  ///< the glyph page's texture (not owned)
    uint32_t vbo;                      ///< vertex buffer (owned); 0 when none
    uint32_t indexBuffer;              ///< index buffer (owned); 0 when none
    int32_t indexCount;                ///< indices uploaded: what the renderer draws
};

/// What a TrueType font's glyph atlas keeps for the geometry of one layout; internal to the font module.
class GlyphLease;

/// The geometry of one layout: its streams, owned.
class FontRenderInfo {
public:
    FontRenderInfo() = default;
    ~FontRenderInfo();  ///< the streams must have been released and deleted (asserted)
    FontRenderInfo(const FontRenderInfo&) = delete;
    FontRenderInfo& operator=(const FontRenderInfo&) = delete;

    std::vector<FontRenderStream*> streams;  ///< one per texture, in order of first use
    /// Internal (owned): the glyphs of a TrueType font's atlas that the streams draw, kept in the atlas
    /// until StringActionOutput::releaseRenderInfo (or until the font goes); null when there are none.
    GlyphLease* glyphLease = nullptr;
};

/// The result of doStringAction, owned by the caller. With geometry, call releaseRenderInfo with the
/// font's context before deleting it (the destructor asserts it).
class StringActionOutput {
public:
    StringActionOutput() = default;
    ~StringActionOutput();  ///< renderInfo must be null (asserted)
    StringActionOutput(const StringActionOutput&) = delete;
    StringActionOutput& operator=(const StringActionOutput&) = delete;

    /// Deletes every stream's GL buffers and the geometry, and lets the font's glyph atlas reuse the
    /// places of the glyphs it drew; renderInfo is null afterwards.
    void releaseRenderInfo(GLContext* glContext);

    FontRenderInfo* renderInfo =
        nullptr;                ///< the geometry (owned); null unless STRINGACTION_RENDER was given
    float width = 0.0f;         ///< greatest pen x reached
    float height = 0.0f;        ///< height of the text block
    float cursorX = 0.0f;       ///< pen x at the cursor
    float cursorY = 0.0f;       ///< baseline of the cursor's line
    float cursorHeight = 0.0f;  ///< line height times scale
    float cursorWidth = 0.0f;   ///< always 2
};

/// Glyphs by code point, in pages of 256 built on first use, and the text layout against them.
/// Made by the registry's loaders, which fill in the source; owned by the registry.
class Font {
public:
    /// The source is filled in by the font's loader.
    explicit Font(GLContext* glContext);
    /// Releases every page through glContext, then deletes the pages, the picture and the source.
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// The page of code points 256 * pageNumber to 256 * pageNumber + 255, whole: built on first use. A
    /// block the font does not cover gives a page without glyphs. The font keeps the page; with a
    /// TrueType font its glyphs keep their places in the atlas as long as the font lives, all in one
    /// texture, glTextureNum: glyphs that do not fit one texture together keep their metrics and show
    /// nothing, after one line on "error".
    FontPage* getPage(uint32_t pageNumber);

    /// Measures the code points (as utf8Decode gives them, each taken as unsigned), places the cursor
    /// and, with STRINGACTION_RENDER, builds the glyph quads, uploaded to GL unless
    /// STRINGACTION_NOUPLOAD is given. Null settings mean the defaults. Coordinates are pixels from the
    /// block's top-left corner, y down; pen y is the baseline. The caller owns the result. Code points
    /// without a glyph take no space. A GL error ends the process (checkGLError).
    ///
    /// With a TrueType font only the glyphs the text uses are built: the first layout of a glyph
    /// measures it and, with STRINGACTION_RENDER, draws it into the font's glyph atlas, where it stays
    /// as long as there is room; the geometry draws with one stream per atlas texture (one, unless
    /// the atlas is full of glyphs in use) and keeps its glyphs in the atlas until releaseRenderInfo.
    /// A glyph that finds no room (larger than the atlas, or no texture can be made: one line on
    /// "error") takes its place in the text and shows nothing.
    ///
    /// See the example hello_text.cpp.
    StringActionOutput* doStringAction(const std::vector<int32_t>& codePoints, int flags,
                                       const StringActionSettings* settings);

    float lineHeight;      ///< between baselines, in source pixels
    FontSource* source;    ///< what the font was made from (owned)
    GLContext* glContext;  ///< not owned

    /// The fonts to try, in order, for a character this font has no glyph for: set by
    /// FontRegistry::setFallbackFonts, which keeps it up to date (not owned; fonts of the same
    /// registry). Empty when the font has none.
    std::vector<Font*> fallbacks;
};

/// Hands out fonts by name. Starts with the built-in 8 x 16 font "builtIn"; any other name is read as a
/// font file the first time it is asked for. Owns its fonts. Use on the thread that owns the OpenGL
/// context; destroying it deletes the page textures through the context.
///
/// See the example hello_text.cpp.
class FontRegistry {
public:
    /// Builds and registers "builtIn"; needs a current OpenGL context.
    explicit FontRegistry(GLContext* glContext);
    /// Destroys every registered font.
    ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    /// The registered font of that name, else the font file of that name, loaded and registered; null
    /// when it does not load (nothing is registered then, so a later call tries again). A font file is
    /// a TGA or PNG picture of a 16 x 16 glyph grid named ".tga" or ".png" (case matters), or, with
    /// FreeType, a font FreeType reads, named ".ttf", ".otf", ".ttc", ".otc", ".woff" or ".woff2" in any
    /// letter case: a collection gives its first face, and "name.ttc#N" face N (counted from 0; the
    /// registry keeps the font under the whole name). Files are read through the file system, so they
    /// may lie in a mounted archive. A font file that does not load is refused with the line
    /// "Something went horribly wrong loading font: " and the name, which for a TrueType name is
    /// followed by one line saying what is wrong: not a font file, a damaged font file (and where), an
    /// unsupported font type, or a face index out of range. The registry keeps the font. A TrueType
    /// font reads its file in pieces as it needs them (at most a few megabytes of it in memory), so the
    /// file, or the archive holding it, must stay readable while the font lives: should it go, glyphs
    /// not read yet are missing, after one line on "error".
    Font* getFont(const std::string& name);

    /// Enters the font under the name, destroying a different font registered there before. Registering
    /// the font that is already there is a programming error (asserted). Returns the font.
    Font* registerFont(const std::string& name, Font* font);

    /// A new, unregistered bitmap font made from img (a 16 x 16 grid of glyph cells), which it then owns.
    /// Null, with a message, when the picture's sides are not powers of two; the caller keeps img then.
    Font* loadBitmapFont(const std::string& name, Image* img);

    /// A new, unregistered font made from the bytes of a TrueType file (the font keeps a copy; the
    /// caller keeps `data`), with a 16-pixel line like the built-in font and a glyph atlas of at most
    /// glyphAtlasSide a side. Page n holds the face's glyphs of code points 256 * n to 256 * n + 255;
    /// text builds only the glyphs it uses (see doStringAction), getPage a page whole. Null, after one
    /// "error" line naming the decoder's reason, when
    /// the bytes are not a usable face; in a build without FreeType (CMake option NORVO_WITH_FREETYPE
    /// off) always null, after the line "Tried to load a TrueType font without support compiled in.".
    Font* loadTrueTypeFont(const std::string& name, const char* data, int length);

    /// Names the fonts to try, in order, for a character that the font `name` has no glyph for: the
    /// shaping of TrueType text picks for each character the first of the font and these fonts that
    /// has it, and a character that none has is skipped, as a missing glyph always is. (The layout
    /// draws from the lists once it shapes TrueType text; until then they are kept, not used.) For
    /// example a Latin font, then a CJK font, then a symbol font:
    /// `registry.setFallbackFonts("DejaVuSans.ttf", {"NotoSansCJK-Regular.ttc", "symbols.ttf"})`.
    ///
    /// Every name, `name` included, is taken as getFont takes it (loaded the first time). A fallback
    /// that does not load is left out, with getFont's message if it gives one, and so are `name`
    /// itself and a name given twice. A fallback's own fallbacks are not followed. The list stays with
    /// the name: a font registered under `name` later (registerFont) has the same fallbacks, and a
    /// font registered in place of a fallback takes its place in every list. An empty list takes the
    /// font's fallbacks away. Returns how many fallbacks the font now has, or -1, with nothing
    /// changed, when `name` itself does not load.
    int setFallbackFonts(const std::string& name, const std::vector<std::string>& fallbackNames);

    GLContext* glContext;                      ///< not owned; given to every font
    std::map<std::string, Font*> loadedFonts;  ///< the registered fonts by name (owned)
    /// The fallback lists of setFallbackFonts, by the name of the font they are for.
    std::map<std::string, std::vector<std::string>> fallbackFontNames;
    /// The largest side, in texels, of the glyph atlas textures of each TrueType font loaded from now on
    /// (fonts loaded before keep theirs): the memory its glyphs take, one byte a texel, unless living
    /// text needs more. Rounded up to a power of two, then kept between 64 and the GL's largest texture
    /// (at most 4096). A font's first texture is a quarter of it a side (at least 64) and doubles as
    /// glyphs fill it.
    int glyphAtlasSide = kDefaultGlyphAtlasSide;
};

}  // namespace Norvo
