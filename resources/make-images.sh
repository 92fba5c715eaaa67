#!/usr/bin/env bash
# Draws Lanvo's artwork with ImageMagick 6 and writes it into resources/images and
# resources/icon. Run it by hand after changing a drawing; the
# results are committed, so a build needs no ImageMagick.
#
# Every picture is drawn at four times its size and then scaled down, which gives clean
# anti-aliased edges from simple drawing primitives; images/NAME@2x.png is the same picture at
# twice its size, for scaled displays.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p images icon
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Strip dates and other chunks that would make every run produce different bytes.
PNG_OPTS=(-define png:exclude-chunks=date,time -strip)

# mono NAME SIZE DRAW...: a white-on-transparent icon. The drawing is made white on black
# (black cuts holes) and then becomes the alpha channel of a plain white image.
mono() {
  local name=$1 size=$2; shift 2
  local big=$((size * 4))
  convert -size ${big}x${big} xc:black -fill white -stroke none "$@" "$tmp/mask.png"
  convert -size ${big}x${big} xc:white "$tmp/mask.png" -alpha off -compose CopyOpacity \
    -composite "$tmp/mono.png"
  convert "$tmp/mono.png" -filter Box -resize ${size}x${size} "${PNG_OPTS[@]}" PNG32:images/$name.png
  convert "$tmp/mono.png" -filter Box -resize $((size * 2))x$((size * 2)) "${PNG_OPTS[@]}" \
    PNG32:images/$name@2x.png
}

# colour NAME SIZE DRAW...: a coloured picture on a transparent background.
colour() {
  local name=$1 size=$2; shift 2
  local big=$((size * 4))
  convert -size ${big}x${big} xc:none "$@" "$tmp/colour.png"
  convert "$tmp/colour.png" -filter Box -resize ${size}x${size} "${PNG_OPTS[@]}" PNG32:images/$name.png
  convert "$tmp/colour.png" -filter Box -resize $((size * 2))x$((size * 2)) "${PNG_OPTS[@]}" \
    PNG32:images/$name@2x.png
}

# outlined NAME SIZE DRAW...: a coloured picture with a thin light rim around its shape. The
# rim vanishes on a white list and keeps the dark artwork legible on a dark one, so one set of
# device icons serves both themes.
outlined() {
  local name=$1 size=$2; shift 2
  local big=$((size * 4))
  convert -size ${big}x${big} xc:none "$@" "$tmp/shape.png"
  convert "$tmp/shape.png" -alpha extract -morphology Dilate Disk:5 "$tmp/rim-mask.png"
  convert -size ${big}x${big} xc:"#e8eef3" "$tmp/rim-mask.png" -alpha off -compose CopyOpacity \
    -composite "$tmp/shape.png" -compose Over -composite "$tmp/colour.png"
  convert "$tmp/colour.png" -filter Box -resize ${size}x${size} "${PNG_OPTS[@]}" PNG32:images/$name.png
  convert "$tmp/colour.png" -filter Box -resize $((size * 2))x$((size * 2)) "${PNG_OPTS[@]}" \
    PNG32:images/$name@2x.png
}

# layer W H COLOUR OUT DRAW...: a drawing made white on black becomes COLOUR on transparent.
# Arcs are drawn this way, as rings with wedges cut out, because ImageMagick 6 closes a
# stroked arc with a chord.
layer() {
  local w=$1 h=$2 c=$3 out=$4; shift 4
  convert -size ${w}x${h} xc:black -fill white -stroke none "$@" "$tmp/layer-mask.png"
  convert -size ${w}x${h} xc:"$c" "$tmp/layer-mask.png" -alpha off -compose CopyOpacity \
    -composite "$out"
}

# --- tool icons, 20 x 20, white on transparent ---------------------------------------------

mono tool-print 20 \
  -draw "rectangle 20,6 60,30" -fill black -draw "rectangle 27,13 53,30" \
  -fill white -draw "roundrectangle 4,28 76,60 8,8" \
  -fill black -draw "rectangle 14,48 66,62" -draw "circle 64,38 67,38" \
  -fill white -draw "rectangle 21,50 59,75" \
  -fill black -draw "rectangle 28,57 52,60" -draw "rectangle 28,65 52,68"

# A document with a folded corner, "CSV" in pixel letters and an arrow leaving it.
csv_letters=(
  # C
  "rectangle 10,55 22,58" "rectangle 10,55 13,71" "rectangle 10,68 22,71"
  # S
  "rectangle 26,55 38,58" "rectangle 26,55 29,64" "rectangle 26,62 38,65"
  "rectangle 35,62 38,71" "rectangle 26,68 38,71"
  # V
  "polygon 42,55 46,55 48,67 50,55 54,55 50,71 46,71"
)
csv_draw=()
for l in "${csv_letters[@]}"; do csv_draw+=(-draw "$l"); done
mono tool-export 20 \
  -draw "polygon 4,2 42,2 58,18 58,79 4,79" \
  -fill black -draw "polygon 10,8 39,8 52,21 52,74 10,74" \
  -fill white -draw "polygon 39,2 39,21 58,21" \
  "${csv_draw[@]}" \
  -fill black -draw "polygon 26,18 58,18 58,8 80,30 58,52 58,42 26,42" \
  -fill white -draw "polygon 30,24 62,24 62,17 75,30 62,43 62,36 30,36"

# Two arrows chasing each other round a circle: a ring, cut at left and right, with heads.
mono tool-refresh 20 \
  -draw "circle 40,40 40,10" -fill black -draw "circle 40,40 40,19" \
  -draw "polygon 40,40 87,23 87,57" -draw "polygon 40,40 -7,57 -7,23" \
  -fill white -draw "polygon 69,42 74,25 53,33" -draw "polygon 11,38 6,55 27,47"

mono tool-help 20 \
  -stroke white -strokewidth 6 -fill none -draw "circle 40,40 40,5" -stroke none \
  -fill white -font DejaVu-Sans-Bold -pointsize 52 -gravity center -annotate +1+2 "?"

# --- the clear-filter cross, 16 x 16 ---------------------------------------------------------

mono clear 16 \
  -stroke white -strokewidth 10 -draw "line 14,14 50,50" -draw "line 50,14 14,50" \
  -stroke none -draw "circle 14,14 19,14" -draw "circle 50,50 55,50" \
  -draw "circle 50,14 55,14" -draw "circle 14,50 19,50"

# --- result images, 24 x 24 ------------------------------------------------------------------

colour success 24 \
  -fill "#2e9e44" -draw "circle 48,48 48,4" \
  -fill none -stroke white -strokewidth 12 -draw "polyline 26,50 42,66 71,33" \
  -stroke none -fill white -draw "circle 26,50 32,50" -draw "circle 71,33 77,33" \
  -draw "circle 42,66 48,66"

colour error 24 \
  -fill "#d0211c" -draw "circle 48,48 48,4" \
  -stroke white -strokewidth 12 -draw "line 32,32 64,64" -draw "line 64,32 32,64" \
  -stroke none -fill white -draw "circle 32,32 38,32" -draw "circle 64,64 70,64" \
  -draw "circle 64,32 70,32" -draw "circle 32,64 38,64"

# --- device type icons, 16 x 16 ----------------------------------------------------------------

body="#4a5d70"
dark="#25313d"
outlined type-encoder 16 \
  -fill "$dark" -draw "rectangle 10,44 18,54" -draw "rectangle 46,44 54,54" \
  -fill "$body" -draw "roundrectangle 2,16 62,46 5,5" \
  -fill "#e8eef3" -draw "rectangle 8,24 36,27" -draw "rectangle 8,32 30,35" \
  -fill "#3cc35a" -draw "circle 48,31 52,31" -fill "#f0b400" -draw "circle 56,31 59,31"

outlined type-camera 16 \
  -fill "$dark" -draw "rectangle 18,46 24,56" -draw "rectangle 8,54 34,60" \
  -fill "$body" -draw "roundrectangle 2,18 46,46 5,5" \
  -fill "$dark" -draw "polygon 46,26 62,18 62,46 46,38" \
  -fill "#e8eef3" -draw "rectangle 8,24 20,27" \
  -fill "#3cc35a" -draw "circle 38,24 41,24"

outlined type-storage 16 \
  -fill "$body" -draw "rectangle 8,12 56,52" -draw "ellipse 32,52 24,8 0,360" \
  -fill "$dark" -draw "ellipse 32,38 24,8 0,180" -fill "$body" -draw "rectangle 8,36 56,38" \
  -fill "$dark" -draw "ellipse 32,25 24,8 0,180" -fill "$body" -draw "rectangle 8,23 56,25" \
  -fill "#8da2b5" -draw "ellipse 32,12 24,8 0,360"

outlined type-dome 16 \
  -fill "$body" -draw "roundrectangle 4,14 60,24 3,3" \
  -fill "#8da2b5" -draw "ellipse 32,24 22,26 0,180" \
  -fill "$dark" -draw "circle 32,36 32,28" -fill "#e8eef3" -draw "circle 29,33 31,33"

outlined type-pc 16 \
  -fill "$dark" -draw "roundrectangle 2,6 42,38 3,3" \
  -fill "#5aa0dc" -draw "rectangle 6,10 38,34" \
  -fill "$dark" -draw "rectangle 18,38 26,46" -draw "rectangle 10,46 34,50" \
  -fill "$body" -draw "roundrectangle 46,6 62,56 3,3" \
  -fill "#e8eef3" -draw "rectangle 50,12 58,14" -draw "rectangle 50,18 58,20" \
  -fill "#3cc35a" -draw "circle 54,48 56,48"

# --- the maker's logo, 142 x 32, drawn at four times its size ---------------------------------

# logo NAME COLOUR: the logo in one colour (a light blue variant reads on dark themes).
logo() {
  local name=$1 c=$2
  layer 568 128 "$c" "$tmp/waves.png" \
    -draw "circle 28,64 28,4" -fill black -draw "circle 28,64 28,14" \
    -fill white -draw "circle 28,64 28,26" -fill black -draw "circle 28,64 28,36" \
    -draw "polygon 28,64 88,-40 -200,-40 -200,168 88,168" \
    -fill white -draw "circle 28,64 40,64"
  convert "$tmp/waves.png" \
    -font DejaVu-Sans-Bold -pointsize 88 -fill "$c" -annotate +128+96 "LANVO" "$tmp/logo.png"
  convert "$tmp/logo.png" -filter Box -resize 142x32 "${PNG_OPTS[@]}" PNG32:images/$name.png
  convert "$tmp/logo.png" -filter Box -resize 284x64 "${PNG_OPTS[@]}" PNG32:images/$name@2x.png
}
logo logo "#215f8b"
logo logo-dark "#8cbde6"

# --- the program icon: the toolbar's blue with a white lens and radio waves ----------------

layer 1024 1024 white "$tmp/lens.png" \
  -draw "circle 420,600 420,372" -fill black -draw "circle 420,600 420,428" \
  -fill white -draw "circle 420,600 420,500" \
  -draw "circle 520,500 520,172" -fill black -draw "circle 520,500 520,228" \
  -fill white -draw "circle 520,500 520,312" -fill black -draw "circle 520,500 520,368" \
  -draw "polygon 520,500 520,-100 -100,-100 -100,1100 1100,1100 1100,500" \
  -draw "polygon 520,500 1100,500 1100,420" -draw "polygon 520,500 520,-100 600,-100" \
  -fill white -draw "circle 420,600 420,372" -fill black -draw "circle 420,600 420,428" \
  -fill white -draw "circle 420,600 420,500"
convert -size 1024x1024 gradient:"#628cb2-#003b6a" \
  \( -size 1024x1024 xc:black -fill white -draw "roundrectangle 40,40 984,984 180,180" \) \
  -alpha off -compose CopyOpacity -composite -compose Over "$tmp/lens.png" -composite \
  "$tmp/icon.png"
for s in 256 128 64 48 32 24 16; do
  convert "$tmp/icon.png" -filter Lanczos -resize ${s}x${s} "${PNG_OPTS[@]}" PNG32:icon/lanvo-$s.png
done

echo "artwork written"
