# Images of windows, read from outside, and their comparison. Source it
# after lib.sh.

# What window $1 holds, as a PPM file $2: under a compositing manager the
# window's own contents, otherwise what the screen shows of it.
e2e_image_of() { xwd -silent -id "$1" 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 >"$2"; }

# What the screen shows of window $1's client area, as a PPM file $2: read
# from the root window, which holds what a compositor put on the screen.
e2e_screen_image_of() {
  local geo x y w h
  geo=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geo")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geo")
  w=$(sed -n 's/.*Width: *//p' <<<"$geo")
  h=$(sed -n 's/.*Height: *//p' <<<"$geo")
  xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pnmcut "$x" "$y" "$w" "$h" 2>/dev/null |
    pamdepth 255 >"$2"
}

# True when the PPM images $1 and $2 are of one size, all but $3 pixels
# (default 100: a blinking text cursor) are the same, and $1 is a drawing
# (more than one plain colour). Prints how many pixels differ.
e2e_same_image() {
  python3 - "$1" "$2" "${3:-100}" <<'EOF'
import sys

def read(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        if end == pos:
            return 0, 0, b''
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or fields[3] != b'255':
        return 0, 0, b''
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + 3 * w * h]

aw, ah, a = read(sys.argv[1])
bw, bh, b = read(sys.argv[2])
if (aw, ah) != (bw, bh) or not a or len(a) != len(b):
    print('sizes differ: %dx%d, %dx%d' % (aw, ah, bw, bh))
    sys.exit(1)
colours = {a[i:i + 3] for i in range(0, len(a), 3 * 7)}
differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
print('%d pixels differ' % differ)
sys.exit(0 if differ <= int(sys.argv[3]) and len(colours) >= 4 else 1)
EOF
}
