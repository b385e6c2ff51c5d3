#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what arrived there:
# every file in its place, the desktop entry and the metainfo accepted by
# their validators and consistent with the installed names, every link of
# the help book resolving inside the book, and the installed tarnwick-cli
# working from the prefix (version, listing and converting a WAV file).
#
# usage: install_test.sh BUILD_DIR VERSION with-app|without-app BINDIR DATADIR MANDIR "SIZES"
set -uo pipefail

build=$1 version=$2 app=$3 bindir=$4 datadir=$5 mandir=$6 sizes=${7//;/ }
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install did not succeed" >&2
  exit 1
fi

# Every file that the install must provide.
expected=("$bindir/tarnwick-cli" "$mandir/man1/tarnwick-cli.1"
  "$datadir/bash-completion/completions/tarnwick-cli"
  "$datadir/zsh/vendor-completions/_tarnwick-cli"
  "$datadir/fish/vendor_completions.d/tarnwick-cli.fish")
# The licence texts the libraries' licences ask to be shipped with them.
for text in GPL-2 GPL-3 LGPL-2 LGPL-2.1 LGPL-3 libFLAC.txt libopus.txt libopusenc.txt \
  libopusfile.txt libvorbis.txt libogg.txt libgsm.txt; do
  expected+=("$datadir/doc/tarnwick/licenses/$text")
done
if [ "$app" = with-app ]; then
  expected+=(
    "$bindir/tarnwick" "$mandir/man1/tarnwick.1"
    "$datadir/applications/tarnwick.desktop"
    "$datadir/metainfo/org.tarnwick.Tarnwick.metainfo.xml"
    "$datadir/icons/hicolor/scalable/apps/tarnwick.svg"
    "$datadir/tarnwick/help/index.html" "$datadir/tarnwick/help/help.css"
  )
  for size in $sizes; do
    expected+=("$datadir/icons/hicolor/${size}x${size}/apps/tarnwick.png")
  done
fi
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || fail "missing or empty: $file"
done
for program in tarnwick-cli tarnwick; do
  [ "$program" = tarnwick ] && [ "$app" != with-app ] && continue
  [ -x "$prefix/$bindir/$program" ] || fail "not executable: $bindir/$program"
done
for page in "$prefix/$mandir"/man1/*.1; do
  head -n 1 "$page" | grep -q '^\.TH ' || fail "not a manual page: $page"
done

if [ "$app" = with-app ]; then
  desktop=$prefix/$datadir/applications/tarnwick.desktop
  metainfo=$prefix/$datadir/metainfo/org.tarnwick.Tarnwick.metainfo.xml
  help=$prefix/$datadir/tarnwick/help

  # The validators; missing ones are a fault of the machine's set-up.
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate refused tarnwick.desktop"
  else
    fail "desktop-file-validate is missing (package desktop-file-utils)"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metainfo"
  else
    fail "appstreamcli is missing (package appstream)"
  fi

  # The entry starts the installed program with its installed icon, and the
  # metainfo names the installed entry.
  grep -qx 'Exec=tarnwick %F' "$desktop" || fail "Exec is not 'tarnwick %F'"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$prefix/$datadir/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "Icon=$icon has no installed scalable icon"
  grep -q "<launchable type=\"desktop-id\">tarnwick.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch tarnwick.desktop"
  for type in audio/ogg audio/mpeg audio/x-wav; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "tarnwick.desktop does not open $type"
  done
  # Each PNG is the size its folder says (width and height from the header).
  for size in $sizes; do
    png=$prefix/$datadir/icons/hicolor/${size}x${size}/apps/tarnwick.png
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "icon ${size}x${size} is $dims"
  done

  # The desktop program looks for its book at <bin>/../share/tarnwick/help.
  [ -f "$prefix/$bindir/../share/tarnwick/help/index.html" ] ||
    fail "the help book is not at bin/../share/tarnwick/help"

  # Every relative link of the book names an installed page and, with a
  # fragment, an anchor in it; every page is reached from the contents.
  for page in "$help"/*.html; do
    grep -q '<title>Tarnwick Help' "$page" || fail "$(basename "$page") has no Tarnwick Help title"
    while IFS= read -r href; do
      case $href in *:*) fail "$(basename "$page") links outside the book: $href"; continue ;; esac
      file=${href%%#*}
      [ -n "$file" ] || file=$(basename "$page")
      [ -f "$help/$file" ] || { fail "$(basename "$page") links to missing $href"; continue; }
      if [ "$file" != "$href" ]; then
        grep -q "name=\"${href#*#}\"" "$help/$file" || fail "$(basename "$page") links to missing anchor $href"
      fi
    done < <(grep -o 'href="[^"]*"' "$page" | sed 's/^href="//; s/"$//')
  done
  for page in "$help"/*.html; do
    name=$(basename "$page")
    [ "$name" = index.html ] || grep -q "href=\"$name\"" "$help/index.html" ||
      fail "the contents do not link to $name"
  done

  # The Previous and Next links above and below each page run through the
  # pages in the order of the contents, the first one back to the contents.
  mapfile -t order < <(grep -o 'href="[^"#]*\.html"' "$help/index.html" | sed 's/^href="//; s/"$//')
  for i in "${!order[@]}"; do
    name=${order[$i]}
    prev=index.html
    [ "$i" -gt 0 ] && prev=${order[$((i - 1))]}
    next=
    [ $((i + 1)) -lt ${#order[@]} ] && next=${order[$((i + 1))]}
    bars=$(grep 'class="nav"' "$help/$name")
    [ "$(echo "$bars" | wc -l)" -eq 2 ] && [ "$(echo "$bars" | sort -u | wc -l)" -eq 1 ] ||
      fail "$name does not have the same navigation bar above and below"
    echo "$bars" | grep -q "href=\"$prev\">Previous:" || fail "$name: Previous is not $prev"
    if [ -n "$next" ]; then
      echo "$bars" | grep -q "href=\"$next\">Next:" || fail "$name: Next is not $next"
    else
      echo "$bars" | grep -q '>Next:' && fail "$name: the last page has a Next"
    fi
  done
fi

# The installed command-line program, run from the prefix.
cli=$prefix/$bindir/tarnwick-cli
out=$("$cli" --version) || fail "tarnwick-cli --version failed"
[ "$out" = "tarnwick-cli $version" ] || fail "--version printed '$out'"

# One second of 16-bit mono silence at 8000 Hz as a plain PCM WAV file.
wav=$work/tone.wav
{
  printf 'RIFF\xa4\x3e\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00'
  printf '\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x80\x3e\x00\x00'
  head -c 16000 /dev/zero
} >"$wav"
out=$("$cli" "$wav") || fail "listing the WAV file failed"
[ "$out" = "$(printf 'tone.wav\t00:01\t128 kbps\t8000 Hz\tMono')" ] || fail "listing printed '$out'"
out=$("$cli" --store "$work/store" --to ogg "$wav" 2>/dev/null) || fail "converting the WAV file failed"
[ "$out" = "$(printf 'tone.wav\ttone.ogg')" ] || fail "converting printed '$out'"
[ -s "$work/tone.ogg" ] || fail "no tone.ogg was written"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install tree under $prefix: all checks passed"
