#!/usr/bin/env bash
# Draws the program's images into resources/images/ (the PNGs there are committed; run this again
# after changing a drawing). Images are stored at twice the size at which they appear.
#
# Drawn for people with low vision: large shapes, thick strokes, bold type, and strong contrast in
# every state: normal (dark on light or white on the dark title bar), focused or hovered (black on
# yellow with a heavy black frame) and pressed (white on dark with a yellow frame).
#
# Needs ImageMagick and the fonts of fonts-dejavu-core and fonts-nanum.
set -euo pipefail

CONVERT=${CONVERT:-/usr/bin/convert}
OUT=${1:-$(cd "$(dirname "$0")" && pwd)/images}
LATIN=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
HANGUL=/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf
mkdir -p "$OUT"

TITLE_BAR='#383a49'
INK='#15161d'
YELLOW='#ffd400'

# The same bytes on every run: no time stamps or other varying chunks.
save() { "$CONVERT" "$@" -strip -define png:exclude-chunk=date,time,tIME "PNG32:$OUT/$NAME.png"; }

# ---- function buttons of the dashboard (one per language) -------------------------------------------

# glyph_draw KIND W COLOUR BACKGROUND: ImageMagick draw primitives of the pictogram, centred in
# the card's upper part.
glyph_draw() {
  local kind=$1 w=$2 fg=$3 bg=$4 cx=$(($2 / 2)) cy=250
  case $kind in
    camera)
      echo "fill $fg stroke none"
      echo "roundrectangle $((cx - 170)),$((cy - 105)) $((cx + 170)),$((cy + 125)) 30,30"
      echo "roundrectangle $((cx - 70)),$((cy - 150)) $((cx + 70)),$((cy - 80)) 16,16"
      echo "fill $bg circle $cx,$((cy + 10)) $((cx + 82)),$((cy + 10))"
      echo "fill $fg circle $cx,$((cy + 10)) $((cx + 52)),$((cy + 10))"
      echo "fill $bg circle $((cx + 122)),$((cy - 62)) $((cx + 138)),$((cy - 62))"
      ;;
    screen)
      echo "fill $fg stroke none"
      echo "roundrectangle $((cx - 180)),$((cy - 140)) $((cx + 180)),$((cy + 100)) 24,24"
      echo "fill $bg roundrectangle $((cx - 150)),$((cy - 110)) $((cx + 150)),$((cy + 70)) 10,10"
      echo "fill $fg rectangle $((cx - 28)),$((cy + 100)) $((cx + 28)),$((cy + 150))"
      echo "roundrectangle $((cx - 110)),$((cy + 140)) $((cx + 110)),$((cy + 172)) 14,14"
      ;;
    settings)
      echo "fill $fg stroke none"
      local a
      for a in 0 45 90 135 180 225 270 315; do
        echo "push graphic-context translate $cx,$cy rotate $a roundrectangle -30,-150 30,-90 8,8 pop graphic-context"
      done
      echo "circle $cx,$cy $((cx + 112)),$cy"
      echo "fill $bg circle $cx,$cy $((cx + 46)),$cy"
      ;;
  esac
}

# function_button KIND W LANG TEXT FONT
function_button() {
  local kind=$1 w=$2 lang=$3 text=$4 font=$5 h=640
  local state card frame stroke fg
  for state in normal focused pressed; do
    case $state in
      normal)  card=white;        frame=$TITLE_BAR; stroke=8;  fg=$INK ;;
      focused) card=$YELLOW;      frame='#000000';  stroke=18; fg='#000000' ;;
      pressed) card=$TITLE_BAR;   frame=$YELLOW;    stroke=18; fg='#ffffff' ;;
    esac
    local suffix=""
    [ $state = normal ] || suffix="_${state^^}"
    NAME="FN_DASHBOARD_${kind^^}${suffix}_${lang}"
    save -size ${w}x${h} xc:none \
      -fill "$card" -stroke "$frame" -strokewidth $stroke \
      -draw "roundrectangle 14,14 $((w - 15)),$((h - 15)) 44,44" \
      -stroke none -draw "$(glyph_draw "$kind" "$w" "$fg" "$card")" \
      \( -size $((w - 70))x130 -background none -fill "$fg" -font "$font" -gravity center "label:$text" \) \
      -gravity north -geometry +0+460 -composite
  done
}

while IFS='|' read -r lang font camera screen settings; do
  function_button camera 500 "$lang" "$camera" "$font"
  function_button screen 500 "$lang" "$screen" "$font"
  function_button settings 378 "$lang" "$settings" "$font"
done <<EOF
EN|$LATIN|Camera|Screen|Settings
ES|$LATIN|Cámara|Pantalla|Ajustes
KO|$HANGUL|카메라|스크린|설정
VI|$LATIN|Máy ảnh|Màn hình|Cài đặt
EOF

# ---- title-bar buttons -------------------------------------------------------------------------------
# Normal: white on the title bar's own colour (transparent, so the inactive look shows through);
# focused: black on a yellow plate; pressed: the title bar's colour on a white plate.

# title_button BASE W H DRAW-FUNCTION SUFFIX-STYLE(upper|lower)
title_button() {
  local base=$1 w=$2 h=$3 draw=$4 style=$5 state plate fg suffix
  for state in normal focused pressed; do
    case $state in
      normal)  plate=none;    fg='#ffffff' ;;
      focused) plate=$YELLOW; fg='#000000' ;;
      pressed) plate=white;   fg=$TITLE_BAR ;;
    esac
    suffix=""
    if [ $state != normal ]; then
      if [ "$style" = upper ]; then suffix="_${state^}"; else suffix="_${state}"; fi
    fi
    NAME="${base}${suffix}"
    local frame="-stroke none"
    [ $state = normal ] && frame="-stroke #ffffff -strokewidth 6"
    [ $state = focused ] && frame="-stroke #000000 -strokewidth 8"
    save -size ${w}x${h} xc:none -fill "$plate" $frame \
      -draw "roundrectangle 8,8 $((w - 9)),$((h - 9)) 26,26" \
      -draw "$($draw "$fg" "$w" "$h")"
  done
}

minimize_glyph() { echo "fill $1 stroke none roundrectangle 42,94 $(($2 - 42)),116 6,6"; }
close_glyph() {
  echo "fill none stroke $1 stroke-width 18 stroke-linecap round"
  echo "line 50,50 $(($2 - 50)),$(($3 - 50)) line $(($2 - 50)),50 50,$(($3 - 50))"
}
# A person and an arrow into a door (sign in) or out of one (sign out).
person() { echo "fill $1 stroke none circle 78,54 78,28 ellipse 78,128 46,40 180,360"; }
login_glyph() {
  person "$1"
  echo "fill none stroke $1 stroke-width 12 stroke-linejoin round polyline 214,34 258,34 258,$(($3 - 34)) 214,$(($3 - 34))"
  echo "stroke-width 14 line 140,80 206,80"
  echo "stroke none fill $1 polygon 200,56 236,80 200,104"
}
logout_glyph() {
  person "$1"
  echo "fill none stroke $1 stroke-width 12 stroke-linejoin round polyline 188,34 148,34 148,$(($3 - 34)) 188,$(($3 - 34))"
  echo "stroke-width 14 line 176,80 244,80"
  echo "stroke none fill $1 polygon 238,56 274,80 238,104"
}
# The close and minimise buttons carry no frame of their own in the normal state.
title_button Minimize 160 160 minimize_glyph upper
title_button Close 160 160 close_glyph upper
for n in Minimize Close; do
  NAME=$n
  save -size 160x160 xc:none -draw "$(${n,,}_glyph '#ffffff' 160 160)"
done
title_button Login 301 161 login_glyph lower
title_button Logout 300 160 logout_glyph lower

# ---- logos ------------------------------------------------------------------------------------------

# The product mark: a magnifier, white ring and yellow handle.
lens_mark() {  # CX CY R
  local cx=$1 cy=$2 r=$3
  echo "stroke $YELLOW stroke-width $((r / 2)) stroke-linecap round line $((cx + r * 7 / 10)),$((cy + r * 7 / 10)) $((cx + r * 3 / 2)),$((cy + r * 3 / 2))"
  echo "fill none stroke #ffffff stroke-width $((r / 3)) circle $cx,$cy $((cx + r)),$cy"
}
NAME=title_logo
save -size 481x161 xc:none -draw "$(lens_mark 66 68 40)" \
  -fill white -stroke none -font "$LATIN" -pointsize 92 -gravity west -annotate +150+0 'Ondix'

NAME=dashboard_quendrix
save -size 290x140 xc:none \
  \( -size 270x78 -background none -fill "$TITLE_BAR" -font "$LATIN" -gravity center label:QUENDRIX \) \
  -gravity north -geometry +0+18 -composite \
  -fill "$YELLOW" -stroke "$TITLE_BAR" -strokewidth 3 -draw "roundrectangle 40,104 250,118 6,6"

NAME=APP_ICON
save -size 256x256 xc:none -fill "$TITLE_BAR" -draw "roundrectangle 8,8 247,247 48,48" \
  -draw "$(lens_mark 108 108 64)" -resize 64x64

# ---- dialog pictures ------------------------------------------------------------------------------
NAME=question
save -size 120x120 xc:none -fill '#1f5fbf' -draw "circle 60,60 60,4" \
  -fill white -font "$LATIN" -pointsize 84 -gravity center -annotate +0+2 '?'
NAME=info
save -size 120x120 xc:none -fill '#1b7a3a' -draw "circle 60,60 60,4" \
  -fill white -font "$LATIN" -pointsize 84 -gravity center -annotate +0+2 'i'
NAME=error
save -size 120x120 xc:none -fill '#c62828' \
  -draw "polygon 37,4 83,4 116,37 116,83 83,116 37,116 4,83 4,37" \
  -fill white -font "$LATIN" -pointsize 84 -gravity center -annotate +0+2 '!'

echo "images written to $OUT"
