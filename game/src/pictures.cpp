// Rock Splitter's block-letter screen pictures and the routine that draws them as grid cells.
// Depends on OpenGL (fixed-function quads).
#include "pictures.h"

#include <GL/gl.h>

namespace {

// The picture grid laid over the playfield; row 0 is at the top.
constexpr int kPictureColumns = 80;
// With 25 rows over the full height, a row is 480 / 25 = 19.2 pixels tall in a 640 by 480 window.
// The end-to-end test holds that figure as its own kCellHeight, so a change here must be made
// there too.
constexpr int kPictureRows = 25;

}  // namespace

// Each picture is its rows joined by line feeds: an empty first row, and two empty rows at the end.
const std::string titlePicture =
    "\n"
    "        ########        ######        ######      #      #\n"
    "        #       #      #      #      #      #     #     #\n"
    "        #        #    #        #    #        #    #    #\n"
    "        #        #    #        #    #             #   #\n"
    "        #       #     #        #    #             # ##\n"
    "        ########      #        #    #             ##  #\n"
    "        #    #        #        #    #             #    #\n"
    "        #     #       #        #    #        #    #     #\n"
    "        #      #       #      #      #      #     #      #\n"
    "        #       #       ######        ######      #       #\n"
    "\n"
    "       #####  #####   #       ###  #####  #####  ######  #####\n"
    "      #       #    #  #        #     #      #    #       #    #\n"
    "       ####   #    #  #        #     #      #    ####    #    #\n"
    "           #  #####   #        #     #      #    #       #####\n"
    "           #  #       #        #     #      #    #       #   #\n"
    "      #####   #       ######  ###    #      #    ######  #    #\n"
    "\n";

// The extern declaration in pictures.h gives this const string external linkage; without that
// include it would be local to this source file. Its last filled cell is in row 20.
const std::string winPicture =
    "\n"
    "         ##\n"
    "        ##           #       #########\n"
    "        #            #    ####       ###            #\n"
    "        ###         ##    #            #           #         #\n"
    "           #####  ## ##    #           #           #         #\n"
    "                ###  ##     ###        #           #         #\n"
    "                     #        ##       #           #        ##\n"
    "                    ##         ##    ###           ##      ####\n"
    "                   ##           ######              ##    ##  #\n"
    "       #         ###                                  ####    #\n"
    "       ###########\n"
    "                                            #\n"
    "\n"
    "            #          #                          ##     ###\n"
    "            #         ####        #         #        ####  ####\n"
    "            ##       ##  ##      ##         #     ###         ##\n"
    "             ###    ##     #    ##          #     #            ##\n"
    "               ##  ##       ####            #     #             #\n"
    "                ###          ##                   #            ##\n"
    "                                                  #\n"
    "\n";

const std::string losePicture =
    "\n"
    "       #           ##\n"
    "       #           ##         ########            ##\n"
    "       #           ##        ##       ##   #      ##\n"
    "        ###      ### #      #          #   #     ###\n"
    "          ########   ##      ##         #  #     ##\n"
    "                      #       ###########  ### ### #\n"
    "                      #                      ###\n"
    "                     ##\n"
    "       #           ###\n"
    "       #       ####\n"
    "        ######\n"
    "                                                      #########        ##\n"
    "                                                 ###  #                 ##\n"
    "                            ###            ######     #                  #\n"
    "     #                    ##  #####      ##           #                  #\n"
    "     #                    #        ##    #            ##########         #\n"
    "    ##                  ##          ##   ######        #        #        #\n"
    "    #                  ##            #        ####     #                 ##\n"
    "    #                  #            ##           ##    #                  #\n"
    "    #                  ###         ##            ##    # ###########\n"
    "    #              ##    ####  ####       #######      ###\n"
    "    ###############         ####                                          #\n"
    "\n";

// Walks the text once with a column and row cursor and sends all quads in a single glBegin/glEnd
// batch, in a unit square with y growing upwards. An empty string draws nothing. The loop must not
// return early, or glEnd would be skipped.
void drawTextPicture(const std::string& picture) {
    glBegin(GL_QUADS);
    int c = 0;
    int r = 0;
    for (char ch : picture) {
        // Handled before the drawing test, so a line feed neither fills a cell nor uses up a
        // column.
        if (ch == '\n') {
            ++r;
            c = 0;
            continue;
        }
        // Everything else is a block, including a tab or a carriage return.
        if (ch != ' ' && ch != '.') {
            // The cast keeps the division from truncating to 0. The title's first block, column 8
            // in row 1, spans x 0.1 to 0.1125 and y 0.96 down to 0.92.
            const float left = static_cast<float>(c) / kPictureColumns;
            const float right = static_cast<float>(c + 1) / kPictureColumns;
            const float top = 1.0f - static_cast<float>(r) / kPictureRows;
            const float bottom = 1.0f - static_cast<float>(r + 1) / kPictureRows;
            // The corners go round the edge, as GL_QUADS needs; swapping two would cross the
            // sides. The order is clockwise with y upwards, which GL by default counts as
            // back-facing, so face culling would matter here.
            glVertex2f(left, top);
            glVertex2f(right, top);
            glVertex2f(right, bottom);
            glVertex2f(left, bottom);
        }
        // Empty cells advance the column too, which is how leading spaces indent a row.
        ++c;
        // A row holds columns 0 to 80; anything further goes on in the next row.
        if (c > kPictureColumns) {
            // The three pictures never get here, since their rows are all shorter than 80
            // characters. The end-to-end test's titleCells splits at line feeds alone, so it
            // matches this routine only while the title's rows stay that short.
            ++r;
            c = 0;
        }
    }
    glEnd();
}
