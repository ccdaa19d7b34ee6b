#!/usr/bin/env bash
# Draws the program's images into resources/images/ (the PNGs there are committed; run this again
# after changing a drawing). Images are stored at twice the size at which they appear unless a
# section says otherwise.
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

# card_look STATE THIN THICK: sets card, frame, stroke and fg for a function button's state; the
# frame is THIN wide in the normal state and THICK otherwise.
card_look() {
  case $1 in
    normal)  card=white;        frame=$TITLE_BAR; stroke=$2; fg=$INK ;;
    focused) card=$YELLOW;      frame='#000000';  stroke=$3; fg='#000000' ;;
    pressed) card=$TITLE_BAR;   frame=$YELLOW;    stroke=$3; fg='#ffffff' ;;
  esac
}

# function_button KIND W LANG TEXT FONT
function_button() {
  local kind=$1 w=$2 lang=$3 text=$4 font=$5 h=640
  local state card frame stroke fg
  for state in normal focused pressed; do
    card_look $state 8 18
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

# title_button BASE W H DRAW-FUNCTION SUFFIX-STYLE(upper|lower) [light]
# With "light" the button is drawn for a light background (a settings page) instead: dark ink in
# the normal state and the title bar's colour as the pressed plate.
title_button() {
  local base=$1 w=$2 h=$3 draw=$4 style=$5 look=${6:-dark} state plate fg suffix
  for state in normal focused pressed; do
    case $look/$state in
      dark/normal)   plate=none;       fg='#ffffff' ;;
      light/normal)  plate=none;       fg=$INK ;;
      */focused)     plate=$YELLOW;    fg='#000000' ;;
      dark/pressed)  plate=white;      fg=$TITLE_BAR ;;
      light/pressed) plate=$TITLE_BAR; fg='#ffffff' ;;
    esac
    suffix=""
    if [ $state != normal ]; then
      if [ "$style" = upper ]; then suffix="_${state^}"; else suffix="_${state}"; fi
    fi
    NAME="${base}${suffix}"
    local frame="-stroke none"
    [ $state = normal ] && frame="-stroke $fg -strokewidth 6"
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
title_button Login_light 301 161 login_glyph lower light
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

# ---- screen features ------------------------------------------------------------------------------

# feature_glyph KIND FG BG: the pictogram of a screen feature as draw primitives in a 200 x 200 box
# centred on the origin; `placed` puts it where it goes. The panel's buttons and the indicator share
# them.
feature_glyph() {
  local kind=$1 fg=$2 bg=$3
  case $kind in
    HIGHLIGHT)  # a ring around the pointer
      echo "fill none stroke $fg stroke-width 16 circle 0,0 84,0"
      echo "fill $fg stroke $bg stroke-width 6 stroke-linejoin round"
      echo "polygon -6,-16 -6,58 11,41 24,68 39,61 26,34 49,34"
      ;;
    TEXT)  # a small and a large letter
      echo "fill $fg stroke none font '$LATIN' text-anchor middle"
      echo "font-size 90 text -64,72 'a'"
      echo "font-size 190 text 34,80 'A'"
      ;;
    LENS)  # a magnifying glass
      echo "fill none stroke $fg stroke-linecap round"
      echo "stroke-width 36 line 28,28 80,80"
      echo "stroke-width 22 circle -22,-22 36,-22"
      ;;
    FULLSCREEN)  # a screen with arrows into its four corners
      echo "fill none stroke $fg stroke-width 14 stroke-linejoin round roundrectangle -94,-76 94,76 14,14"
      local sx sy
      for sx in 1 -1; do
        for sy in 1 -1; do
          echo "push graphic-context scale $sx,$sy"
          echo "fill none stroke $fg stroke-width 16 stroke-linecap round line -18,-14 -52,-40"
          echo "fill $fg stroke $fg stroke-width 4 stroke-linejoin round polygon -74,-56 -30,-56 -74,-22"
          echo "pop graphic-context"
        done
      done
      ;;
    VOICE)  # a loudspeaker with two sound waves
      echo "fill $fg stroke none polygon -86,-28 -52,-28 -10,-68 -10,68 -52,28 -86,28"
      echo "fill none stroke $fg stroke-width 14 stroke-linecap round stroke-linejoin round"
      arc_line -10 0 44 -48 48
      arc_line -10 0 82 -48 48
      ;;
  esac
}

# arc_line CX CY R FROM TO: a circular arc (angles in degrees) as a polyline; the toolkit's own arcs
# stroke their chord as well.
arc_line() {
  awk -v cx="$1" -v cy="$2" -v r="$3" -v a0="$4" -v a1="$5" 'BEGIN {
    printf "polyline"
    for (i = 0; i <= 16; i++) {
      a = (a0 + (a1 - a0) * i / 16) * atan2(0, -1) / 180
      printf " %.1f,%.1f", cx + r * cos(a), cy + r * sin(a)
    }
    print ""
  }'
}

# placed CX CY SCALE PRIMITIVES: the primitives moved to (CX, CY) and scaled.
placed() { echo "push graphic-context translate $1,$2 scale $3,$3 $4 pop graphic-context"; }

# The screen panel's feature buttons (224 x 240, shown at 112 x 120; the panel's size leaves no
# more): the pictogram above the feature's name in the variant's language, a long name on two
# lines. The pressed image shows while the feature is on.
panel_button() {
  local kind=$1 lang=$2 text=$3 font=$4 w=224 h=240
  local state card frame stroke fg suffix
  for state in normal focused pressed; do
    card_look $state 5 10
    suffix=""
    [ $state = normal ] || suffix="_${state^^}"
    NAME="FN_SCREEN_${kind}${suffix}_${lang}"
    save -size ${w}x${h} xc:none \
      -fill "$card" -stroke "$frame" -strokewidth $stroke \
      -draw "roundrectangle 6,6 $((w - 7)),$((h - 7)) 22,22" \
      -stroke none -draw "$(placed $((w / 2)) 66 0.5 "$(feature_glyph "$kind" "$fg" "$card")")" \
      \( +size -background none -fill "$fg" -font "$font" -pointsize 42 -gravity center "label:$text" \
         -resize '184x98>' -extent 184x98 \) \
      -gravity north -geometry +0+122 -composite
  done
}

# The feature names as the catalogs give them; "\n" breaks a long name.
while IFS='|' read -r lang font highlight text lens fullscreen voice; do
  panel_button HIGHLIGHT "$lang" "$highlight" "$font"
  panel_button TEXT "$lang" "$text" "$font"
  panel_button LENS "$lang" "$lens" "$font"
  panel_button FULLSCREEN "$lang" "$fullscreen" "$font"
  panel_button VOICE "$lang" "$voice" "$font"
done <<EOF
EN|$LATIN|Highlight|Larger\ntext|Lens|Full\nscreen|Voice
ES|$LATIN|Resaltado|Texto\ngrande|Lupa|Pantalla\ncompleta|Voz
KO|$HANGUL|하이라이트|큰 글자|돋보기|전체 확대|음성
VI|$LATIN|Tô sáng|Chữ lớn|Kính lúp|Toàn\nmàn hình|Giọng\nnói
EOF

# The panel's title bar (60 pixels high): its buttons drawn like the dashboard's and stored at
# 96 x 96 (shown at 48 x 48); the pin, minimise and close buttons carry no frame in the normal state.
pin_glyph() {
  echo "fill $1 stroke none roundrectangle 50,26 110,44 6,6 polygon 62,44 98,44 106,94 54,94"
  echo "roundrectangle 38,90 122,106 6,6"
  echo "fill none stroke $1 stroke-width 12 stroke-linecap round line 80,106 80,138"
}
panel_title_button() {
  local base=$1 draw=$2 state plate fg suffix frame
  for state in normal focused pressed; do
    case $state in
      normal)  plate=none;    fg='#ffffff'; frame="-stroke none" ;;
      focused) plate=$YELLOW; fg='#000000'; frame="-stroke #000000 -strokewidth 8" ;;
      pressed) plate=white;   fg=$TITLE_BAR; frame="-stroke none" ;;
    esac
    suffix=""
    [ $state = normal ] || suffix="_${state^}"
    NAME="${base}2${suffix}"
    save -size 160x160 xc:none -fill "$plate" $frame -draw "roundrectangle 8,8 151,151 26,26" \
      -draw "$($draw "$fg" 160 160)" -resize 96x96
  done
}
panel_title_button Top pin_glyph
panel_title_button Minimize minimize_glyph
panel_title_button Close close_glyph

NAME=Screen_logo
save -size 330x96 xc:none -draw "$(lens_mark 40 40 26)" \
  -fill white -stroke none -font "$LATIN" -pointsize 58 -gravity west -annotate +92+0 'Ondix'

# ---- control-type icons of the larger-text window ---------------------------------------------------
# 300 x 300 (the window scales them to 49 to 289 pixels high with the font): a black symbol on a
# white plate with a black edge, which reads on each of the window's colour schemes.

control_glyph() {
  local fg=$INK
  echo "fill $fg stroke none"
  case $1 in
    BUTTON)  # a button pressed by the pointer
      echo "roundrectangle 40,92 260,196 30,30"
      echo "fill white stroke $fg stroke-width 9 stroke-linejoin round"
      echo "polygon 176,150 176,252 200,228 218,264 238,254 220,220 254,220"
      ;;
    CHECKBOX_ON|CHECKBOX_OFF)
      echo "fill none stroke $fg stroke-width 24 roundrectangle 70,70 230,230 16,16"
      [ "$1" = CHECKBOX_ON ] &&
        echo "stroke-width 32 stroke-linecap round stroke-linejoin round polyline 102,152 140,192 204,106"
      ;;
    RADIO_ON|RADIO_OFF)
      echo "fill none stroke $fg stroke-width 24 circle 150,150 232,150"
      [ "$1" = RADIO_ON ] && echo "fill $fg stroke none circle 150,150 194,150"
      ;;
    MENU)  # three menu lines
      echo "roundrectangle 56,76 244,104 12,12 roundrectangle 56,136 244,164 12,12 roundrectangle 56,196 244,224 12,12"
      ;;
    MENU_CHECKED)  # the middle line of the menu checked
      echo "roundrectangle 150,76 244,100 10,10 roundrectangle 150,138 244,162 10,10 roundrectangle 150,200 244,224 10,10"
      echo "fill none stroke $fg stroke-width 30 stroke-linecap round stroke-linejoin round polyline 50,148 86,186 134,110"
      ;;
    MENU_EXPANDED)  # a menu line opened downwards onto its submenu
      echo "roundrectangle 44,68 188,98 12,12 polygon 204,66 256,66 230,102"
      echo "roundrectangle 96,142 256,170 12,12 roundrectangle 96,200 256,228 12,12"
      ;;
    MENU_COLLAPSED)  # a menu line with its closed submenu's arrow
      echo "roundrectangle 44,136 188,164 12,12 polygon 206,110 256,150 206,190"
      ;;
    COMBOBOX)  # a text field with its drop-down arrow
      echo "fill none stroke $fg stroke-width 18 roundrectangle 30,98 270,202 14,14 line 190,98 190,202"
      echo "fill $fg stroke none roundrectangle 56,138 162,162 8,8 polygon 206,134 254,134 230,168"
      ;;
    SPINNER)  # a number field with the up and down arrows
      echo "fill none stroke $fg stroke-width 18 roundrectangle 30,98 196,202 14,14"
      echo "fill $fg stroke none font '$LATIN' font-size 84 text-anchor middle text 113,180 '12'"
      echo "polygon 212,138 268,138 240,90 polygon 212,162 268,162 240,210"
      ;;
    SLIDER)  # a track with its thumb
      echo "fill none stroke $fg stroke-width 18 stroke-linecap round line 40,150 260,150"
      echo "fill $fg stroke none roundrectangle 126,86 174,214 14,14"
      ;;
    ITEM)  # a list entry: bullet and line
      echo "circle 76,150 100,150 roundrectangle 124,134 256,166 12,12"
      ;;
    ITEM_SELECTED)  # the same, inverted: a selected entry
      echo "roundrectangle 32,92 268,208 24,24"
      echo "fill white circle 76,150 100,150 roundrectangle 124,134 244,166 12,12"
      ;;
    ITEM_EXPANDED)  # an opened entry above its indented children
      echo "polygon 40,72 104,72 72,116 roundrectangle 122,78 256,108 12,12"
      echo "circle 132,170 148,170 roundrectangle 168,158 256,182 10,10"
      echo "circle 132,226 148,226 roundrectangle 168,214 256,238 10,10"
      ;;
    ITEM_COLLAPSED)  # a closed entry
      echo "polygon 54,108 108,150 54,192 roundrectangle 126,134 256,166 12,12"
      ;;
    EDIT)  # a text field with text and the text cursor
      echo "fill none stroke $fg stroke-width 18 roundrectangle 26,90 274,210 14,14"
      echo "fill $fg stroke none font '$LATIN' font-size 86 text 52,180 'ab'"
      echo "fill none stroke $fg stroke-width 12 stroke-linecap round line 206,112 206,188 line 188,112 224,112 line 188,188 224,188"
      ;;
    DATAITEM)  # a table with one cell marked
      echo "fill none stroke $fg stroke-width 16 roundrectangle 40,60 260,240 10,10"
      echo "stroke-width 10 line 40,120 260,120 line 40,180 260,180 line 113,60 113,240 line 186,60 186,240"
      echo "fill $fg stroke none rectangle 113,120 186,180"
      ;;
    LINK)  # two links of a chain
      echo "fill none stroke $fg stroke-width 24"
      echo "push graphic-context translate 150,150 rotate -45"
      echo "roundrectangle -118,-36 14,36 36,36 roundrectangle -14,-36 118,36 36,36"
      echo "pop graphic-context"
      ;;
  esac
}

for kind in BUTTON CHECKBOX_ON CHECKBOX_OFF RADIO_ON RADIO_OFF MENU MENU_CHECKED MENU_EXPANDED \
    MENU_COLLAPSED COMBOBOX SPINNER SLIDER ITEM ITEM_SELECTED ITEM_EXPANDED ITEM_COLLAPSED EDIT DATAITEM LINK; do
  NAME="CONTROLS_$kind"
  save -size 300x300 xc:none -fill white -stroke "$INK" -strokewidth 16 \
    -draw "roundrectangle 10,10 289,289 44,44" -stroke none -draw "$(control_glyph "$kind")"
done

# The mark of a disabled control, drawn over the icon's top-right quarter: a red cross in a white and
# a black edge, seen on the white plate and on every background of the window.
NAME=CONTROLS_X
save -size 300x300 xc:none -fill none \
  -draw "stroke-linecap round stroke #000000 stroke-width 100 line 60,60 240,240 line 240,60 60,240" \
  -draw "stroke-linecap round stroke #ffffff stroke-width 76 line 60,60 240,240 line 240,60 60,240" \
  -draw "stroke-linecap round stroke #c62828 stroke-width 48 line 60,60 240,240 line 240,60 60,240"

# ---- the indicator's pictures (640 x 640, shown at 480 x 480) ----------------------------------------
# The feature's pictogram over a switch. On: yellow plate, black pictogram, the switch's knob to the
# right with a tick. Off: dark plate, the pictogram struck through, the knob to the left with a cross.
# Opaque throughout, so that they show the same where the screen has no per-pixel alpha.
indicator() {
  local kind=$1 name=$2 state
  for state in on off; do
    NAME="${name}_${state}"
    if [ $state = on ]; then
      save -size 640x640 "xc:$YELLOW" -fill none -stroke '#000000' -strokewidth 28 \
        -draw "roundrectangle 22,22 617,617 60,60" \
        -stroke none -draw "$(placed 320 250 1.8 "$(feature_glyph "$kind" '#000000' "$YELLOW")")" \
        -draw "fill #000000 roundrectangle 176,466 464,594 64,64" \
        -draw "fill $YELLOW circle 400,530 448,530" \
        -draw "fill none stroke #000000 stroke-width 14 stroke-linecap round stroke-linejoin round polyline 378,532 394,550 424,510"
    else
      save -size 640x640 "xc:$INK" -fill none -stroke '#ffffff' -strokewidth 28 \
        -draw "roundrectangle 22,22 617,617 60,60" \
        -stroke none -draw "$(placed 320 250 1.8 "$(feature_glyph "$kind" '#ffffff' "$INK")")" \
        -draw "fill none stroke-linecap round stroke $INK stroke-width 40 line 156,414 484,86" \
        -draw "fill none stroke-linecap round stroke #ffffff stroke-width 26 line 156,414 484,86" \
        -draw "fill $INK stroke #ffffff stroke-width 14 roundrectangle 176,466 464,594 64,64" \
        -draw "fill #ffffff stroke none circle 240,530 288,530" \
        -draw "fill none stroke $INK stroke-width 14 stroke-linecap round line 222,512 258,548 line 258,512 222,548"
    fi
  done
}
indicator HIGHLIGHT highlight
indicator TEXT text
indicator LENS lens
indicator FULLSCREEN fullscreen
indicator VOICE voice

# ---- camera window buttons (201 x 201, shown at 100 x 100) -------------------------------------------
# On the camera window's dark panels: white glyphs on the panel colour, black on yellow with a heavy
# frame when focused or hovered, the panel colour on white when pressed (also the face of a mode that
# is on). SUFFIX-STYLE upper gives "_Focused", lower "_focused".
camera_button() {
  local base=$1 draw=$2 style=$3 state plate fg suffix frame
  for state in normal focused pressed; do
    case $state in
      normal)  plate=none;    fg='#ffffff'; frame="-stroke #ffffff -strokewidth 6" ;;
      focused) plate=$YELLOW; fg='#000000'; frame="-stroke #000000 -strokewidth 10" ;;
      pressed) plate=white;   fg=$TITLE_BAR; frame="-stroke $YELLOW -strokewidth 10" ;;
    esac
    suffix=""
    if [ $state != normal ]; then
      if [ "$style" = upper ]; then suffix="_${state^}"; else suffix="_${state}"; fi
    fi
    NAME="${base}${suffix}"
    save -size 201x201 xc:none -fill "$plate" $frame -draw "roundrectangle 12,12 188,188 30,30" \
      -draw "$($draw "$fg")"
  done
}
cam_reset() { echo "fill none stroke $1 stroke-width 16 arc 50,50 150,150 40,320 fill $1 stroke none polygon 140,36 166,70 126,78"; }
cam_quick() { echo "fill $1 stroke $1 stroke-width 10 circle 100,100 100,46 fill none circle 100,100 100,46 fill $TITLE_BAR stroke none path 'M 100,54 A 46,46 0 0 1 100,146 Z'"; }
cam_minimize() { echo "fill $1 stroke none roundrectangle 50,124 150,144 8,8"; }
cam_close() { echo "fill none stroke $1 stroke-width 20 stroke-linecap round line 60,60 140,140 line 140,60 60,140"; }
cam_flip() { echo "fill $1 stroke none polygon 90,50 90,150 40,150 fill none stroke $1 stroke-width 8 polygon 110,50 110,150 160,150 line 100,36 100,164"; }
cam_rotate() { echo "fill none stroke $1 stroke-width 16 arc 48,48 152,152 200,470 fill $1 stroke none polygon 36,100 80,100 58,130"; }
cam_freeze() { echo "fill $1 stroke none roundrectangle 60,48 88,152 6,6 roundrectangle 112,48 140,152 6,6"; }
cam_share() { echo "fill none stroke $1 stroke-width 12 roundrectangle 40,62 160,152 12,12 circle 100,106 100,82 fill $1 stroke none rectangle 76,44 124,62"; }
cam_change() { echo "fill none stroke $1 stroke-width 14 line 50,76 140,76 line 150,124 60,124 fill $1 stroke none polygon 136,52 170,76 136,100 polygon 64,100 30,124 64,148"; }
cam_ocr() { echo "fill $1 stroke none font '$LATIN' font-size 64 text 40,124 'OCR'"; }
cam_play() { echo "fill $1 stroke none polygon 68,46 68,154 156,100"; }
cam_pause() { echo "fill $1 stroke none roundrectangle 60,48 90,152 6,6 roundrectangle 110,48 140,152 6,6"; }
camera_button Reset cam_reset upper
camera_button Quick cam_quick upper
camera_button Top3 pin_glyph upper
camera_button Minimize3 cam_minimize upper
camera_button Close3 cam_close upper
camera_button Flip cam_flip upper
camera_button Rotate cam_rotate upper
camera_button Freeze cam_freeze upper
camera_button Share cam_share upper
camera_button Change cam_change upper
camera_button ocr cam_ocr lower
camera_button play cam_play lower
camera_button pause cam_pause lower

# ---- gesture icons of the camera's picture-in-picture (100 x 100, drawn at their own size) -----------
# Yellow shapes with a black outline on a transparent square with a clear margin, so that they show on
# any camera picture and the edges stay transparent: POINTER an arrow, PAPER an open hand, ROCK a
# fist, POINT a hand pointing up with one finger.
gesture_icon() {
  NAME=$1
  save -size 100x100 xc:none -fill "$YELLOW" -stroke '#000000' -strokewidth 5 -draw "$2"
}
gesture_icon POINTER "polygon 30,14 30,80 46,66 58,88 70,82 58,60 78,60"
gesture_icon PAPER "roundrectangle 28,46 72,88 14,14 roundrectangle 22,24 32,60 5,5 roundrectangle 34,14 44,56 5,5 roundrectangle 46,12 56,56 5,5 roundrectangle 58,18 68,58 5,5 roundrectangle 66,48 84,60 6,6"
gesture_icon ROCK "roundrectangle 24,34 76,84 18,18 line 38,36 38,54 line 51,36 51,54 line 64,36 64,54"
gesture_icon POINT "roundrectangle 28,48 74,88 14,14 roundrectangle 42,12 54,60 6,6 line 56,50 56,64 line 66,50 66,64"

# ---- settings window ----------------------------------------------------------------------------
# The page images (108 x 108, shown at 54 x 54 beside the page titles): a white pictogram on the
# title bar's colour, large enough to read at half size.
settings_glyph() {
  local kind=$1 fg=$2 bg=$3 a
  case $kind in
    General)  # a gear
      echo "fill $fg stroke none"
      for a in 0 45 90 135 180 225 270 315; do
        echo "push graphic-context rotate $a roundrectangle -22,-96 22,-58 6,6 pop graphic-context"
      done
      echo "circle 0,0 70,0 fill $bg circle 0,0 28,0"
      ;;
    Shortcut)  # a key cap with F2
      echo "fill none stroke $fg stroke-width 14 roundrectangle -84,-70 84,70 18,18"
      echo "fill $fg stroke none font '$LATIN' font-size 84 text-anchor middle text 0,30 'F2'"
      ;;
    Camera)
      echo "fill $fg stroke none roundrectangle -90,-50 90,76 16,16 roundrectangle -36,-76 36,-40 10,10"
      echo "fill $bg circle 0,12 46,12 fill $fg circle 0,12 28,12"
      ;;
    OCR)  # a letter inside scan corners
      echo "fill none stroke $fg stroke-width 14 stroke-linecap square"
      echo "polyline -84,-44 -84,-84 -44,-84 polyline 44,-84 84,-84 84,-44"
      echo "polyline 84,44 84,84 44,84 polyline -44,84 -84,84 -84,44"
      echo "fill $fg stroke none font '$LATIN' font-size 120 text-anchor middle text 0,42 'T'"
      ;;
    Profile)  # a person
      echo "fill $fg stroke none circle 0,-42 0,-82 ellipse 0,86 74,70 180,360"
      ;;
  esac
}
settings_page_image() {  # NAME GLYPH-SET KIND SCALE
  NAME=$1
  local glyphs=$2 kind=$3 scale=$4
  save -size 108x108 xc:none -fill "$TITLE_BAR" -stroke none -draw "roundrectangle 2,2 105,105 18,18" \
    -draw "$(placed 54 54 "$scale" "$($glyphs "$kind" '#ffffff' "$TITLE_BAR")")"
}
settings_page_image Settings_General settings_glyph General 0.42
settings_page_image Settings_Shortcut settings_glyph Shortcut 0.42
settings_page_image Settings_Camera settings_glyph Camera 0.42
settings_page_image Settings_Highlight feature_glyph HIGHLIGHT 0.4
settings_page_image Settings_Text feature_glyph TEXT 0.36
settings_page_image Settings_Magnifier feature_glyph LENS 0.52
settings_page_image Settings_Voice feature_glyph VOICE 0.42
settings_page_image Settings_OCR settings_glyph OCR 0.42
settings_page_image Settings_Profile settings_glyph Profile 0.42

# The settings window's title (410 x 110, shown at 205 x 55): the product mark, the name and a gear.
NAME=Settings_logo
save -size 410x110 xc:none -draw "$(lens_mark 46 46 28)" \
  -fill white -stroke none -font "$LATIN" -pointsize 64 -gravity west -annotate +106+0 'Ondix' \
  -draw "$(placed 366 55 0.36 "$(settings_glyph General '#ffffff' "$TITLE_BAR")")"

# The maker's logo on the General page (400 x 120, shown at 200 x 60): dark on the light page.
NAME=ondix_logo
save -size 400x120 xc:none -fill "$TITLE_BAR" -stroke none -draw "roundrectangle 4,4 395,115 24,24" \
  -draw "$(lens_mark 58 52 30)" \
  -fill white -stroke none -font "$LATIN" -pointsize 70 -gravity west -annotate +120+0 'Ondix'

echo "images written to $OUT"
