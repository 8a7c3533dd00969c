#!/usr/bin/env bash
# PNG pictures written by ImageMagick in every colour type, each beside the pixels ImageMagick reads
# back from it as red, green, blue, alpha: 8-bit (NAME.rgba), or for 16-bit files 16-bit big-endian
# (NAME.rgba16), since ImageMagick's own 8-bit report truncates where the engine rounds. Depends on
# ImageMagick. Run from anywhere; rewrites the files next to this script.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rm -f ./*.png ./*.rgba ./*.rgba16 ./*.tga
source=$(mktemp --suffix=.miff)
trap 'rm -f "$source"' EXIT

# 7 x 5, every channel varying, alpha in four levels; 16 bits deep, so that 8-bit files round.
convert -size 7x5 xc:black -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)*0.9+0.05' \
  -channel B -fx '(i*j)/((w-1)*(h-1))*0.7+0.13' +channel -alpha set \
  -channel A -fx '0.21+0.77*((i+2*j)%4)/3' +channel -depth 16 "$source"

# write NAME [convert options...]: NAME.png and NAME.rgba; the date chunks are left out so that the
# files only change when the pictures do.
write() {
  local name="$1"; shift
  convert "$source" "$@" -define png:exclude-chunks=date,time "$name.png"
  if [ "$(od -An -tu1 -j24 -N1 "$name.png" | tr -d ' ')" = 16 ]; then
    convert "$name.png" -depth 16 -endian MSB "rgba:$name.rgba16"
  else
    convert "$name.png" -depth 8 "rgba:$name.rgba"
  fi
}
colour() { echo -define png:color-type="$1" -define png:bit-depth="$2"; }

write grey -colorspace Gray -alpha off $(colour 0 8)
write grey1 -colorspace Gray -alpha off -threshold 50% $(colour 0 1)
write grey16 -colorspace Gray -alpha off $(colour 0 16)
write grey_alpha -colorspace Gray $(colour 4 8)
write rgb -alpha off $(colour 2 8)
# Two pixels of one colour made transparent: a tRNS chunk naming that colour.
write rgb_trns -alpha off -depth 8 -fill '#102030' -draw 'point 1,1' -draw 'point 5,3' \
  -transparent '#102030' $(colour 2 8)
write rgba $(colour 6 8)
write rgba16 $(colour 6 16)
write interlaced -interlace PNG $(colour 6 8)
# The PNG8 writer makes a palette, with a tRNS chunk for the transparent entries.
convert "$source" -channel A -threshold 50% +channel -define png:exclude-chunks=date,time PNG8:palette_trns.png
convert palette_trns.png -depth 8 rgba:palette_trns.rgba
# Indices of fewer bits: three colours at 2 bits, and twelve at 4 bits, interlaced, with a transparent
# entry.
convert "$source" -alpha off -colors 3 -define png:bit-depth=2 -define png:exclude-chunks=date,time \
  PNG8:palette2.png
convert palette2.png -depth 8 rgba:palette2.rgba
convert "$source" -channel A -threshold 50% +channel -colors 12 -interlace PNG -define png:bit-depth=4 \
  -define png:exclude-chunks=date,time PNG8:palette4_interlaced.png
convert palette4_interlaced.png -depth 8 rgba:palette4_interlaced.rgba

# One 16 x 16 grid of 8 x 8 glyph cells, saved both as PNG and as run-length TGA: the two must make
# the same bitmap font.
# Runs of four equal pixels keep the TGA small.
convert -size 128x128 xc:black -channel R -fx '((floor(i/4)*7+j*13)%32)/31' -channel G -fx 'floor(i/4)%2' \
  -channel B -fx '(j%8)/7' +channel -alpha set -channel A -fx '((floor(i/4)+j)%5)/4' +channel -depth 8 \
  -define png:exclude-chunks=date,time glyphs.png
# Marked as stored from the top row: ImageMagick writes its rows top first whatever the mark says.
convert glyphs.png -compress RLE -orient TopLeft glyphs.tga
